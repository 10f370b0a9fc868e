#pragma once

#include <filesystem>

#include "foundation/FileManager.h"

namespace kavori::testing {

// Captured files go to `folder` for the guard's life; the Documents setting it found (a
// folder, or the default) comes back afterwards, so that no later test writes into a
// folder that is gone.
//
//   const DocumentsGuard documents(temp.path());
class DocumentsGuard {
public:
    explicit DocumentsGuard(const std::filesystem::path& folder)
        : previous_(foundation::FileManager::defaultManager().documentsDirectorySetting()) {
        foundation::FileManager::defaultManager().setDocumentsDirectory(folder);
    }
    ~DocumentsGuard() { foundation::FileManager::defaultManager().setDocumentsDirectory(previous_); }
    DocumentsGuard(const DocumentsGuard&) = delete;
    DocumentsGuard& operator=(const DocumentsGuard&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace kavori::testing
