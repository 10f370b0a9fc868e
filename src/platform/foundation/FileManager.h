#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "foundation/SharedBytes.h"

namespace foundation {

// The application's folders and whole-file reads. The Documents folder is where captured
// files go; the host sets it (a test points it at a temporary directory). Until set it is
// $HOME/Documents. Only the folder in use is created, owner-only, and only when it is
// asked for: setting a folder, or reading the setting back, creates nothing. Any thread.
class FileManager {
public:
    static FileManager& defaultManager();

    // The folder in use, created if it is missing.
    std::filesystem::path documentsDirectory();
    // An empty path goes back to the default.
    void setDocumentsDirectory(std::filesystem::path path);
    // What was set (empty while the default is in use), to put it back later.
    std::filesystem::path documentsDirectorySetting();

    // The whole file at `path` when it is a regular file of at most maxBytes that can be
    // read; nothing for anything else (missing, a folder, a pipe or device, unreadable,
    // larger). Never throws and never waits for a writer.
    std::optional<Bytes> contentsAtPath(const std::filesystem::path& path, std::uintmax_t maxBytes) const;

private:
    std::mutex mutex_;
    std::filesystem::path documents_;
};

}  // namespace foundation
