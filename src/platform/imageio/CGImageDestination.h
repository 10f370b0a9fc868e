#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"
#include "imageio/CGImageSource.h"

namespace imageio {

// Writes one image with a properties dictionary, as the platform's image destination
// does, to a file or to memory. JPEG only. An image taken from a JPEG source keeps its
// compressed pixels: only the metadata is rewritten (in memory, then written once).
// The written metadata is the source's, with its EXIF replaced by exactly the given
// properties (see ExifProperties for the orientation rule); without properties the
// source's bytes are copied unchanged. One thread at a time.
//
//   auto destination = CGImageDestination::createWithURL(path, kUTTypeJPEG, 1);
//   destination->addImageFromSource(*source, 0, &properties);
//   bool written = destination->finalize();
class CGImageDestination {
public:
    // Nothing for a type other than kUTTypeJPEG or a count other than 1.
    static std::unique_ptr<CGImageDestination> createWithURL(std::filesystem::path path, const std::string& type,
                                                             std::size_t count);
    static std::unique_ptr<CGImageDestination> createWithData(const std::string& type, std::size_t count);

    // The image at `index` of a JPEG source; a second image, a bad index or another
    // type makes finalize() fail.
    void addImageFromSource(const CGImageSource& source, std::size_t index, const foundation::Dictionary* properties);

    // Builds the file. For a URL, writes it owner-readable only (0600), replacing any
    // file of that name. False when no image was added, the metadata cannot be
    // written into the source's bytes, or the file cannot be written; a failed file
    // write leaves no partial file behind.
    [[nodiscard]] bool finalize();
    // For a data destination, after a successful finalize().
    const foundation::Bytes& data() const { return data_; }

private:
    CGImageDestination() = default;

    std::optional<std::filesystem::path> path_;
    std::shared_ptr<const CGImageSource> source_;
    std::optional<foundation::Dictionary> properties_;
    bool invalid_ = false;
    bool finalized_ = false;
    foundation::Bytes data_;
};

}  // namespace imageio
