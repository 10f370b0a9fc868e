#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "foundation/Value.h"

namespace net {

// A multipart/form-data body (RFC 7578) under construction: text parts and file parts,
// in the order appended, separated by a random boundary. The body is only ever
// produced by streaming it into a FILE (or, below a session's memory threshold, into
// one string), so a file part named by path is never read into memory as a whole.
// Not shared between threads: the session builds it on its encoding queue.
//
//   form.append("yes", "isBackCamera");
//   form.append(jpegBytes, "image", "image.jpg", "image/jpeg");
class MultipartFormData {
public:
    MultipartFormData();

    // A text part: no content type of its own.
    void append(std::string text, const std::string& name);
    // A file part from bytes held in memory, shared rather than copied: the body is
    // written straight from the caller's bytes.
    void append(foundation::SharedBytes data, const std::string& name, const std::string& fileName,
                const std::string& mimeType);
    // A file part streamed from a file when the body is written.
    void append(const std::filesystem::path& file, const std::string& name, const std::string& fileName,
                const std::string& mimeType);

    const std::string& boundary() const { return boundary_; }
    // "multipart/form-data; boundary=<boundary>"
    std::string contentType() const;
    // Size of the encoded body; fails when a file part cannot be read.
    foundation::Expected<std::uint64_t, foundation::Error> contentLength() const;

    // Writes the whole body to `out` (buffered writes; the caller flushes).
    foundation::Expected<std::uint64_t, foundation::Error> writeEncodedData(std::FILE* out) const;
    foundation::Expected<std::string, foundation::Error> encode() const;

private:
    struct Part {
        std::string headers;  // the boundary line and the part's header lines, blank line included
        foundation::SharedBytes data;
        std::string text;
        std::filesystem::path file;
        enum class Source { text, bytes, file } source;
    };

    std::string partHeaders(const std::string& name, const std::string* fileName, const std::string* mimeType) const;
    std::string closingBoundary() const;

    std::string boundary_;
    std::vector<Part> parts_;
};

}  // namespace net
