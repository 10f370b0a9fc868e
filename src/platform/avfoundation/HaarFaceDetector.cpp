#include "avfoundation/HaarFaceDetector.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>

#include <opencv2/imgproc.hpp>

#ifndef KAVORI_HAAR_CASCADE_DIR
#define KAVORI_HAAR_CASCADE_DIR "/usr/share/opencv4/haarcascades"
#endif

namespace avfoundation {
namespace {

// A 20 % step between window sizes (OpenCV's usual 10 % costs 1.7 times as much for
// five passes) and three overlapping raw detections before a window counts.
// The upright frontal pass steps window sizes by OpenCV's usual 10 %; the other four
// by 20 %, which costs them little more than half as much and keeps the five passes
// within a frame's time, at the price that they find only faces of about 30 % of the
// frame's shorter side and more (the upright pass: about 25 %). A window counts after
// three overlapping raw detections.
constexpr double kUprightScaleStep = 1.1;
constexpr double kOtherScaleStep = 1.2;
constexpr int kMinimumNeighbours = 3;

// The roll of the two turned passes; the picture is turned the other way to stand
// such a face upright.
constexpr double kRollStep = 30;
constexpr double kProfileYaw = 90;

foundation::Error makeError(HaarFaceDetector::ErrorCode code, const std::string& description) {
    foundation::Error error{HaarFaceDetector::kErrorDomain, code, {}};
    error.userInfo[foundation::kLocalizedDescriptionKey] = foundation::Value(description);
    return error;
}

foundation::Expected<cv::CascadeClassifier, foundation::Error> loadCascade(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return foundation::Expected<cv::CascadeClassifier, foundation::Error>::failure(makeError(
            HaarFaceDetector::cascadeMissing, "Haar cascade " + path.string() + " not found (install opencv-data)"));
    }
    cv::CascadeClassifier cascade;
    bool loaded = false;
    try {
        loaded = cascade.load(path.string());
    } catch (const cv::Exception&) {
        // A malformed file makes OpenCV's XML reader throw rather than return false.
    }
    if (!loaded || cascade.empty()) {
        return foundation::Expected<cv::CascadeClassifier, foundation::Error>::failure(
            makeError(HaarFaceDetector::cascadeUnreadable, "Haar cascade " + path.string() + " could not be read"));
    }
    return cascade;
}

int windowSide(const cv::CascadeClassifier& cascade) {
    const cv::Size window = cascade.getOriginalWindowSize();
    return std::max(window.width, window.height);
}

// Rounds a signed angle to the nearest step within [-limit, limit], then to 0...360.
double roundToStep(double signedAngle, double step, double limit) {
    const double rounded = std::clamp(std::round(signedAngle / step) * step, -limit, limit);
    return rounded < 0 ? rounded + 360 : rounded + 0.0;  // + 0.0 turns -0 into 0
}

}  // namespace

// One raw face from one pass, in the reduced frame's pixels.
struct HaarFaceDetector::Hit {
    cv::Point2d centre;
    cv::Size2d size;
    double weight;
    std::optional<double> roll;  // signed; frontal passes only
    double yaw;                  // signed
};

std::filesystem::path HaarFaceDetector::defaultCascadeDirectory() { return KAVORI_HAAR_CASCADE_DIR; }

HaarFaceDetector::Made HaarFaceDetector::make() { return make(Options{}); }

HaarFaceDetector::Made HaarFaceDetector::make(Options options) {
    using Result = Made;
    if (!(options.minimumFaceFraction > 0 && options.minimumFaceFraction <= 1)) {
        return Result::failure(makeError(invalidOptions, "minimumFaceFraction must lie in (0, 1], not " +
                                                             std::to_string(options.minimumFaceFraction)));
    }
    auto frontal = loadCascade(options.cascadeDirectory / options.frontalCascade);
    if (!frontal.hasValue()) return Result::failure(frontal.error());
    auto profile = loadCascade(options.cascadeDirectory / options.profileCascade);
    if (!profile.hasValue()) return Result::failure(profile.error());
    return std::unique_ptr<HaarFaceDetector>(
        new HaarFaceDetector(std::move(options), std::move(frontal).value(), std::move(profile).value()));
}

HaarFaceDetector::HaarFaceDetector(Options options, cv::CascadeClassifier frontal, cv::CascadeClassifier profile)
    : options_(std::move(options)), frontal_(std::move(frontal)), profile_(std::move(profile)) {
    // The reduced frame is just large enough for the smallest face to fill the larger
    // window: any larger and the cascades scan sizes nobody asked for.
    const int window = std::max(windowSide(frontal_), windowSide(profile_));
    analysisShortSide_ = static_cast<int>(std::ceil(window / options_.minimumFaceFraction));
}

cv::Size HaarFaceDetector::analysisSize(cv::Size frame) const {
    if (frame.width <= 0 || frame.height <= 0) return {};
    const double scale = static_cast<double>(analysisShortSide_) / std::min(frame.width, frame.height);
    return {std::max(1, static_cast<int>(std::lround(frame.width * scale))),
            std::max(1, static_cast<int>(std::lround(frame.height * scale)))};
}

int HaarFaceDetector::minimumAnalysedFaceSide() const {
    return static_cast<int>(std::ceil(options_.minimumFaceFraction * analysisShortSide_));
}

void HaarFaceDetector::runPass(cv::CascadeClassifier& cascade, const cv::Mat& image, double scaleStep, int minimumSide,
                               const cv::Mat& toSmall, bool mirrored, std::optional<double> roll, double yaw,
                               std::vector<Hit>& hits) {
    const int side = std::max(minimumSide, windowSide(cascade));
    rects_.clear();
    counts_.clear();
    cascade.detectMultiScale(image, rects_, counts_, scaleStep, kMinimumNeighbours, 0, cv::Size(side, side));
    for (std::size_t i = 0; i < rects_.size(); ++i) {
        const cv::Rect& r = rects_[i];
        cv::Point2d centre(r.x + r.width / 2.0, r.y + r.height / 2.0);
        if (mirrored) centre.x = image.cols - centre.x;
        if (!toSmall.empty()) {
            const cv::Matx23d m(toSmall);
            centre = cv::Point2d(m(0, 0) * centre.x + m(0, 1) * centre.y + m(0, 2),
                                 m(1, 0) * centre.x + m(1, 1) * centre.y + m(1, 2));
        }
        hits.push_back({centre, cv::Size2d(r.width, r.height), static_cast<double>(std::max(1, counts_[i])), roll, yaw});
    }
}

std::vector<DetectedFace> HaarFaceDetector::detect(const cv::Mat& frame) {
    if (frame.empty() || frame.depth() != CV_8U) return {};
    const int channels = frame.channels();
    if (channels != 1 && channels != 3 && channels != 4) return {};

    std::lock_guard lock(mutex_);
    reduce(frame);
    return facesOf(groupHits(runPasses()));
}

void HaarFaceDetector::reduce(const cv::Mat& frame) {
    const cv::Mat* grey = &frame;
    if (frame.channels() != 1) {
        cv::cvtColor(frame, grey_, frame.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
        grey = &grey_;
    }
    const cv::Size smallSize = analysisSize(frame.size());
    cv::resize(*grey, small_, smallSize, 0, 0, smallSize.width < frame.cols ? cv::INTER_AREA : cv::INTER_LINEAR);
    // No histogram equalisation: the cascades normalise each window's contrast themselves,
    // and equalising only makes more windows of a flat background worth a look.
}

std::vector<HaarFaceDetector::Hit> HaarFaceDetector::runPasses() {
    const int minimumSide = minimumAnalysedFaceSide();
    std::vector<Hit> hits;
    runPass(frontal_, small_, kUprightScaleStep, minimumSide, cv::Mat(), false, 0, 0, hits);
    for (const double roll : {kRollStep, -kRollStep}) {
        // Turning the picture anticlockwise by the roll stands a face rolled clockwise
        // upright. It turns in place, within its own size: a canvas holding the corners
        // too would double the cost of the pass, and only faces near the corners, which
        // the turn carries out of the picture, are lost.
        const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(small_.cols / 2.0f, small_.rows / 2.0f), roll, 1.0);
        cv::warpAffine(small_, turned_, turn, small_.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128));
        cv::Mat back;
        cv::invertAffineTransform(turn, back);
        runPass(frontal_, turned_, kOtherScaleStep, minimumSide, back, false, roll, 0, hits);
    }
    // The profile cascade knows faces looking towards the picture's left; the mirror
    // shows it those looking right.
    runPass(profile_, small_, kOtherScaleStep, minimumSide, cv::Mat(), false, std::nullopt, kProfileYaw, hits);
    cv::flip(small_, mirrored_, 1);
    runPass(profile_, mirrored_, kOtherScaleStep, minimumSide, cv::Mat(), true, std::nullopt, -kProfileYaw, hits);
    return hits;
}

std::vector<std::vector<HaarFaceDetector::Hit>> HaarFaceDetector::groupHits(std::vector<Hit> hits) {
    // Strongest hits first; each later hit joins the first face whose strongest hit it
    // overlaps at a similar size.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.weight > b.weight; });
    std::vector<std::vector<Hit>> groups;
    for (const Hit& hit : hits) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Hit>& group) {
            const Hit& lead = group.front();
            const double leadSide = std::max(lead.size.width, lead.size.height);
            const double hitSide = std::max(hit.size.width, hit.size.height);
            const double ratio = std::max(leadSide, hitSide) / std::min(leadSide, hitSide);
            return cv::norm(lead.centre - hit.centre) < 0.5 * std::max(leadSide, hitSide) && ratio < 2;
        });
        if (same == groups.end()) {
            groups.push_back({hit});
        } else {
            same->push_back(hit);
        }
    }
    return groups;
}

std::vector<DetectedFace> HaarFaceDetector::facesOf(const std::vector<std::vector<Hit>>& groups) const {
    std::vector<DetectedFace> faces;
    const graphics::CGRect unit(0, 0, 1, 1);
    for (const auto& group : groups) {
        // The hits' centre, size and angles averaged by their strength; roll from the
        // frontal hits alone.
        double weight = 0, rollWeight = 0, x = 0, y = 0, w = 0, h = 0, roll = 0, yaw = 0;
        for (const Hit& hit : group) {
            weight += hit.weight;
            x += hit.weight * hit.centre.x;
            y += hit.weight * hit.centre.y;
            w += hit.weight * hit.size.width;
            h += hit.weight * hit.size.height;
            yaw += hit.weight * hit.yaw;
            if (hit.roll) {
                rollWeight += hit.weight;
                roll += hit.weight * *hit.roll;
            }
        }
        x /= weight, y /= weight, w /= weight, h /= weight, yaw /= weight;
        roll = rollWeight > 0 ? roll / rollWeight : 0;
        const graphics::CGRect bounds((x - w / 2) / small_.cols, (y - h / 2) / small_.rows, w / small_.cols,
                                      h / small_.rows);
        const graphics::CGRect clipped = bounds.intersection(unit);
        if (clipped.isEmpty()) continue;
        faces.push_back({clipped, roundToStep(roll, kRollStep, kRollStep), roundToStep(yaw, 45, kProfileYaw)});
    }
    // Largest first; equal sizes left to right, then top to bottom.
    std::sort(faces.begin(), faces.end(), [](const DetectedFace& a, const DetectedFace& b) {
        const double areaA = a.bounds.width() * a.bounds.height(), areaB = b.bounds.width() * b.bounds.height();
        if (areaA != areaB) return areaA > areaB;
        return a.bounds.minX() != b.bounds.minX() ? a.bounds.minX() < b.bounds.minX() : a.bounds.minY() < b.bounds.minY();
    });
    return faces;
}

}  // namespace avfoundation
