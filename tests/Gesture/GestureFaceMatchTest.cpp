// The end of an attempt: the three face matches against the selfie on the local
// verification service, and what the host hears.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Gesture/GestureScreenFixture.h"
#include "Network/ServiceFixture.h"
#include "imageio/JPEGCodec.h"

namespace {

using kavori::testing::runMainUntil;
using Service = verification::VerificationService;

// Gives a plain picture 48 pixels wide and 64 high, since cv::Mat takes rows first. The shade goes
// into the blue channel, so pictures of different shades encode to different JPEG bytes, which the
// tests use to tell the faces apart.
graphics::UIImageRef face(int shade) {
    return graphics::UIImage::make(cv::Mat(64, 48, CV_8UC4, cv::Scalar(shade, 140, 210, 255)));
}

// Reply bodies for the pair check. The score is a string in the JSON, as is the verdict.
const std::string kMatchYes = R"({"requestId":"r","result":{"match":"yes","match-score":"0.93"}})";
const std::string kMatchNo = R"({"requestId":"r","result":{"match":"no","match-score":"0.12"}})";

// Puts the gesture screen on top of the verification service: the base SetUp starts the service
// before the screen is made, and TearDown drops the screen before the service goes.
class GestureFaceMatchTest : public kavori::testing::GestureScreenFixtureT<kavori::testing::ServiceFixture> {
public:
    // The base SetUp comes first because it makes the screen and the temp folder used here. The
    // selfie path is set on that first screen alone; a test that calls makeScreen() again must set
    // selfieUri again.
    void SetUp() override {
        GestureScreenFixtureT::SetUp();
        initialize();
        selfiePath = temp.path() / "LM1700000000000.jpg";
        writeFile(selfiePath, *imageio::JPEGCodec::encode(*face(90), 0.9));
        screen->selfieUri = selfiePath.string();
    }

    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file can be read as soon as this returns.
    static void writeFile(const std::filesystem::path& path, const foundation::Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    // The gestures are done with these faces kept: the screen finishes.
    void finishWith(std::vector<graphics::UIImageRef> faces) {
        // Showing moves the manual clock by zero seconds, so the one-second wait for a face has
        // not passed and no gesture has added faces of its own when the list is replaced.
        show();
        screen->facesCollected = std::move(faces);
        screen->finishGestures();
    }
    void finishWithThreeFaces() { finishWith({face(10), face(20), face(30)}); }

    // Waits for the first call, then keeps the main loop running a little longer so that a second
    // call, if one came, would be counted too.
    void awaitCompletion() {
        ASSERT_TRUE(runMainUntil([&] { return !calls->empty(); })) << "no completion within the bound";
        kavori::testing::drainMain();
        EXPECT_EQ(calls->size(), 1u);
    }

    // Points at the good selfie in the temp folder, kept so that table tests can hand it to each
    // new screen.
    std::filesystem::path selfiePath;
    using EventCounts = ServiceFixture::EventCounts;
    using ServiceFixture::service;
    using ServiceFixture::temp;
    // Number of match requests the service had seen when the current table row began. The service
    // counts on across rows, so a row waits for this number plus three.
    std::size_t matchesBefore = 0;
};

// Runs the whole path from scripted camera frames to the host's completion, with no face list or
// finish forced by the test. No reply is scripted, so the service's own default answer has to
// count as a match.
TEST_F(GestureFaceMatchTest, AnAttemptFilmedOnTheCameraEndsWithIsLive) {
    show();
    advance(1.0);
    advanceFrames(2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(screen->gestureAsked);
        ASSERT_FALSE(screen->pauseDetection);
        // The pose is held for three frames, then the plain face returns so that the old pose is
        // not still in view when the next gesture is asked.
        film({kavori::testing::faceShowing(*screen->gestureAsked)});
        advanceFrames(3);
        film({kavori::testing::faceShowing()});
        ASSERT_EQ(screen->gesturesPerformed.size(), i + 1u);
        // Steps over the ripples on the manual clock. After the third gesture the same step brings
        // the screen to its finish.
        advance(kBetweenGestures);
    }
    EXPECT_EQ(screen->facesCollected.size(), 3u);
    awaitCompletion();
    ASSERT_FALSE(calls->front().error) << calls->front().error->localizedDescription();
    EXPECT_EQ(calls->front().result->at("isLive"), foundation::Value(true));
    for (const auto& r : service.requests("/v1/photo/verifyPair")) {
        const auto& face = r.part("image1")->content;
        auto decoded = imageio::JPEGCodec::decode(foundation::Bytes(face.begin(), face.end()));
        ASSERT_TRUE(decoded);
        EXPECT_LT(decoded->pixelWidth(), 720) << "the face crop of the frame, not the frame";
    }
    // The camera saved each gesture's face image; none of them is the host's.
    EXPECT_TRUE(std::filesystem::is_empty(documents_.path())) << "face images left in the Documents folder";
}

TEST_F(GestureFaceMatchTest, TheFaceImageOfEachMatchIsCutAroundAFaceAwayFromTheMiddle) {
    // A blue picture with a red face beside and above its middle, as far off it as the
    // camera's circle lets a face of the size that counts be.
    const graphics::CGRect where{0.5, 0.225, 0.48, 0.28};
    // In pixels the face starts at column 360 (0.5 × 720) and row 288 (0.225 × 1280) and is 345
    // wide and 358 high after truncation. Colours are in blue, green, red, alpha order.
    cv::Mat pixels(1280, 720, CV_8UC4, cv::Scalar(200, 60, 20, 255));
    cv::rectangle(pixels, cv::Rect(int(where.minX() * 720), int(where.minY() * 1280), int(where.width() * 720),
                                   int(where.height() * 1280)),
                  cv::Scalar(30, 30, 230, 255), cv::FILLED);
    const auto picture = graphics::UIImage::make(pixels);
    // The scene carries a real picture here, unlike film(), because the test looks at the pixels
    // of the crop. The face's bounds are replaced so that they agree with the red rectangle.
    const auto filmFace = [&](std::optional<kavori::GestureTypes> gesture) {
        auto face = kavori::testing::faceShowing(gesture);
        face.bounds = where;
        camera_->setScene(avfoundation::AVCaptureDevicePosition::front, {picture, {face}});
    };
    filmFace(std::nullopt);
    show();
    advance(1.0);
    advanceFrames(2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(screen->gestureAsked) << "the face off the middle counts";
        filmFace(*screen->gestureAsked);
        advanceFrames(3);
        filmFace(std::nullopt);
        ASSERT_EQ(screen->gesturesPerformed.size(), i + 1u);
        advance(kBetweenGestures);
    }
    awaitCompletion();
    const auto requests = service.requests("/v1/photo/verifyPair");
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        const auto& content = r.part("image1")->content;
        auto face = imageio::JPEGCodec::decode(foundation::Bytes(content.begin(), content.end()));
        ASSERT_TRUE(face);
        const cv::Mat& bgra = face->bitmap();
        // Read as blue, green, red, alpha. The face has red 230 and blue 30, the background red 20
        // and blue 200, so the limits 180 and 80 separate them with room for JPEG loss.
        const cv::Vec4b middle = bgra.at<cv::Vec4b>(bgra.rows / 2, bgra.cols / 2);
        EXPECT_GT(middle[2], 180) << "the middle of the face image is the face";
        EXPECT_LT(middle[0], 80);
        cv::Mat red;
        // The alpha range is 0 to 255, so alpha decides nothing. Background pixels fall outside on
        // both blue (200 over 90) and red (20 under 180).
        cv::inRange(bgra, cv::Scalar(0, 0, 180, 0), cv::Scalar(90, 90, 255, 255), red);
        // A crop of the face's size around the picture's middle would hold red in about its top
        // right quarter, so a third is enough to tell a wrongly centred crop.
        EXPECT_GT(cv::countNonZero(red), bgra.total() / 3) << "most of it is the face";
    }
}

TEST_F(GestureFaceMatchTest, ThreeMatchesAddIsLiveAndEndWithoutError) {
    finishWithThreeFaces();
    // Checked before the main loop runs again, so the activity view must be showing as soon as
    // finishGestures() returns.
    EXPECT_FALSE(screen->activityView.lock()->isHidden());
    awaitCompletion();
    const auto& call = calls->front();
    EXPECT_FALSE(call.error) << call.error->localizedDescription();
    ASSERT_TRUE(call.result);
    EXPECT_EQ(call.result->at("isLive"), foundation::Value(true));
    // This entry was put in finalResult by makeScreen(); isLive is added beside it and does not
    // replace it.
    EXPECT_EQ(call.result->at("imageUri"), foundation::Value(foundation::Array{"selfie.jpg"}));
    EXPECT_EQ(call.presenting, screen);

    // Each face went out as the first image, the selfie as the second.
    const auto requests = service.requests("/v1/photo/verifyPair");
    ASSERT_EQ(requests.size(), 3u);
    std::set<std::string> firsts;
    for (const auto& r : requests) {
        ASSERT_TRUE(r.part("image1") && r.part("image2"));
        // A set is used because the three requests may arrive in any order; three entries mean no
        // face was sent twice.
        firsts.insert(r.part("image1")->content);
        EXPECT_EQ(imageio::JPEGCodec::decode(foundation::Bytes(r.part("image2")->content.begin(),
                                                                r.part("image2")->content.end()))
                      ->pixelWidth(),
                  48);
    }
    EXPECT_EQ(firsts.size(), 3u) << "three different face images";
}

struct ReplyRow {
    const char* name;
    std::vector<Service::Outcome> replies;  // in arrival order of the three requests
    // Dereferenced without a check in the loop, so a row must give a code.
    std::optional<std::int64_t> expectedCode;
};

// Replies are handed out by arrival, so which face gets which reply is not fixed and the expected
// code must not depend on it. A clear "no" gives 201, an empty result or a server error 104, and
// the service's missing-face message 202.
TEST_F(GestureFaceMatchTest, ANoOrAnErrorAmongTheRepliesDecidesTheOutcome) {
    const ReplyRow rows[] = {
        {"two yes and one no", {{.body = kMatchYes}, {.body = kMatchNo}, {.body = kMatchYes}}, 201},
        {"an empty result", {{.body = kMatchYes}, {.body = R"({"result":{}})"}, {.body = kMatchYes}}, 104},
        {"a server error and two yes", {{.body = kMatchYes}, {.status = 500, .body = R"({"error":"down"})"}, {.body = kMatchYes}},
         104},
        {"the face not found by the service", {{.body = kMatchYes}, {.body = kMatchYes},
                                               {.body = R"({"error":"Face not detected in one or more images"})"}},
         202},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new screen brings an empty call list, so the count of one below is for this row alone.
        makeScreen();
        screen->selfieUri = selfiePath.string();
        // Scripted before the finish, because finishing is what sends the requests.
        for (const auto& reply : row.replies) service.script("/v1/photo/verifyPair", reply);
        finishWithThreeFaces();
        awaitCompletion();
        ASSERT_EQ(calls->size(), 1u);
        const auto& call = calls->front();
        ASSERT_TRUE(call.error);
        EXPECT_EQ(call.error->code, *row.expectedCode);
        if (*row.expectedCode == 201) {
            EXPECT_EQ(call.error->localizedDescription(), "One or more faces in gestures don't match the selfie taken.");
        }
        ASSERT_TRUE(call.result) << "the face flow's result goes back with the error";
        EXPECT_FALSE(call.result->count("isLive"));
        // Drops the window's hold on this row's screen before the next one is made.
        window.reset();
    }
}

// With no dictionary from the face flow there is nothing to add isLive to, so the host gets an
// empty result even though the faces matched.
TEST_F(GestureFaceMatchTest, WithoutAFaceFlowResultThreeMatchesEndWithNeitherErrorNorResult) {
    screen->finalResult.reset();
    finishWithThreeFaces();
    awaitCompletion();
    EXPECT_FALSE(calls->front().error);
    EXPECT_FALSE(calls->front().result);
}

TEST_F(GestureFaceMatchTest, ClosingWhileTheMatchesRunReportsError3AndNothingLater) {
    // The replies wait long enough that, however loaded the machine, the close comes
    // while all three matches are still out.
    for (int i = 0; i < 3; ++i) {
        service.script("/v1/photo/verifyPair", {.body = kMatchYes, .delay = std::chrono::milliseconds(1500)});
    }
    finishWithThreeFaces();
    // Waits until the service has counted three requests; with replies held for 1500 ms, the close
    // then falls between sending and answering.
    ASSERT_TRUE(kavori::testing::waitFor([&] { return service.requestCount("/v1/photo/verifyPair") == 3; }));
    screen->closeTapped();
    EXPECT_FALSE(camera()->captureSession->isRunning());
    // No main loop turn comes between the tap and this check, so the close has to report to the
    // host at once.
    ASSERT_EQ(calls->size(), 1u);
    ASSERT_TRUE(calls->front().error) << "the close must come before the matches end";
    EXPECT_EQ(calls->front().error->code, 3);
    // 1800 ms outlasts the 1500 ms delay, so the late "yes" replies do come back while the test
    // watches.
    kavori::testing::drainMain(std::chrono::milliseconds(1800));
    EXPECT_EQ(calls->size(), 1u) << "the replies arriving later call nothing";
    // The late matches must not write into the result the host was already given.
    EXPECT_FALSE(screen->finalResult->count("isLive"));
}

TEST_F(GestureFaceMatchTest, ASelfieThatCannotBeReadOrTooFewFacesEndWithError2AndNoRequest) {
    const auto notAnImage = temp.path() / "notes.jpg";
    // The file exists and can be opened, but its five bytes are no JPEG, so this row fails at
    // decoding where the missing file fails at reading.
    writeFile(notAnImage, foundation::Bytes{'h', 'e', 'l', 'l', 'o'});
    struct Row {
        const char* name;
        std::optional<std::string> selfie;
        int faces;
    };
    const Row rows[] = {
        {"no selfie path", std::nullopt, 3},
        {"a missing selfie file", (temp.path() / "gone.jpg").string(), 3},
        {"a selfie that is not an image", notAnImage.string(), 3},
        {"two face images", selfiePath.string(), 2},
        {"no face image", selfiePath.string(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        screen->selfieUri = row.selfie;
        std::vector<graphics::UIImageRef> faces;
        for (int i = 0; i < row.faces; ++i) faces.push_back(face(10 * i));
        finishWith(faces);
        // Checked without running the main loop: these errors are reported inside
        // finishGestures(), before any match begins.
        ASSERT_EQ(calls->size(), 1u);
        ASSERT_TRUE(calls->front().error);
        EXPECT_EQ(calls->front().error->code, 2);
        EXPECT_EQ(calls->front().error->domain, "KavoriSDK");
        window.reset();
    }
    // Leaves time for a request wrongly started by one of the rows to reach the service; the count
    // of zero covers the whole table.
    kavori::testing::drainMain();
    EXPECT_EQ(service.requestCount("/v1/photo/verifyPair"), 0u);
}

// One call the host heard: its error code (0 for none) and whether "isLive" came.
struct Heard {
    std::int64_t code;
    bool isLive;
    // Lets whole lists of calls be compared at once, order included; the stream operator below
    // makes a mismatch readable, such as {0, isLive} against {3}.
    friend bool operator==(const Heard&, const Heard&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Heard& h) {
        return out << "{" << h.code << (h.isLive ? ", isLive}" : "}");
    }
};

struct EndRow {
    const char* name;
    std::function<void(GestureFaceMatchTest&)> before;  // from the screen shown
    // Taps on close after the before step has run.
    int closes;
    // Expected calls in order; a tap that reports nothing has no entry.
    std::vector<Heard> hears;
};

// How the gesture screen ends: what happened before, what the user does, what the host
// hears; the screen sends no events and stays on the window, its camera stopped.
TEST_F(GestureFaceMatchTest, EachEndAsATableRow) {
    const auto outcome = [](GestureFaceMatchTest& t) {
        t.finishWithThreeFaces();
        t.awaitCompletion();
    };
    eventsSince({}, {{"SDK Initialized", 1}});  // before any row counts
    // A close reports error 3 once per screen, so two taps in the first row add a single call.
    // That call still carries isLive, because the result changed by the matches goes back with it.
    const EndRow rows[] = {
        {"three matches heard with isLive; the user closes twice", outcome, 2, {{0, true}, {3, true}}},
        {"one face not matched heard as 201; the user closes",
         [&](GestureFaceMatchTest& t) {
             // One "no" is scripted; the other two requests get the service's default answer.
             t.service.script("/v1/photo/verifyPair", {.body = kMatchNo});
             outcome(t);
         },
         1, {{201, false}, {3, false}}},
        {"a selfie that cannot be read heard as 2; the user closes",
         [](GestureFaceMatchTest& t) {
             t.screen->selfieUri = (t.temp.path() / "gone.jpg").string();
             t.finishWithThreeFaces();
         },
         1, {{2, false}, {3, false}}},
        {"the matches under way; the user closes, then the replies arrive",
         [](GestureFaceMatchTest& t) {
             for (int i = 0; i < 3; ++i) {
                 t.service.script("/v1/photo/verifyPair", {.body = kMatchYes, .delay = std::chrono::milliseconds(500)});
             }
             t.finishWithThreeFaces();
             ASSERT_TRUE(kavori::testing::waitFor(
                 [&] { return t.service.requestCount("/v1/photo/verifyPair") == t.matchesBefore + 3; }));
         },
         1, {{3, false}}},
        {"a gesture asked; the user closes twice",
         [](GestureFaceMatchTest& t) {
             t.show();
             t.reachFirstGesture();
         },
         2, {{3, false}}},
    };
    for (const EndRow& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        screen->selfieUri = selfiePath.string();
        // Both baselines are taken per row, since events and requests pile up over the table.
        const auto before = eventCounts();
        matchesBefore = service.requestCount("/v1/photo/verifyPair");
        row.before(*this);
        for (int i = 0; i < row.closes; ++i) screen->closeTapped();
        // Replies still under way arrive.
        kavori::testing::drainMain(std::chrono::milliseconds(700));
        std::vector<Heard> heard;
        for (const auto& call : *calls) {
            // Looks for the key, not its value, so a missing result and a result without isLive
            // both read as false.
            heard.push_back({call.error ? call.error->code : 0, call.result && call.result->count("isLive") > 0});
            EXPECT_EQ(call.presenting, screen);
        }
        EXPECT_EQ(heard, row.hears);
        EXPECT_FALSE(camera()->captureSession->isRunning());
        EXPECT_EQ(window->rootViewController(), screen);
        EXPECT_FALSE(screen->presentedViewController());
        EXPECT_EQ(eventsSince(before, {}), EventCounts{});
        window.reset();
    }
}

// The fixture and the window each hold the screen, so both are reset to let it go while the
// requests are out. The call list is shared separately and can still be read afterwards.
TEST_F(GestureFaceMatchTest, TheScreenGoneBeforeTheRepliesHearsNothing) {
    for (int i = 0; i < 3; ++i) {
        service.script("/v1/photo/verifyPair", {.body = kMatchYes, .delay = std::chrono::milliseconds(200)});
    }
    finishWithThreeFaces();
    window.reset();
    screen.reset();
    kavori::testing::drainMain(std::chrono::milliseconds(500));
    // Proves that the three requests really went out, so the silence is not due to matches that
    // never began.
    ASSERT_TRUE(kavori::testing::waitFor([&] { return service.requestCount("/v1/photo/verifyPair") == 3; }));
    // Gives the last request to arrive its full 200 ms delay and some more before the list is
    // checked.
    kavori::testing::drainMain(std::chrono::milliseconds(300));
    EXPECT_TRUE(calls->empty());
}

}  // namespace
