#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace foundation {

using Bytes = std::vector<std::uint8_t>;

// Immutable bytes held by shared ownership. Copying one copies a pointer, so a large
// image passes through dictionaries, completions and into an upload body without its
// bytes being copied; it is freed when the last holder lets go. Any thread.
//
//   SharedBytes jpeg = std::move(encoded);   // takes the bytes over, no copy
//   form.append(jpeg, "image", "image.jpg", "image/jpeg");
class SharedBytes {
public:
    SharedBytes() : bytes_(empty()) {}
    // Takes the bytes over: pass an rvalue to avoid the one copy.
    SharedBytes(Bytes bytes) : bytes_(std::make_shared<const Bytes>(std::move(bytes))) {}  // NOLINT: implicit on purpose
    SharedBytes(std::shared_ptr<const Bytes> bytes) : bytes_(bytes ? std::move(bytes) : empty()) {}  // NOLINT

    const Bytes& operator*() const { return *bytes_; }
    const Bytes* operator->() const { return bytes_.get(); }
    const Bytes& bytes() const { return *bytes_; }
    const std::shared_ptr<const Bytes>& shared() const { return bytes_; }

    // Equal contents, whoever holds them.
    friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
        return a.bytes_ == b.bytes_ || *a.bytes_ == *b.bytes_;
    }

private:
    static const std::shared_ptr<const Bytes>& empty() {
        static const auto* none = new std::shared_ptr<const Bytes>(std::make_shared<const Bytes>());
        return *none;
    }

    std::shared_ptr<const Bytes> bytes_;
};

}  // namespace foundation
