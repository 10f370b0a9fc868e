// Whole-file reads of paths a host passes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/FileManager.h"
#include "support/TempDir.h"

namespace {

using foundation::FileManager;
using kavori::testing::TempDir;

TEST(FileManagerContentsTest, OnlyARegularFileWithinTheLimitIsRead) {
    TempDir dir;
    std::ofstream(dir.path() / "small", std::ios::binary) << "four";
    std::ofstream(dir.path() / "empty").close();
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path() / "small", dir.path() / "link");
    const auto& manager = FileManager::defaultManager();

    EXPECT_EQ(manager.contentsAtPath(dir.path() / "small", 4), (foundation::Bytes{'f', 'o', 'u', 'r'}));
    EXPECT_EQ(manager.contentsAtPath(dir.path() / "link", 4), (foundation::Bytes{'f', 'o', 'u', 'r'}));
    EXPECT_EQ(manager.contentsAtPath(dir.path() / "empty", 4), foundation::Bytes());
    for (const char* unreadable : {"missing", "folder", "pipe", ""}) {
        SCOPED_TRACE(unreadable);
        EXPECT_FALSE(manager.contentsAtPath(*unreadable ? dir.path() / unreadable : std::filesystem::path(), 100));
    }
    EXPECT_FALSE(manager.contentsAtPath(dir.path() / "small", 3)) << "larger than allowed";
}

}  // namespace
