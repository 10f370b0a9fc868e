// The Documents folder the host sets or the default one, and whole-file reads of paths
// a host passes.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/FileManager.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

using foundation::FileManager;
using kavori::testing::ScopedEnvironment;
using kavori::testing::TempDir;

// A home folder of the test's own, and the setting put back afterwards.
class DocumentsFolderTest : public ::testing::Test {
protected:
    // The manager is shared by the whole process, so a folder set by one test would carry over to
    // the next. This body runs before the members are destroyed, so the saved setting is still
    // there to use.
    ~DocumentsFolderTest() override { manager.setDocumentsDirectory(previous); }

    FileManager& manager = FileManager::defaultManager();
    // Saves the setting, not the folder in use: asking for that one would create it.
    const std::filesystem::path previous = manager.documentsDirectorySetting();
    TempDir home;
    // Must stay below the temporary folder, whose path it reads when constructed; in reverse
    // order, HOME is put back before that object goes.
    const ScopedEnvironment homeVariable{"HOME", home.path().string()};
};

TEST_F(DocumentsFolderTest, OnlyTheFolderInUseIsCreatedAndOnlyWhenAskedFor) {
    // Neither level exists yet, so creating the folder has to make its parent too.
    const auto chosen = home.path() / "captures" / "Documents";
    manager.setDocumentsDirectory(chosen);
    EXPECT_EQ(manager.documentsDirectorySetting(), chosen);
    EXPECT_FALSE(std::filesystem::exists(chosen)) << "setting creates nothing";
    EXPECT_EQ(manager.documentsDirectory(), chosen);
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents")) << "the default is not in use";

    // Put back to the default: it is created only once asked for.
    manager.setDocumentsDirectory({});
    EXPECT_EQ(manager.documentsDirectorySetting(), std::filesystem::path());
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents"));
    EXPECT_EQ(manager.documentsDirectory(), home.path() / "Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Documents"));
    EXPECT_EQ(manager.documentsDirectorySetting(), std::filesystem::path()) << "still the default, wherever HOME is";
}

TEST(FileManagerContentsTest, OnlyARegularFileWithinTheLimitIsRead) {
    TempDir dir;
    std::ofstream(dir.path() / "small", std::ios::binary) << "four";
    std::ofstream(dir.path() / "empty").close();
    std::filesystem::create_directory(dir.path() / "folder");
    // Opening a pipe that has no writer normally blocks, so a read that did not turn it down by
    // file type could hang the test.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.path() / "small", dir.path() / "link");
    const auto& manager = FileManager::defaultManager();

    // The limit is inclusive: four bytes pass a limit of 4, and the same file is refused at 3
    // below.
    EXPECT_EQ(manager.contentsAtPath(dir.path() / "small", 4), (foundation::Bytes{'f', 'o', 'u', 'r'}));
    EXPECT_EQ(manager.contentsAtPath(dir.path() / "link", 4), (foundation::Bytes{'f', 'o', 'u', 'r'}));
    // An empty file is a successful read of no bytes, distinct from the missing result that stands
    // for failure.
    EXPECT_EQ(manager.contentsAtPath(dir.path() / "empty", 4), foundation::Bytes());
    for (const char* unreadable : {"missing", "folder", "pipe", ""}) {
        SCOPED_TRACE(unreadable);
        // An empty name is passed as an empty path, because joining it to the folder would just
        // name the folder again.
        EXPECT_FALSE(manager.contentsAtPath(*unreadable ? dir.path() / unreadable : std::filesystem::path(), 100));
    }
    EXPECT_FALSE(manager.contentsAtPath(dir.path() / "small", 3)) << "larger than allowed";
}

}  // namespace
