// The sample host's command line.
#include <gtest/gtest.h>

#include <vector>

#include "SampleHostOptions.h"

namespace {

using sample_host::Flows;
using sample_host::ParsedCommandLine;
using sample_host::SampleHostOptions;

// Puts the program name in front, as argv[0], so rows list only real arguments; args is a copy, so
// the rows stay unchanged. The vector has no closing null pointer, which means the parser must go
// by the count. "/images" is the folder the default pictures are expected in.
ParsedCommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "sample-host");
    return sample_host::parseCommandLine(static_cast<int>(args.size()), args.data(), "/images");
}

TEST(SampleHostOptionsTest, RunsAreReadFromTheCommandLine) {
    struct Row {
        const char* name;
        std::vector<const char*> args;
        Flows flows;
        const char* selfie;
        const char* document;
        std::optional<std::string> camera;
        std::optional<std::string> service;
        double timeLimit;
    };
    // Each row states the whole result, so an option that disturbs another field is caught as
    // well. Where nothing is given, the defaults are both pictures from /images, all flows and 180
    // seconds. 42.5 has an exact binary form, so comparing it with EXPECT_EQ is sound.
    const Row rows[] = {
        {"no arguments", {}, Flows::all, "/images/selfie.jpg", "/images/document.jpg", {}, {}, 180},
        {"two images", {"me.jpg", "card.png"}, Flows::all, "me.jpg", "card.png", {}, {}, 180},
        {"one image is the selfie", {"me.jpg"}, Flows::all, "me.jpg", "/images/document.jpg", {}, {}, 180},
        {"named images", {"--document", "card.jpg", "--selfie", "me.jpg"}, Flows::all, "me.jpg", "card.jpg", {}, {}, 180},
        {"one flow, a live camera, a service and a bound",
         {"--flow", "gesture", "--camera", "live:clip.mp4", "--service", "https://verify.example", "--time-limit", "42.5"},
         Flows::gesture, "/images/selfie.jpg", "/images/document.jpg", "live:clip.mp4", "https://verify.example", 42.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parse(row.args);
        const auto* options = std::get_if<SampleHostOptions>(&parsed);
        // Stops the test here when parsing gave an error or another request, since the lines below
        // dereference the pointer.
        ASSERT_TRUE(options);
        EXPECT_EQ(options->flows, row.flows);
        EXPECT_EQ(options->selfieImage, row.selfie);
        EXPECT_EQ(options->documentImage, row.document);
        EXPECT_EQ(options->camera, row.camera);
        EXPECT_EQ(options->serviceURL, row.service);
        EXPECT_EQ(options->timeLimit, row.timeLimit);
        // No row names an output folder, so it must stay unset.
        EXPECT_FALSE(options->outputFolder);
    }
}

TEST(SampleHostOptionsTest, MistakesAreNamed) {
    struct Row {
        std::vector<const char*> args;
        const char* says;
    };
    // The texts are fragments of the message. In the row with --selfie a.jpg and a bare b.jpg, the
    // bare name also counts as the selfie, hence "given twice". "10s" checks that a number
    // followed by other characters is refused rather than read as 10.
    const Row rows[] = {
        {{"--flow", "selfie"}, "--flow takes document, face or gesture, not 'selfie'"},
        {{"--flow"}, "--flow needs a value"},
        {{"--service", "http://verify.example"}, "--service takes an https:// URL"},
        {{"--time-limit", "0"}, "--time-limit takes a positive number of seconds, not '0'"},
        {{"--time-limit", "10s"}, "not '10s'"},
        {{"--colour", "red"}, "unknown option --colour"},
        {{"a.jpg", "b.jpg", "c.jpg"}, "at most two images"},
        {{"--selfie", "a.jpg", "b.jpg"}, "the selfie image is given twice"},
        {{"--camera-preview", "hand", "out.png"}, "--camera-preview takes face or document"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        const auto parsed = parse(row.args);
        const auto* error = std::get_if<sample_host::UsageError>(&parsed);
        ASSERT_TRUE(error);
        EXPECT_NE(error->message.find(row.says), std::string::npos) << error->message;
    }
    // Help wins even after a valid --flow.
    EXPECT_TRUE(std::holds_alternative<sample_host::HelpRequest>(parse({"--flow", "face", "--help"})));
    // The same form as the refused "hand" row, with a kind that is accepted.
    const auto preview = parse({"--camera-preview", "document", "out.png"});
    ASSERT_TRUE(std::holds_alternative<sample_host::CameraPreviewRequest>(preview));
    EXPECT_EQ(std::get<sample_host::CameraPreviewRequest>(preview).kind, "document");
}

}  // namespace
