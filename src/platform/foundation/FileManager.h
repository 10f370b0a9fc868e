#pragma once

#include <filesystem>
#include <mutex>

namespace foundation {

// The application's folders. The Documents folder is where captured files go; the
// host sets it (a test points it at a temporary directory). Until set it is
// $HOME/Documents. It is created, owner-only, the first time it is asked for. Any thread.
class FileManager {
public:
    static FileManager& defaultManager();

    std::filesystem::path documentsDirectory();
    void setDocumentsDirectory(std::filesystem::path path);

private:
    std::mutex mutex_;
    std::filesystem::path documents_;
};

}  // namespace foundation
