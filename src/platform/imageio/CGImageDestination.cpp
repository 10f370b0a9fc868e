/*
 * Writes one JPEG taken from an image source, either byte for byte or with its EXIF replaced and
 * its compressed pixels left alone. A destination is created for memory or for a path, given one
 * image, then finalized once. Adding merely records the source and properties; finalize() builds
 * the bytes in data_ and, when there is a path, writes them to the file. A rejected image marks
 * the destination invalid, and finalize() then fails.
 */
#include "imageio/CGImageDestination.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include <exiv2/exiv2.hpp>

#include "imageio/CGImageProperties.h"
#include "imageio/ExifProperties.h"

namespace imageio {

namespace {

// A single write may accept fewer bytes than asked, so the loop resumes after those already taken.
// A signal that interrupts the call is retried; a return of zero counts as failure, so the loop
// cannot spin without progress.
bool writeAll(int fd, const foundation::Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The length field counts its own two bytes, so the six-byte header needs at least 8. The caller
// must already have checked that the whole segment lies inside the buffer. The header comparison
// matters because other data, such as XMP, also uses the 0xE1 marker.
bool isExifSegment(const foundation::Bytes& jpeg, std::size_t marker, std::size_t length) {
    static constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    return jpeg[marker + 1] == 0xE1 && length >= 2 + sizeof kExifHeader &&
           std::equal(std::begin(kExifHeader), std::end(kExifHeader), jpeg.begin() + static_cast<std::ptrdiff_t>(marker + 4));
}

// The JPEG without any of its EXIF segments. exiv2 replaces only the first one, so a
// second would keep the source's old position, camera and orientation in the output.
// Nothing when the segments before the image data are malformed.
std::optional<foundation::Bytes> withoutExifSegments(const foundation::Bytes& jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    foundation::Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.reserve(jpeg.size());
    std::size_t i = 2;
    while (i + 1 < jpeg.size()) {
        if (jpeg[i] != 0xFF) return std::nullopt;
        const std::uint8_t code = jpeg[i + 1];
        // Padding before a marker is skipped and not copied to the output.
        if (code == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        // The walk has to stop here: entropy-coded data follows the scan header and cannot be
        // stepped through by segment lengths.
        if (code == 0xDA || code == 0xD9) break;  // the image data (or its end) follows unchanged
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {  // markers without a length
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2));
            i += 2;
            continue;
        }
        if (i + 3 >= jpeg.size()) return std::nullopt;
        // Big-endian, and it excludes the two marker bytes: 0x00 0x10 means 16, so the segment
        // takes 18 bytes in all. A length below 2 could not even cover its own field.
        const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
        if (length < 2 || i + 2 + length > jpeg.size()) return std::nullopt;
        if (!isExifSegment(jpeg, i, length)) {
            out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length));
        }
        i += 2 + length;
    }
    // Copies the rest as it stands, starting with the marker that ended the walk. The limit keeps
    // the start iterator within the buffer.
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(i, jpeg.size())), jpeg.end());
    return out;
}

// The JPEG's bytes with its EXIF replaced, its compressed pixels untouched.
std::optional<foundation::Bytes> withProperties(const foundation::Bytes& source, const foundation::Dictionary& properties) {
    ExifProperties::prepareLibrary();
    const std::optional<foundation::Bytes> jpeg = withoutExifSegments(source);
    if (!jpeg) return std::nullopt;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg->data(), static_cast<long>(jpeg->size()));
        if (!image.get() || image->imageType() != Exiv2::ImageType::jpeg) return std::nullopt;
        // Writing replaces all the metadata with what the image object holds, so the existing XMP,
        // IPTC and comment must be loaded first or they would be lost.
        image->readMetadata();
        image->setExifData(ExifProperties::write(properties));
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        const long size = io.size();
        // The rewritten file is in exiv2's memory buffer; reading has to start again from its
        // beginning.
        if (size <= 0 || io.seek(0, Exiv2::BasicIo::beg) != 0) return std::nullopt;
        foundation::Bytes out(static_cast<std::size_t>(size));
        if (io.read(out.data(), size) != size) return std::nullopt;
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// The path is only stored; no file is created or truncated before finalize().
std::unique_ptr<CGImageDestination> CGImageDestination::createWithURL(std::filesystem::path path,
                                                                      const std::string& type, std::size_t count) {
    auto destination = createWithData(type, count);
    if (destination) destination->path_ = std::move(path);
    return destination;
}

std::unique_ptr<CGImageDestination> CGImageDestination::createWithData(const std::string& type, std::size_t count) {
    if (type != kUTTypeJPEG || count != 1) return nullptr;
    return std::unique_ptr<CGImageDestination>(new CGImageDestination());
}

void CGImageDestination::addImageFromSource(const CGImageSource& source, std::size_t index,
                                            const foundation::Dictionary* properties) {
    // A second image, an index out of range or a source that is not JPEG spoils the destination
    // for good, even if an earlier add succeeded.
    if (source_ || index >= source.count() || source.type() != std::optional<std::string>(kUTTypeJPEG)) {
        invalid_ = true;
        return;
    }
    // Sources are immutable, so holding one is as good as a copy of its bytes.
    source_ = source.shared_from_this();
    // A null pointer and an empty dictionary differ: null keeps the source bytes exactly, while an
    // empty dictionary still goes through the EXIF rewrite.
    if (properties) properties_ = *properties;
}

bool CGImageDestination::finalize() {
    if (finalized_ || invalid_ || !source_) return false;
    // Set before the work begins, so a failed attempt cannot be repeated on the same object.
    finalized_ = true;
    if (properties_) {
        auto bytes = withProperties(source_->data(), *properties_);
        if (!bytes) return false;
        data_ = std::move(*bytes);
    } else {
        data_ = source_->data();
    }
    if (!path_) return true;

    // Opened after the bytes are ready, so a failed EXIF rewrite leaves an existing file as it
    // was.
    const int fd = ::open(path_->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // An existing file keeps its mode through O_CREAT; captured images are owner-only.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, data_);
    // The descriptor is closed even after a failed write, and a close error counts as failure
    // because some file systems report write errors only then.
    ok = (::close(fd) == 0) && ok;
    // Removes a partial file. O_TRUNC has already discarded earlier contents, so a failure here
    // does not bring the old file back.
    if (!ok) ::unlink(path_->c_str());
    return ok;
}

}  // namespace imageio
