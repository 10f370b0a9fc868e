/*
 * Holds what the flow drivers share: recording the host's completion, placing the scripted face,
 * describing results and files as text, and ending a flow. A driver makes a CompletionRecord, ties
 * the user's waits to it, and passes its handler to the flow. When the screens are done,
 * finishFlow unties the waits, checks the number of calls and brings the host back to its own
 * screen. Problems found there are put on the context's user.
 */
#include "FlowSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "imageio/CGImageProperties.h"
#include "imageio/CGImageSource.h"

namespace sample_host {

namespace {

// JSON where the value has a JSON form; bytes and objects (which results never should
// hold) as placeholders, so that printing never fails.
std::string describeValue(const foundation::Value& value) {
    // Dictionaries and arrays are walked here instead of being turned to JSON whole, so an item
    // without a JSON form costs only its own placeholder and the rest still prints.
    if (const auto* dictionary = value.dictionary()) {
        std::string text = "{";
        for (const auto& [key, item] : *dictionary) {
            // A size above 1 means something follows the opening bracket, so the comma goes before
            // each item but the first, and an empty dictionary prints as "{}".
            if (text.size() > 1) text += ", ";
            // The key passes through toJSON as well, to be quoted and escaped like any other text.
            text += foundation::Value(key).toJSON().value_or("?") + ": " + describeValue(item);
        }
        return text + "}";
    }
    if (const auto* array = value.array()) {
        std::string text = "[";
        for (const auto& item : *array) {
            if (text.size() > 1) text += ", ";
            text += describeValue(item);
        }
        return text + "]";
    }
    if (const auto* bytes = value.bytes()) {
        // Appended, not added: GCC 12 warns wrongly about "literal" + string at -O3.
        return std::string("<").append(std::to_string(bytes->size())).append(" bytes>");
    }
    return value.toJSON().value_or("<object>");
}

std::optional<double> numberAt(const foundation::Dictionary& dictionary, const char* key) {
    const foundation::Value* value = foundation::find(dictionary, key);
    return value ? value->number() : std::nullopt;
}

// A missing key and a value that is not text both give an empty string, so the result can go
// straight into a formatted line.
std::string textAt(const foundation::Dictionary& dictionary, const char* key) {
    const foundation::Value* value = foundation::find(dictionary, key);
    return value && value->string() ? *value->string() : "";
}

}  // namespace

// The handler captures `this`, so the record must stay where it is and outlive each call of the
// handler; it must not be moved or copied in between.
kavori::HostCompletionHandler CompletionRecord::handler() {
    return [this](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result,
                  std::shared_ptr<uikit::UIViewController> screen) {
        // Counted before printing, so that the second call already prints "(again!)". A later call
        // also replaces the stored error and result, while calls() still shows that there was more
        // than one.
        ++calls_;
        out_ << flow_ << ": the host's completion" << (calls_ > 1 ? " (again!)" : "") << " got\n"
             << "  error:  " << (error ? describe(*error) : "none") << '\n'
             << "  result: " << (result ? describeValue(foundation::Value(*result)) : "none") << '\n'
             << "  screen: " << (screen ? screen->className() : "none") << '\n';
        // Moved only after the printing above, which still needs both values.
        error_ = std::move(error);
        result_ = std::move(result);
    };
}

// For a 200 x 200 circle centred on (200, 200), dx 0.45, dy 0.40 and height 0.50 give a face of 80
// x 100 centred on (290, 280), so its corner is at (250, 230) less the layer's origin. That
// rectangle is then mapped to the camera's picture, while roll and yaw pass through unchanged.
std::optional<FacePose> poseInCircle(const kavori::LMFrCameraParent& camera, const graphics::CGRect& circle,
                                     const InCircle& where) {
    if (!camera.previewLayer) return std::nullopt;
    const double side = std::min(circle.size.width, circle.size.height);
    // A circle without a size, as before layout, gives no pose rather than a face of no size.
    if (side <= 0) return std::nullopt;
    // Faces are a little taller than wide.
    const double height = where.height * side, width = height * 0.8;
    const auto origin = camera.previewLayer->frame().origin;
    const graphics::CGRect inLayer{circle.midX() + where.dx * side - width / 2 - origin.x,
                                   circle.midY() + where.dy * side - height / 2 - origin.y, width, height};
    const auto bounds = ScriptedScenes::pictureRectShownAt(*camera.previewLayer, inLayer);
    if (!bounds) return std::nullopt;
    return FacePose{*bounds, where.roll, where.yaw};
}

std::string describe(const foundation::Error& error) {
    return "code " + std::to_string(error.code) + " (" + error.domain + ") \"" + error.localizedDescription() + "\"";
}

std::optional<std::string> stringAt(const std::optional<foundation::Dictionary>& result, const std::string& key) {
    const foundation::Value* value = result ? foundation::find(*result, key) : nullptr;
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

std::string describeCapturedFile(const std::filesystem::path& path) {
    auto source = imageio::CGImageSource::createWithURL(path);
    if (!source) return "cannot be read";
    // The properties are asked for only when the source reports a type; without one the file is
    // treated like a file that has no properties.
    auto properties = source->type() ? source->copyPropertiesAtIndex(0) : std::nullopt;
    if (!properties) return "is not a JPEG it can read";
    // A missing width or height is printed as 0 instead of failing the description.
    std::string text = std::to_string(static_cast<long long>(
                           numberAt(*properties, imageio::kCGImagePropertyPixelWidth).value_or(0))) +
                       " x " +
                       std::to_string(static_cast<long long>(
                           numberAt(*properties, imageio::kCGImagePropertyPixelHeight).value_or(0))) +
                       " JPEG";
    if (foundation::find(*properties, imageio::kCGImagePropertyExifDictionary)) text += ", EXIF";
    const foundation::Value* gps = foundation::find(*properties, imageio::kCGImagePropertyGPSDictionary);
    if (gps && gps->dictionary()) {
        const auto& g = *gps->dictionary();
        char position[96];
        // snprintf cuts the text to the buffer and ends it with a null, whatever the length of the
        // references read from the file. Missing numbers print as 0.000000.
        std::snprintf(position, sizeof position, ", GPS %.6f %s %.6f %s",
                      numberAt(g, imageio::kCGImagePropertyGPSLatitude).value_or(0),
                      textAt(g, imageio::kCGImagePropertyGPSLatitudeRef).c_str(),
                      numberAt(g, imageio::kCGImagePropertyGPSLongitude).value_or(0),
                      textAt(g, imageio::kCGImagePropertyGPSLongitudeRef).c_str());
        text += position;
    } else {
        text += ", no GPS";
    }
    return text;
}

// A run of other characters becomes one '-', none is put at the start and a trailing one is
// removed: " Too close!" gives "too-close". Text without a letter or digit gives an empty name.
std::string slug(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The cast is needed because isalnum and tolower are undefined for negative char values,
        // which the bytes of non-ASCII text can be.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return out;
}

void endWaitsWithTheFlow(FlowContext& context, const CompletionRecord& completion) {
    // The lambda refers to the caller's record, so finishFlow must lift the condition before that
    // record goes out of scope.
    context.user.endWaitsWhen([&completion] { return completion.arrived(); });
}

bool finishFlow(FlowContext& context, const CompletionRecord& completion, const std::string& flow) {
    // From here on the host waits on its own screen, after the end.
    context.user.endWaitsWhen(nullptr);
    // A moment longer, so that a second call of the completion would show.
    context.user.look(0.5);
    // Counted only after the extra look above, which gives a late second call the time to arrive.
    if (completion.calls() > 1) context.user.fail("the " + flow + "'s completion ran " +
                                                  std::to_string(completion.calls()) + " times");
    // Dismisses only if something is still presented, since the flow may have closed its own
    // screens. The wait that follows covers both cases.
    if (context.host->presentedViewController()) context.host->dismiss(true);
    context.user.waitForHostScreen();
    return !context.user.failed();
}

}  // namespace sample_host
