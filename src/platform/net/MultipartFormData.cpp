/*
 * Encodes form fields and files as one multipart body, either into a FILE or into a string. Each
 * append() builds the part's header block at once and stores it with its content or path;
 * contentLength() and writeEncodedData() later walk the same list and must agree byte for byte on
 * the layout. That layout is header block, content and CRLF for each part, then the closing
 * boundary. encode() reuses writeEncodedData() over a memory stream.
 */
#include "net/MultipartFormData.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "net/NetError.h"

namespace net {

namespace {

using foundation::Error;
using foundation::Expected;

Error encodingError(const std::string& what) {
    return Error{kClientErrorDomain, ClientError::bodyEncodingFailed, {{foundation::kLocalizedDescriptionKey, what}}};
}

// Appends 16 random hex digits, 64 bits, to a fixed prefix. Part contents are not searched for the
// result, so the separation of parts rests on a chance match being improbable.
std::string randomBoundary() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> nibble(0, 15);
    std::string boundary = "kavori.boundary.";
    for (int i = 0; i < 16; ++i) boundary += "0123456789abcdef"[nibble(device)];
    return boundary;
}

// Field and file names go inside a quoted string: quotes and line breaks are
// percent-encoded as browsers do, so a name cannot end the header early.
std::string quoted(const std::string& text) {
    // A name such as a"b comes out as "a%22b", with the outer quotes included. A percent sign
    // already in the text is left alone.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "%22"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// Header values other than names may carry no line breaks either.
std::string singleLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

// After `failed` some bytes may already be in the output, so the caller gives up; only
// `unavailable` lets it fall back to an ordinary copy.
enum class KernelCopy { done, unavailable, failed };

// Copies the rest of `in` to the end of `out` without passing the bytes through user
// space. `unavailable` (a memory stream, another file system) means nothing was copied.
KernelCopy copyInKernel(std::FILE* in, std::FILE* out, std::uint64_t& copied) {
    const int outFd = fileno(out);
    const int inFd = fileno(in);
    if (outFd < 0 || inFd < 0) return KernelCopy::unavailable;
    // Part headers may still sit in the stream's buffer. They must reach the descriptor first, or
    // the kernel would place the file's bytes ahead of them.
    if (std::fflush(out) != 0) return KernelCopy::failed;
    copied = 0;
    for (;;) {
        // Null offsets make the call use and advance both descriptors' own positions, so each
        // round continues where the last one stopped, at most 64 MiB at a time, until 0 marks the
        // end of the input.
        const ssize_t n = copy_file_range(inFd, nullptr, outFd, nullptr, 64 * 1024 * 1024, 0);
        if (n == 0) break;
        if (n < 0) {
            const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
            // These error codes mean that the method doesn't apply, but only while nothing has
            // been copied. Later on, the same code counts as a failure.
            return copied == 0 && unsupported ? KernelCopy::unavailable : KernelCopy::failed;
        }
        copied += static_cast<std::uint64_t>(n);
    }
    // The FILE's position must follow the bytes written behind its back.
    return std::fseek(out, 0, SEEK_END) == 0 ? KernelCopy::done : KernelCopy::failed;
}

}  // namespace

MultipartFormData::MultipartFormData() : boundary_(randomBoundary()) {}

std::string MultipartFormData::partHeaders(const std::string& name, const std::string* fileName,
                                           const std::string* mimeType) const {
    // The closing CRLF of a part is written by writeEncodedData(), not here, so this block starts
    // directly with the dashes. It ends in an empty line, after which the content follows.
    std::string headers = "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + quoted(name);
    if (fileName) headers += "; filename=" + quoted(*fileName);
    headers += "\r\n";
    if (mimeType) headers += "Content-Type: " + singleLine(*mimeType) + "\r\n";
    return headers + "\r\n";
}

std::string MultipartFormData::closingBoundary() const {
    return "--" + boundary_ + "--\r\n";
}

void MultipartFormData::append(std::string text, const std::string& name) {
    // The braces fill Part by position (headers, data, text, file, source), so reordering its
    // fields means changing all three append() overloads.
    Part part{partHeaders(name, nullptr, nullptr), {}, std::move(text), {}, Part::Source::text};
    parts_.push_back(std::move(part));
}

void MultipartFormData::append(foundation::SharedBytes data, const std::string& name, const std::string& fileName,
                               const std::string& mimeType) {
    Part part{partHeaders(name, &fileName, &mimeType), std::move(data), {}, {}, Part::Source::bytes};
    parts_.push_back(std::move(part));
}

void MultipartFormData::append(const std::filesystem::path& file, const std::string& name,
                               const std::string& fileName, const std::string& mimeType) {
    // Only the path is stored. The file is measured in contentLength() and opened in
    // writeEncodedData(), so it must stay in place and unchanged until both have run.
    Part part{partHeaders(name, &fileName, &mimeType), {}, {}, file, Part::Source::file};
    parts_.push_back(std::move(part));
}

std::string MultipartFormData::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

Expected<std::uint64_t, Error> MultipartFormData::contentLength() const {
    std::uint64_t length = closingBoundary().size();
    for (const Part& part : parts_) {
        // With the 32-character boundary, a text part "yes" named "isBackCamera" has 91 bytes of
        // headers, 3 of text and 2 for the CRLF: 96. The closing line adds 38, so the body is 134
        // bytes long.
        length += part.headers.size() + 2;  // the part's CRLF before the next boundary
        switch (part.source) {
        case Part::Source::text: length += part.text.size(); break;
        case Part::Source::bytes: length += part.data->size(); break;
        case Part::Source::file: {
            std::error_code ec;
            // The error_code overload reports a missing file as a value, which becomes a failure
            // result instead of an exception.
            const auto size = std::filesystem::file_size(part.file, ec);
            if (ec) return Expected<std::uint64_t, Error>::failure(encodingError("cannot read a file part"));
            length += size;
            break;
        }
        }
    }
    return length;
}

Expected<std::uint64_t, Error> MultipartFormData::writeEncodedData(std::FILE* out) const {
    using Result = Expected<std::uint64_t, Error>;
    std::uint64_t written = 0;
    const auto put = [&](const void* data, std::size_t size) {
        // Empty content succeeds without touching the pointer, which may be null for an empty
        // buffer.
        if (size == 0) return true;
        if (std::fwrite(data, 1, size, out) != size) return false;
        written += size;
        return true;
    };
    for (const Part& part : parts_) {
        if (!put(part.headers.data(), part.headers.size())) return Result::failure(encodingError("write failed"));
        bool ok = true;
        switch (part.source) {
        case Part::Source::text: ok = put(part.text.data(), part.text.size()); break;
        case Part::Source::bytes: ok = put(part.data->data(), part.data->size()); break;
        case Part::Source::file: {
            std::FILE* in = std::fopen(part.file.c_str(), "rb");
            if (!in) return Result::failure(encodingError("cannot read a file part"));
            std::uint64_t copied = 0;
            const KernelCopy kernel = copyInKernel(in, out, copied);
            written += copied;
            if (kernel == KernelCopy::failed) {
                ok = false;
            } else if (kernel == KernelCopy::unavailable) {
                // Reached for a memory stream, among others: the file passes through a 256 KiB
                // buffer, so memory use doesn't grow with the file's size.
                std::vector<char> buffer(256 * 1024);
                std::size_t n;
                while (ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) ok = put(buffer.data(), n);
                // fread() returns 0 both at the end of the file and on an error; without this
                // check a truncated file part would pass as complete.
                if (std::ferror(in)) ok = false;
            }
            // Copy errors only clear `ok` instead of returning, so the input file is closed on
            // each path that opened it.
            std::fclose(in);
            break;
        }
        }
        if (!ok || !put("\r\n", 2)) return Result::failure(encodingError("write failed"));
    }
    const std::string closing = closingBoundary();
    if (!put(closing.data(), closing.size())) return Result::failure(encodingError("write failed"));
    return written;
}

Expected<std::string, Error> MultipartFormData::encode() const {
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream allocates and grows the buffer itself. The pointer and size are final only after
    // fclose(), and the buffer must then be released with free(), also when encoding failed.
    std::FILE* memory = open_memstream(&buffer, &size);
    if (!memory) return Expected<std::string, Error>::failure(encodingError("out of memory"));
    auto written = writeEncodedData(memory);
    std::fclose(memory);
    std::string body = written.hasValue() ? std::string(buffer, size) : std::string();
    std::free(buffer);
    if (!written.hasValue()) return Expected<std::string, Error>::failure(written.error());
    return body;
}

}  // namespace net
