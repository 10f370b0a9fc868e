#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "avfoundation/FaceDetector.h"
#include "foundation/Error.h"
#include "foundation/Expected.h"

namespace avfoundation {

// The live camera's face detector, on OpenCV's Haar cascades.
//
// Each frame is turned grey and reduced so that the smallest face worth finding just
// fills a cascade window; then the frontal cascade runs on it and on copies turned by
// +30 and -30 degrees (it tolerates only about 15 degrees of roll), and the profile
// cascade runs on it and on its mirror (it finds faces looking towards the picture's
// left only). Hits of one face from several passes are merged into one face whose
// roll and yaw are the hits' angles averaged by their strength (the number of raw
// detections behind each) and rounded to the steps of FaceDetector.h: a face seen
// both frontally and in profile is half turned.
//
// Faces whose side is below minimumFaceFraction of the frame's shorter side are not
// looked for (a face the face screens accept is at least about 20 % of it); in practice
// the upright pass finds faces from about 25 % and the turned and profile passes from
// about 30 %. The turned copies keep the frame's size, so a rolled face near a corner
// may be turned out of them. Bounds are the cascade's square mapped back to the frame,
// not grown to hold a rolled face.
//
// The cascades are loaded once, by make(); detect() may be called from any thread
// (calls are serialised) and reuses its buffers between frames.
//
//   auto made = HaarFaceDetector::make();
//   if (!made.hasValue()) report(made.error());   // code cascadeMissing: install opencv-data
//   auto faces = made.value()->detect(frame);
class HaarFaceDetector final : public FaceDetector {
public:
    struct Options {
        std::filesystem::path cascadeDirectory = defaultCascadeDirectory();
        std::string frontalCascade = "haarcascade_frontalface_alt2.xml";
        std::string profileCascade = "haarcascade_profileface.xml";
        // Of the frame's shorter side; must lie in (0, 1].
        double minimumFaceFraction = 0.18;
    };

    // The domain and codes of make()'s errors; the description names the file.
    static constexpr const char* kErrorDomain = "HaarFaceDetector";
    enum ErrorCode : std::int64_t { cascadeMissing = 1, cascadeUnreadable = 2, invalidOptions = 3 };

    // Where Debian's opencv-data puts the cascades (the build's KAVORI_HAAR_CASCADE_DIR).
    static std::filesystem::path defaultCascadeDirectory();

    using Made = foundation::Expected<std::unique_ptr<HaarFaceDetector>, foundation::Error>;
    static Made make();  // the default options
    static Made make(Options options);

    // 8-bit grey, BGR or BGRA frames; any other frame has no faces.
    std::vector<DetectedFace> detect(const cv::Mat& frame) override;

    // The reduced picture that a frame of this size is analysed at, and the smallest
    // face side looked for in it, in its pixels.
    cv::Size analysisSize(cv::Size frame) const;
    int minimumAnalysedFaceSide() const;

private:
    HaarFaceDetector(Options options, cv::CascadeClassifier frontal, cv::CascadeClassifier profile);

    struct Hit;
    // The steps of detect(): the frame turned grey and reduced into small_; the five
    // passes over it; their hits grouped by face; each group merged into one face.
    void reduce(const cv::Mat& frame);
    std::vector<Hit> runPasses();
    static std::vector<std::vector<Hit>> groupHits(std::vector<Hit> hits);
    std::vector<DetectedFace> facesOf(const std::vector<std::vector<Hit>>& groups) const;
    void runPass(cv::CascadeClassifier& cascade, const cv::Mat& image, double scaleStep, int minimumSide, const cv::Mat& toSmall,
                 bool mirrored, std::optional<double> roll, double yaw, std::vector<Hit>& hits);

    Options options_;
    cv::CascadeClassifier frontal_;
    cv::CascadeClassifier profile_;
    int analysisShortSide_;

    std::mutex mutex_;  // the cascades and the buffers below are not safe to share between threads
    cv::Mat grey_, small_, turned_, mirrored_;
    std::vector<cv::Rect> rects_;
    std::vector<int> counts_;
};

}  // namespace avfoundation
