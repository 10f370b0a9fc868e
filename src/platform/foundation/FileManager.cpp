#include "foundation/FileManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace foundation {

FileManager& FileManager::defaultManager() {
    static auto* manager = new FileManager();
    return *manager;
}

std::filesystem::path FileManager::documentsDirectory() {
    std::lock_guard lock(mutex_);
    std::filesystem::path folder = documents_;
    if (folder.empty()) {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home && *home ? home : ".") / "Documents";
    }
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        if (std::filesystem::create_directories(folder, ec)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        } else if (ec) {
            std::fprintf(stderr, "FileManager: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
        }
    }
    return folder;
}

void FileManager::setDocumentsDirectory(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    documents_ = std::move(path);
}

std::filesystem::path FileManager::documentsDirectorySetting() {
    std::lock_guard lock(mutex_);
    return documents_;
}

std::optional<Bytes> FileManager::contentsAtPath(const std::filesystem::path& path, std::uintmax_t maxBytes) const {
    if (path.empty()) return std::nullopt;
    // Non-blocking, so that a pipe with no writer is refused rather than waited on; the
    // type is checked on what was opened, so a path swapped meanwhile cannot slip by.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<Bytes> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<std::uintmax_t>(info.st_size) <= maxBytes) {
        Bytes bytes(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        bool failed = false;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // Shorter than it was a moment ago, or unreadable: not the file it said it was.
                failed = true;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (!failed) contents = std::move(bytes);
    }
    ::close(fd);
    return contents;
}

}  // namespace foundation
