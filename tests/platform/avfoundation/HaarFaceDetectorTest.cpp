/*
 * Runs the cascade face detector on two photographs and checks the number, place, roll and yaw of
 * the faces found, then the errors its factory reports. portraitOf cuts a photograph into an
 * upright camera frame and remembers the cut, so a face known in photograph pixels can be compared
 * with bounds given as fractions of the frame. Other helpers turn, mirror or shrink such a frame,
 * and the expected centre is moved to match. The fixture loads the pictures and makes a new
 * detector for each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "avfoundation/HaarFaceDetector.h"
#include "support/TempDir.h"
#include "support/TestPhotos.h"

namespace {

using avfoundation::DetectedFace;
using avfoundation::FaceDetector;
using avfoundation::HaarFaceDetector;

// The astronaut's face in her 512 x 512 photograph: the middle of the box a frontal
// cascade draws from her brows to her mouth.
const cv::Point2d kAstronautFace(224, 116);
// The cameraman's face in his photograph; he looks towards the picture's right.
const cv::Point2d kCameramanFace(225, 142);

cv::Mat toBGRA(const cv::Mat& bgr) {
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return bgra;
}

// A 9:16 cut of a photograph, scaled to a 720-wide upright camera frame, keeping its
// proportions. Returns the frame and where a point of the photograph lands in it.
struct Portrait {
    cv::Mat frame;
    // The cut's top left corner, in pixels of the photograph.
    cv::Point2d origin;
    double scale;
    // Gives fractions of the frame. For the astronaut's cut at (80, 0) with scale 720 / 288 = 2.5,
    // the face at (224, 116) lands at (144 * 2.5 / 720, 116 * 2.5 / 1280), about (0.5, 0.227).
    cv::Point2d normalised(cv::Point2d photoPoint) const {
        return {(photoPoint.x - origin.x) * scale / frame.cols, (photoPoint.y - origin.y) * scale / frame.rows};
    }
};

// Only the width is fixed, at 720; the height follows from the cut, which must lie inside the
// photograph.
Portrait portraitOf(const cv::Mat& photo, cv::Rect cut) {
    Portrait p{{}, cv::Point2d(cut.x, cut.y), 720.0 / cut.width};
    cv::Mat scaled;
    cv::resize(photo(cut), scaled, {}, p.scale, p.scale, cv::INTER_CUBIC);
    p.frame = toBGRA(scaled);
    return p;
}

// Takes the pivot in fractions of the frame. Turning about the face keeps its centre where it was,
// and repeating the border pixels fills the corners without hard black edges.
cv::Mat turned(const cv::Mat& frame, cv::Point2d about, double anticlockwiseDegrees) {
    cv::Mat out;
    const cv::Point2f centre(static_cast<float>(about.x * frame.cols), static_cast<float>(about.y * frame.rows));
    cv::warpAffine(frame, out, cv::getRotationMatrix2D(centre, anticlockwiseDegrees, 1.0), frame.size(), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    return out;
}

cv::Mat mirrored(const cv::Mat& frame) {
    cv::Mat out;
    cv::flip(frame, out, 1);
    return out;
}

// The frame shrunk by k, keeping proportions, at the top middle of a grey frame of the
// same size.
cv::Mat shrunk(const cv::Mat& frame, double k) {
    cv::Mat out(frame.size(), frame.type(), cv::Scalar(120, 120, 120, 255)), small;
    cv::resize(frame, small, {}, k, k, cv::INTER_AREA);
    // Centred across but flush with the top, so x shrinks towards 0.5 and y towards 0. At 0.8 a
    // 720-wide frame becomes 576 wide and starts at column 72.
    small.copyTo(out(cv::Rect((frame.cols - small.cols) / 2, 0, small.cols, small.rows)));
    return out;
}

cv::Point2d centreOf(const DetectedFace& face) { return {face.bounds.midX(), face.bounds.midY()}; }

// For failure messages: an angle the detector did not give reads "none", which sets it apart from
// 0.
std::string describe(const std::vector<DetectedFace>& faces) {
    std::string text = std::to_string(faces.size()) + " faces:";
    for (const auto& f : faces) {
        text += " [" + std::to_string(f.bounds.minX()) + "," + std::to_string(f.bounds.minY()) + " " +
                std::to_string(f.bounds.width()) + "x" + std::to_string(f.bounds.height()) + " roll " +
                (f.rollAngle ? std::to_string(*f.rollAngle) : "none") + " yaw " +
                (f.yawAngle ? std::to_string(*f.yawAngle) : "none") + "]";
    }
    return text;
}

class HaarFaceDetectorPhotoTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on both
    // pictures and the detector.
    void SetUp() override {
        std::string why;
        astronaut_ = kavori::testing::readTestPhoto("astronaut.png", why);
        ASSERT_FALSE(astronaut_.empty()) << why;
        cameraman_ = kavori::testing::readTestPhoto("camera.png", why);
        ASSERT_FALSE(cameraman_.empty()) << why;
        auto made = HaarFaceDetector::make();
        // The streamed message is evaluated only on failure, so error() is not called on a
        // successful result.
        ASSERT_TRUE(made.hasValue()) << made.error().localizedDescription();
        detector_ = std::move(made).value();
    }

    // Her head and shoulders as a phone held upright frames them: the face about 35 %
    // of the frame's width.
    Portrait astronaut() const { return portraitOf(astronaut_, cv::Rect(80, 0, 288, 512)); }
    // Also close to 9:16, with the face at about (0.65, 0.47) of the frame.
    Portrait cameraman() const { return portraitOf(cameraman_, cv::Rect(115, 0, 170, 302)); }

    cv::Mat astronaut_, cameraman_;
    std::unique_ptr<HaarFaceDetector> detector_;
};

// One way of changing the portrait, with the place and roll expected afterwards. The face is
// passed to make because the turns pivot on it; the lambdas in the table capture nothing, so they
// convert to plain function pointers.
struct Variant {
    const char* name;
    cv::Mat (*make)(const Portrait&, cv::Point2d face);
    cv::Point2d (*expectedCentre)(cv::Point2d face);
    double roll;
};

// For changes that leave the face's centre in place, such as turns about it.
cv::Point2d same(cv::Point2d face) { return face; }

// A frame turned on the picture by a positive angle here is turned anticlockwise, so
// the top of her head leans towards the picture's left: roll 330.
const Variant kVariants[] = {
    {"upright", [](const Portrait& p, cv::Point2d) { return p.frame.clone(); }, same, 0},
    {"mirrored", [](const Portrait& p, cv::Point2d) { return mirrored(p.frame); },
     [](cv::Point2d f) { return cv::Point2d(1 - f.x, f.y); }, 0},
    {"turned clockwise by 30 degrees", [](const Portrait& p, cv::Point2d f) { return turned(p.frame, f, -30); }, same, 30},
    {"turned anticlockwise by 30 degrees", [](const Portrait& p, cv::Point2d f) { return turned(p.frame, f, 30); }, same,
     330},
    {"shrunk to 80 %, still above the smallest size",
     [](const Portrait& p, cv::Point2d) { return shrunk(p.frame, 0.8); },
     [](cv::Point2d f) { return cv::Point2d(0.5 + (f.x - 0.5) * 0.8, f.y * 0.8); }, 0},
};

TEST_F(HaarFaceDetectorPhotoTest, FindsTheOneFaceWhereItIsWithTheRollOfItsTurn) {
    const Portrait p = astronaut();
    const cv::Point2d face = p.normalised(kAstronautFace);
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        const auto faces = detector_->detect(v.make(p, face));
        ASSERT_EQ(faces.size(), 1u) << describe(faces);
        const cv::Point2d expected = v.expectedCentre(face);
        // 0.04 is about 29 pixels across and 51 down in a 720 x 1280 frame.
        EXPECT_NEAR(centreOf(faces[0]).x, expected.x, 0.04) << describe(faces);
        EXPECT_NEAR(centreOf(faces[0]).y, expected.y, 0.04) << describe(faces);
        EXPECT_GT(faces[0].bounds.width(), 0.2) << describe(faces);
        // The roll is an optional, so a missing angle fails as well. The match is exact: the
        // detector must report the turn itself, not a value near it.
        EXPECT_EQ(faces[0].rollAngle, v.roll) << describe(faces);
        EXPECT_EQ(faces[0].yawAngle, 0.0) << describe(faces);
    }
}

TEST_F(HaarFaceDetectorPhotoTest, FindsNoFaceInFacelessOrTooSmallPictures) {
    const Portrait p = astronaut();
    const cv::Point2d face = p.normalised(kAstronautFace);
    // Her head blurred away: the same photograph, suit, flag and shuttle, without a face.
    cv::Mat blurred = p.frame.clone();
    // The face is at about (360, 290) in pixels, so the blur covers columns 140 to 580 from the
    // top down to about row 510, well past the face on each side.
    const cv::Rect head(static_cast<int>(face.x * p.frame.cols) - 220, 0, 440,
                        static_cast<int>(face.y * p.frame.rows) + 220);
    // With a zero kernel size OpenCV derives the kernel from the sigma of 40. The regions share
    // the frame's pixels, so the result is written into blurred itself.
    cv::GaussianBlur(blurred(head), blurred(head), {0, 0}, 40);
    // Shrunk so that her face is about 10 % of the frame's width.
    const cv::Mat tiny = shrunk(p.frame, 0.3);
    const struct {
        const char* name;
        cv::Mat frame;
    } cases[] = {{"face blurred away", blurred}, {"shrunk below the smallest size", tiny}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second detect call runs only when the check fails, to show what was found.
        EXPECT_TRUE(detector_->detect(c.frame).empty()) << describe(detector_->detect(c.frame));
    }
}

TEST_F(HaarFaceDetectorPhotoTest, ProfileYawNamesTheSideTheFaceLooksTo) {
    // Through the interface the camera backend holds. The cameraman's nose points at the
    // picture's right, so he looks to his own left: yaw 270; in the mirror, 90.
    FaceDetector& detector = *detector_;
    const Portrait p = cameraman();
    const cv::Point2d face = p.normalised(kCameramanFace);
    // Mirroring moves the expected centre from about 0.65 to 0.35 across and swaps the yaw; the
    // height stays the same.
    const struct {
        const char* name;
        cv::Mat frame;
        cv::Point2d centre;
        double yaw;
    } cases[] = {{"as photographed", p.frame, face, 270}, {"mirrored", mirrored(p.frame), {1 - face.x, face.y}, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto faces = detector.detect(c.frame);
        ASSERT_EQ(faces.size(), 1u) << describe(faces);
        EXPECT_NEAR(centreOf(faces[0]).x, c.centre.x, 0.06) << describe(faces);
        EXPECT_NEAR(centreOf(faces[0]).y, c.centre.y, 0.06) << describe(faces);
        EXPECT_EQ(faces[0].yawAngle, c.yaw) << describe(faces);
        EXPECT_EQ(faces[0].rollAngle, 0.0) << describe(faces);
    }
}

TEST_F(HaarFaceDetectorPhotoTest, TwoFacesSideBySideStayTwoLargestFirst) {
    // The upper halves of two portraits, so that each face keeps its size against the
    // frame's shorter side.
    const cv::Mat frame = astronaut().frame(cv::Rect(0, 0, 720, 640));
    cv::Mat pair(frame.rows, frame.cols * 2, frame.type());
    frame.copyTo(pair(cv::Rect(0, 0, frame.cols, frame.rows)));
    // The right face is made a little smaller so that the order is settled: largest first means
    // the left one is faces[0]. In the doubled frame the centres fall near 0.25 and 0.75.
    shrunk(frame, 0.9).copyTo(pair(cv::Rect(frame.cols, 0, frame.cols, frame.rows)));
    const auto faces = detector_->detect(pair);
    ASSERT_EQ(faces.size(), 2u) << describe(faces);
    EXPECT_LT(centreOf(faces[0]).x, 0.5) << describe(faces);
    EXPECT_GT(centreOf(faces[1]).x, 0.5) << describe(faces);
}

TEST_F(HaarFaceDetectorPhotoTest, ReadsGreyBgrBgraAndRegionsOfLargerFrames) {
    const Portrait p = astronaut();
    const cv::Point2d face = p.normalised(kAstronautFace);
    cv::Mat grey, bgr, wide(p.frame.rows + 40, p.frame.cols + 100, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    cv::cvtColor(p.frame, grey, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(p.frame, bgr, cv::COLOR_BGRA2BGR);
    // The region is a view into the wider frame: its rows are 720 pixels long but start 820 apart.
    // A detector that took the rows as contiguous would see a slanted picture, and one that
    // ignored the offset would misplace the face.
    p.frame.copyTo(wide(cv::Rect(60, 20, p.frame.cols, p.frame.rows)));
    const struct {
        const char* name;
        cv::Mat frame;
    } cases[] = {{"grey", grey}, {"BGR", bgr}, {"BGRA", p.frame}, {"region of a wider frame", wide(cv::Rect(60, 20, p.frame.cols, p.frame.rows))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto faces = detector_->detect(c.frame);
        ASSERT_EQ(faces.size(), 1u) << describe(faces);
        // The same centre is expected for each case, so bounds must be relative to the region
        // handed in, not to the frame around it.
        EXPECT_NEAR(centreOf(faces[0]).x, face.x, 0.04) << describe(faces);
        EXPECT_NEAR(centreOf(faces[0]).y, face.y, 0.04) << describe(faces);
    }
    // An empty picture, 16-bit pixels and two channels must each give an empty list, not an
    // exception.
    for (const cv::Mat& unusable : {cv::Mat(), cv::Mat(720, 1280, CV_16UC1, cv::Scalar(0)), cv::Mat(720, 1280, CV_8UC2)}) {
        EXPECT_TRUE(detector_->detect(unusable).empty());
    }
}

TEST_F(HaarFaceDetectorPhotoTest, CallsFromTwoThreadsGiveTheSameFaces) {
    // A turned face makes the roll comparison below tell more than it would with an upright face's
    // zero.
    const cv::Mat frame = turned(astronaut().frame, astronaut().normalised(kAstronautFace), -30);
    const auto expected = detector_->detect(frame);
    ASSERT_EQ(expected.size(), 1u);
    auto run = [&] {
        std::vector<std::vector<DetectedFace>> results;
        for (int i = 0; i < 3; ++i) results.push_back(detector_->detect(frame));
        return results;
    };
    // The async policy forces separate threads; the default one could put both runs off until
    // get() and never overlap them. Both use the same detector, three calls each.
    auto first = std::async(std::launch::async, run), second = std::async(std::launch::async, run);
    for (auto* f : {&first, &second}) {
        ASSERT_EQ(f->wait_for(std::chrono::seconds(60)), std::future_status::ready) << "detect() did not return";
        for (const auto& faces : f->get()) {
            ASSERT_EQ(faces.size(), 1u);
            // Exact equality, since the same frame has to give the same result whichever thread
            // asks.
            EXPECT_EQ(faces[0].bounds, expected[0].bounds);
            EXPECT_EQ(faces[0].rollAngle, expected[0].rollAngle);
        }
    }
}

TEST(HaarFaceDetectorMakeTest, ReportsMissingOrBrokenCascadesAndBadOptionsAsErrors) {
    kavori::testing::TempDir dir;
    // The temporary streams close at the end of their statements, so both files are complete on
    // disk before make reads them.
    std::ofstream(dir.path() / "broken.xml") << "<?xml version=\"1.0\"?><opencv_storage><cascade>";
    std::ofstream(dir.path() / "empty.xml");
    const auto real = HaarFaceDetector::defaultCascadeDirectory();
    // Leaves only the frontal cascade to be at fault, by pointing the profile one at the real
    // folder.
    const auto withFrontal = [&](std::filesystem::path directory, std::string file) {
        HaarFaceDetector::Options o;
        o.cascadeDirectory = directory;
        o.frontalCascade = file;
        o.profileCascade = (real / o.profileCascade).string();  // an absolute name overrides the directory
        return o;
    };
    const auto withFraction = [](double fraction) {
        HaarFaceDetector::Options o;
        o.minimumFaceFraction = fraction;
        return o;
    };
    // Each row gives the expected code and a piece of text the message must contain, so that a
    // reader learns which file or option was wrong.
    const struct {
        const char* name;
        HaarFaceDetector::Options options;
        std::int64_t code;
        std::string named;
    } cases[] = {
        {"no such folder", withFrontal("/nonexistent/haarcascades", "haarcascade_frontalface_alt2.xml"),
         HaarFaceDetector::cascadeMissing, "/nonexistent/haarcascades/haarcascade_frontalface_alt2.xml"},
        {"a folder, not a file", withFrontal(dir.path(), "."), HaarFaceDetector::cascadeMissing, dir.path().string()},
        {"truncated XML", withFrontal(dir.path(), "broken.xml"), HaarFaceDetector::cascadeUnreadable, "broken.xml"},
        {"empty file", withFrontal(dir.path(), "empty.xml"), HaarFaceDetector::cascadeUnreadable, "empty.xml"},
        {"fraction zero", withFraction(0), HaarFaceDetector::invalidOptions, "minimumFaceFraction"},
        {"fraction negative", withFraction(-0.2), HaarFaceDetector::invalidOptions, "minimumFaceFraction"},
        {"fraction above one", withFraction(1.5), HaarFaceDetector::invalidOptions, "minimumFaceFraction"},
        {"fraction not a number", withFraction(std::numeric_limits<double>::quiet_NaN()),
         HaarFaceDetector::invalidOptions, "minimumFaceFraction"},
    };
    // The file "." names the folder itself, which exists but still counts as missing. NaN has its
    // own row because it compares false with both limits, so plain tests for too small and too
    // large would let it pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = HaarFaceDetector::make(c.options);
        ASSERT_FALSE(made.hasValue());
        EXPECT_EQ(made.error().domain, HaarFaceDetector::kErrorDomain);
        EXPECT_EQ(made.error().code, c.code);
        EXPECT_NE(made.error().localizedDescription().find(c.named), std::string::npos)
            << made.error().localizedDescription();
    }
    // The message for a missing cascade must also mention opencv-data, besides the path checked
    // above.
    const auto missing = HaarFaceDetector::make(withFrontal("/nonexistent", "x.xml"));
    ASSERT_FALSE(missing.hasValue());
    EXPECT_NE(missing.error().localizedDescription().find("opencv-data"), std::string::npos);
}

}  // namespace
