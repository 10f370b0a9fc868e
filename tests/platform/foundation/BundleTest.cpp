/*
 * Checks how a bundle directory supplies settings, translated texts and resource paths, and how
 * the strings file behind those texts is parsed. The parser tests work on text in memory, while
 * the bundle tests write small files into a temporary directory and then open a Bundle on it.
 * Files have to be written before the Bundle is made. The last test covers the documents
 * directory, whose setting is shared by the whole process and has to be put back.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/Bundle.h"
#include "foundation/FileManager.h"
#include "foundation/StringsFile.h"
#include "support/TempDir.h"

using namespace foundation;

namespace {

// Binary mode keeps the line ends as given. The stream is a temporary that closes at the end of
// the statement, so the file is complete when write returns.
void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

TEST(StringsFileTest, ParsesCommentsEscapesAndBareWords) {
    // The text starts with a UTF-8 byte order mark, which must not become part of the first token.
    // The key title appears twice, and the later value wins.
    auto parsed = parseStringsFile(
        "\xEF\xBB\xBF/* block\n comment */\n"
        "\"title\" = \"Capture \\\"your\\\" card\";  // trailing\n"
        "\"multi\" = \"a\\nb\\tc\\\\\";\n"
        "\"unicode\" = \"caf\\U00E9 \\UD83D\\UDE00\";\n"
        "bare_key = \"bare\";\n"
        "\"title\" = \"replaced\";\n");
    ASSERT_TRUE(parsed.hasValue()) << parsed.error();
    const StringsTable& t = parsed.value();
    EXPECT_EQ(t.at("title"), "replaced");
    EXPECT_EQ(t.at("multi"), "a\nb\tc\\");
    // The escapes D83D and DE00 are a surrogate pair and join into one character, U+1F600, which
    // takes four bytes in UTF-8.
    EXPECT_EQ(t.at("unicode"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(t.at("bare_key"), "bare");
}

// A surrogate escape without its partner is one replacement character: the character
// after it is kept and the text stays valid UTF-8.
TEST(StringsFileTest, LoneSurrogateEscapesBecomeReplacementCharacters) {
    // Raw strings pass the backslashes on to the parser. The first expected text is split before
    // the b because C++ would otherwise read that letter as one more digit of the hex escape.
    const std::pair<const char*, const char*> rows[] = {
        {R"("k" = "a\UD83Db";)", "a\xEF\xBF\xBD" "b"},                  // high surrogate, then a letter
        {R"("k" = "\UD83D\U0041";)", "\xEF\xBF\xBD" "A"},              // high surrogate, then another escape
        {R"("k" = "\UD83D\UD83D\UDE00";)", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // a pair after a lone one
        {R"("k" = "x\UDE00y";)", "x\xEF\xBF\xBDy"},                     // low surrogate alone
        {R"("k" = "\UD83D";)", "\xEF\xBF\xBD"},                         // at the end of the text
    };
    for (const auto& [text, expected] : rows) {
        auto parsed = parseStringsFile(text);
        ASSERT_TRUE(parsed.hasValue()) << text << ": " << parsed.error();
        EXPECT_EQ(parsed.value().at("k"), expected) << text;
    }
}

TEST(StringsFileTest, MalformedInputNamesTheLine) {
    const std::pair<const char*, const char*> rows[] = {
        {"\"a\" = \"b\"", "line 1: expected ';'"},
        {"\"a\" = \"b\";\n\"c\" \"d\";", "line 2: expected '='"},
        {"\"a\" = \"unterminated;", "unterminated string"},
        {"/* never closed", "unterminated comment"},
        {"\"a\" = ;", "unexpected character ';'"},
    };
    for (const auto& [text, message] : rows) {
        auto parsed = parseStringsFile(text);
        ASSERT_FALSE(parsed.hasValue()) << text;
        // Looks for the message anywhere in the error, so the parser may add more text around it.
        EXPECT_NE(parsed.error().find(message), std::string::npos) << parsed.error();
    }
}

TEST(BundleTest, LooksUpInfoValuesAndLocalisedTexts) {
    kavori::testing::TempDir dir;
    write(dir.path() / "Info.json", R"({"CFBundleName":"Host","CFBundleVersion":7})");
    write(dir.path() / "Localizable.strings", "\"known\" = \"Hola\";\n");
    Bundle bundle(dir.path());
    EXPECT_EQ(*bundle.infoValue("CFBundleName")->string(), "Host");
    EXPECT_EQ(bundle.infoValue("CFBundleVersion")->integer(), 7);
    // A missing key gives a null pointer, so callers have to check the result before they use it.
    EXPECT_EQ(bundle.infoValue("missing"), nullptr);
    EXPECT_EQ(bundle.localizedString("known", "Hello"), "Hola");
    // A key without a translation gives the caller's fallback text.
    EXPECT_EQ(bundle.localizedString("unknown", "Hello"), "Hello");
    EXPECT_EQ(bundle.localizedString("unknown", ""), "unknown");
}

TEST(BundleTest, MalformedFilesFallBackToDefaults) {
    kavori::testing::TempDir dir;
    write(dir.path() / "Info.json", "{not json");
    // The first entry lacks its semicolon and the second its closing quote. The parse fails as a
    // whole, so known is not kept and the fallback is returned.
    write(dir.path() / "Localizable.strings", "\"known\" = \"Hola\"\n\"broken");
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.infoValue("CFBundleName"), nullptr);
    EXPECT_EQ(bundle.localizedString("known", "Hello"), "Hello");
}

TEST(BundleTest, ResourcesAreFoundOnlyInsideTheBundle) {
    kavori::testing::TempDir dir;
    write(dir.path() / "torchOn.png", "x");
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.pathForResource("torchOn", "png"), dir.path() / "torchOn.png");
    // A well-formed name whose file does not exist gives no path, so a result also means that the
    // file was found.
    EXPECT_FALSE(bundle.pathForResource("torchOff", "png"));
    EXPECT_FALSE(bundle.pathForResource("../etc/passwd", ""));
    // The extension is part of the file name too: it cannot leave the bundle either.
    EXPECT_FALSE(bundle.pathForResource(".", "/../../etc/passwd"));
    EXPECT_FALSE(bundle.pathForResource("torchOn", "png/../../../etc/passwd"));
    // A single dot is the bundle directory itself and two dots are its parent; neither is a
    // resource file.
    EXPECT_FALSE(bundle.pathForResource(".", ""));
    EXPECT_FALSE(bundle.pathForResource("..", ""));
    EXPECT_FALSE(bundle.pathForResource(".", "."));
}

TEST(FileManagerTest, DocumentsDirectoryIsCreatedOwnerOnlyOnDemand) {
    kavori::testing::TempDir dir;
    // The file manager is one shared object, so the old setting is saved here and restored before
    // the first check, which keeps a failure from affecting later tests.
    const auto previous = FileManager::defaultManager().documentsDirectorySetting();
    FileManager::defaultManager().setDocumentsDirectory(dir.path() / "Documents");
    const auto docs = FileManager::defaultManager().documentsDirectory();
    FileManager::defaultManager().setDocumentsDirectory(previous);
    EXPECT_TRUE(std::filesystem::is_directory(docs));
    // The mask keeps the nine read, write and execute bits. Equality with owner_all means that
    // group and others have no access.
    EXPECT_EQ(std::filesystem::status(docs).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

}  // namespace
