#include "foundation/FileManager.h"

#include <cstdio>
#include <cstdlib>

namespace foundation {

FileManager& FileManager::defaultManager() {
    static auto* manager = new FileManager();
    return *manager;
}

std::filesystem::path FileManager::documentsDirectory() {
    std::lock_guard lock(mutex_);
    if (documents_.empty()) {
        const char* home = std::getenv("HOME");
        documents_ = std::filesystem::path(home && *home ? home : ".") / "Documents";
    }
    std::error_code ec;
    if (!std::filesystem::exists(documents_, ec)) {
        if (std::filesystem::create_directories(documents_, ec)) {
            std::filesystem::permissions(documents_, std::filesystem::perms::owner_all, ec);
        } else if (ec) {
            std::fprintf(stderr, "FileManager: cannot create %s: %s\n", documents_.c_str(), ec.message().c_str());
        }
    }
    return documents_;
}

void FileManager::setDocumentsDirectory(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    documents_ = std::move(path);
}

}  // namespace foundation
