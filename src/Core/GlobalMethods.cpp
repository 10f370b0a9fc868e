/*
 * Supplies the SDK's shared helpers: localized text with a fallback, errors in the SDK's domain,
 * and saving a JPEG to the Documents folder. A save first rewrites the image if metadata is given,
 * then claims an unused file name based on the clock, then writes the bytes. Each failure along
 * that path ends in an empty string, so callers must check the returned path.
 */
#include "Core/GlobalMethods.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>

#include "Core/LMLocationManager.h"
#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "imageio/CGImageDestination.h"
#include "imageio/CGImageProperties.h"
#include "imageio/CGImageSource.h"

namespace kavori {

GlobalMethods& GlobalMethods::shared() {
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static GlobalMethods* instance = new GlobalMethods();
    return *instance;
}

std::string GlobalMethods::getLocalizedString(const std::string& key, const std::string& defaultValue) const {
    if (auto text = foundation::Bundle::main()->lookupLocalizedString(key)) return *text;
    return defaultValue;
}

foundation::Error GlobalMethods::getNSError(const std::string& message, KavoriParams::Error error) const {
    // An empty message selects the default text for the code.
    const std::string& text = message.empty() ? KavoriParams::defaultMessage(error) : message;
    return foundation::Error{kKavoriErrorDomain, KavoriParams::rawValue(error),
                             {{foundation::kLocalizedDescriptionKey, foundation::Value(text)}}};
}

namespace {

// How many taken names a save steps over before it gives up.
constexpr int kMaxNameAttempts = 100000;

std::int64_t millisecondsSince1970() {
    const double seconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The cast drops the fraction: 1700000000.1239 s gives 1700000000123.
    return static_cast<std::int64_t>(seconds * 1000.0);
}

// The JPEG as written with the capture metadata: orientation removed, GPS set.
std::optional<foundation::Bytes> withCaptureMetadata(const foundation::Bytes& data,
                                                     const foundation::Dictionary& metadata) {
    auto source = imageio::CGImageSource::createWithData(data);
    if (!source || !source->type()) return std::nullopt;
    auto destination = imageio::CGImageDestination::createWithData(*source->type(), 1);
    if (!destination) return std::nullopt;
    foundation::Dictionary properties = metadata;
    properties.erase(imageio::kCGImagePropertyOrientation);
    // Replaces any GPS entry the caller's metadata already had.
    properties[imageio::kCGImagePropertyGPSDictionary] =
        foundation::Value(LMLocationManager::shared().getGPSDictionary());
    destination->addImageFromSource(*source, 0, &properties);
    if (!destination->finalize()) return std::nullopt;
    return destination->data();
}

// Writes and closes the descriptor; false when any byte or the close failed.
bool writeAndClose(int fd, const foundation::Bytes& bytes) {
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        // After a failed fdopen the descriptor is still ours to close; after a successful one
        // fclose closes it.
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write. It
    // also flushes buffered bytes, so its failure means lost data.
    return (std::fclose(file) == 0) && written;
}

}  // namespace

std::string GlobalMethods::saveImage(const foundation::Bytes& data,
                                     const std::optional<foundation::Dictionary>& metadata) const {
    const std::int64_t stamp = millisecondsSince1970();
    const std::filesystem::path folder = foundation::FileManager::defaultManager().documentsDirectory();

    const foundation::Bytes* content = &data;
    std::optional<foundation::Bytes> rewritten;
    // An empty dictionary still triggers the rewrite and adds GPS; only nullopt saves the bytes
    // unchanged. Rewriting before a file is opened means a failure here leaves nothing on disk.
    if (metadata) {
        rewritten = withCaptureMetadata(data, *metadata);
        if (!rewritten) return {};
        content = &*rewritten;
    }

    // O_EXCL makes the name ours even against another thread or process saving in the same millisecond.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        // If LM1700000000000.jpg is taken, the next try is LM1700000000001.jpg, so the number may
        // run ahead of the clock.
        const std::filesystem::path path = folder / ("LM" + std::to_string(stamp + attempt) + ".jpg");
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            return {};
        }
        // A partly written file is removed, so its name is not left holding a truncated image.
        if (!writeAndClose(fd, *content)) {
            ::unlink(path.c_str());
            return {};
        }
        return path.string();
    }
    return {};
}

}  // namespace kavori
