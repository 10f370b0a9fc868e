/*
 * Turns stored fuzz inputs into ordinary tests, one for each file. The files are listed when gtest
 * registers its tests, each is paired with its target's function, and the test body reads the
 * bytes and calls that function. A separate test makes sure that the seed directories are not
 * empty, since the listing passes over absent ones without complaint.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/FuzzTargets.h"

namespace {

namespace fs = std::filesystem;

using Target = int (*)(const std::uint8_t*, std::size_t);

struct Case {
    std::string target;
    Target run;
    fs::path input;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Case. An
// input under corpus/jsonValue/a.json prints as that relative path.
void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.input.parent_path().parent_path().filename() / c.target / c.input.filename()).string();
}

// Every seed and every kept crash input of every target, replayed through the same
// function the fuzzer runs. A broken invariant aborts the test binary, naming it.
std::vector<Case> allCases() {
    // Each name is also the directory name under corpus and regressions.
    const std::pair<const char*, Target> targets[] = {{"replyMapping", fuzz_targets::replyMapping},
                                                      {"stringsFile", fuzz_targets::stringsFile},
                                                      {"jsonValue", fuzz_targets::jsonValue},
                                                      {"jpegExif", fuzz_targets::jpegExif}};
    std::vector<Case> cases;
    for (const auto& [name, run] : targets) {
        for (const char* kind : {"corpus", "regressions"}) {
            const fs::path dir = fs::path(KAVORI_FUZZ_DIR) / kind / name;
            // A target may have no kept crashes, and so no such directory.
            if (!fs::is_directory(dir)) continue;
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
            }
            // Directory iteration has no specified order; sorting keeps the test order stable.
            std::sort(files.begin(), files.end());
            for (auto& file : files) cases.push_back({name, run, std::move(file)});
        }
    }
    return cases;
}

class FuzzRegressionTest : public ::testing::TestWithParam<Case> {};

TEST_P(FuzzRegressionTest, ReplaysWithoutBreakingAnInvariant) {
    std::ifstream in(GetParam().input, std::ios::binary);
    // An unreadable file would otherwise be replayed as empty input and could pass.
    ASSERT_TRUE(in) << GetParam().input;
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(GetParam().run(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(KeptInputs, FuzzRegressionTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // gtest accepts only letters, digits and underscores here, and names
                             // must be unique. corpus/jsonValue/a-1.json becomes
                             // jsonValue_corpus_a_1_json, so an a_1.json beside it would clash.
                             std::string name = info.param.target + "_" + info.param.input.parent_path().parent_path().filename().string() +
                                                "_" + info.param.input.filename().string();
                             for (char& c : name) {
                                 // The cast matters because isalnum is undefined for negative char
                                 // values.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(FuzzRegressionCorpus, EveryTargetHasSeeds) {
    // Keep this list in step with the targets in allCases.
    for (const char* name : {"replyMapping", "stringsFile", "jsonValue", "jpegExif"}) {
        EXPECT_FALSE(fs::is_empty(fs::path(KAVORI_FUZZ_DIR) / "corpus" / name)) << name;
    }
}

}  // namespace
