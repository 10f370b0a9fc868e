// The sample host's main job, run in the test process on the manual clock: the default
// run through the three flows, each flow alone, another service, bad input and the
// time limit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "Network/LMNetworkRequests.h"
#include "SampleHost.h"
#include "VerificationService.h"
#include "avfoundation/CaptureBackends.h"
#include "avfoundation/ScriptedCaptureBackend.h"
#include "foundation/DeterministicQueues.h"
#include "foundation/RunLoop.h"
#include "support/ImageFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

using sample_host::ExitStatus;
using sample_host::Flows;
using sample_host::SampleHostOptions;
using kavori::testing::ScopedEnvironment;

// A test changes options, calls run() and then examines the exit status, the two text streams and
// the files left in the output folder.
class SampleHostRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each run brings its own service and CA: the SDK's session is made anew for it.
        kavori::LMNetworkRequests::session.store(nullptr);
        // Only a path is chosen here; the folder is not created, so a test can tell from its
        // existence whether a run wrote anything.
        options.outputFolder = output.path() / "run";
    }

    ExitStatus run() {
        // Clears what an earlier run printed, so a test that runs twice checks the second run's
        // text alone.
        out.str("");
        err.str("");
        return sample_host::runSampleHost(options, out, err);
    }

    // The output folder's file names that contain `part`.
    std::set<std::string> filesWith(const std::string& part) const {
        std::set<std::string> names;
        // A run that stopped early may have made no folder; directory_iterator would throw on it,
        // so the answer is an empty set.
        if (!std::filesystem::is_directory(*options.outputFolder)) return names;
        for (const auto& entry : std::filesystem::directory_iterator(*options.outputFolder)) {
            const std::string name = entry.path().filename();
            if (name.find(part) != std::string::npos) names.insert(name);
        }
        return names;
    }

    // Whether the texts appear in the output in this order.
    ::testing::AssertionResult printsInOrder(const std::vector<std::string>& texts) const {
        const std::string all = out.str();
        std::size_t at = 0;
        for (const auto& text : texts) {
            // Each search starts after the previous match, so a text listed three times, like
            // "error:  none" in the default run, needs three separate occurrences. Other output
            // may stand between the matches.
            const std::size_t found = all.find(text, at);
            if (found == std::string::npos) {
                return ::testing::AssertionFailure() << "\"" << text << "\" missing in order in:\n" << all;
            }
            at = found + text.size();
        }
        return ::testing::AssertionSuccess();
    }

    // Declared first, so it is made before the other members and destroyed after them.
    foundation::DeterministicQueues deterministic;
    kavori::testing::TempDir output;
    SampleHostOptions options = defaults();

    static SampleHostOptions defaults() {
        SampleHostOptions o;
        // The folder macro is joined to the file name as adjacent string literals, so the build
        // must define it as a quoted string.
        o.selfieImage = SAMPLE_HOST_IMAGES_DIR "/selfie.jpg";
        o.documentImage = SAMPLE_HOST_IMAGES_DIR "/document.jpg";
        return o;
    }
    std::ostringstream out, err;
};

TEST_F(SampleHostRunTest, TheDefaultRunGoesThroughEveryFlowAndKeepsItsScreensAndFiles) {
    const auto backend = avfoundation::CaptureBackends::current();
    const char* anchor = std::getenv("KAVORI_TRUST_ANCHOR_FILE");
    // Copied into a string because the pointer from getenv may no longer hold once the run changes
    // the environment. "(unset)" keeps a missing variable distinct from an empty one.
    const std::string anchorBefore = anchor ? anchor : "(unset)";

    ASSERT_EQ(run(), sample_host::kSucceeded) << err.str() << out.str();
    EXPECT_EQ(err.str(), "");
    // The order of this list is the order of the flows: document, then face, which is matched
    // against the document photo, then gesture. The closing summary comes last, so a flow that
    // starts too early or reports late fails here.
    EXPECT_TRUE(printsInOrder({
        "== document flow", "document flow: the host's completion got", "error:  none", "result: {\"imageUri\": ",
        "JPEG, EXIF, GPS 1.290270 N 103.851959 E",
        "== face flow, matched against the document photo",
        "guidance: \"Please hold the phone upright\"", "guidance: \"Place your face inside the circle\"",
        "guidance: \"Please move away from the screen\"", "guidance: \"Capture Now\"",
        "tap: the control in outlet captureButton", "face flow: the host's completion got", "error:  none",
        "\"faceMatchSuccessful\": true", "\"live\": \"yes\"",
        "== gesture screen", "instruction: \"Place your face within the circle\"",
        "gesture screen: the host's completion got", "error:  none", "\"isLive\": true",
        "the local service received: 0 liveness, 1 liveness-crops and 4 face-match requests",
        "screens and captured files: " + options.outputFolder->string(), "every flow ended as expected"}));

    // A picture of every screen on the way, phone-sized, beside the captured files.
    for (const char* screen : {"-document-instructions.png", "-document-capture.png", "-document-review.png",
                               "-face-tips.png", "-face-capture-capture-now.png", "-face-processing.png",
                               "-gesture-processing.png"}) {
        const auto found = filesWith(screen);
        // Must stop the test when nothing matches, because *found.begin() below is undefined on an
        // empty set. When several names match, the set's sorting makes the first one the choice.
        ASSERT_FALSE(found.empty()) << screen;
        auto picture = avfoundation::ScriptedCaptureBackend::pictureFromFile(*options.outputFolder / *found.begin());
        ASSERT_TRUE(picture) << *found.begin();
        EXPECT_EQ(picture->size(), (graphics::CGSize{750, 1624})) << *found.begin();
    }
    // A lower bound, so further pictures of the gesture screen do not break the test.
    EXPECT_GE(filesWith("-gesture-").size(), 5u) << "the waiting screen, three gestures and the processing";
    // The document, the selfie crop and its whole frame; the gestures' face images, which
    // the host never gets, are not kept.
    EXPECT_EQ(filesWith("LM").size(), 3u);

    // What the run changed for the process is back.
    EXPECT_EQ(avfoundation::CaptureBackends::current(), backend);
    // Read again rather than reusing the old pointer, which may be stale after the run.
    anchor = std::getenv("KAVORI_TRUST_ANCHOR_FILE");
    EXPECT_EQ(anchor ? anchor : "(unset)", anchorBefore);
}

TEST_F(SampleHostRunTest, EachFlowRunsAlone) {
    struct Row {
        Flows flow;
        const char* screens;  // every picture is of this flow's screens
        const char* ends;
    };
    const Row rows[] = {
        {Flows::document, "-document-", "document flow: the host's completion got"},
        {Flows::face, "-face-", "\"faceMatchSuccessful\": true"},
        {Flows::gesture, "-gesture-", "\"isLive\": true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screens);
        // SetUp runs once per test, not once per row, so the session is dropped here for each
        // further run.
        kavori::LMNetworkRequests::session.store(nullptr);
        options.flows = row.flow;
        // A folder of its own for each row keeps pictures of earlier flows out of the comparison
        // below.
        options.outputFolder = output.path() / row.screens;
        ASSERT_EQ(run(), sample_host::kSucceeded) << err.str() << out.str();
        EXPECT_TRUE(printsInOrder({row.ends, "every flow ended as expected"}));
        // Equal sets mean that no picture belongs to another flow's screens. The next line is
        // needed because two empty sets would be equal too.
        EXPECT_EQ(filesWith(".png"), filesWith(row.screens));
        EXPECT_FALSE(filesWith(".png").empty());
    }
}

TEST_F(SampleHostRunTest, AFlowEndedByTheCameraIsReportedAtOnceAndOnlyTheRunsFolderIsMade) {
    // The guards last for the whole test, so both rows run with the camera refused.
    const ScopedEnvironment denied("KAVORI_CAMERA_PERMISSION", "denied");
    kavori::testing::TempDir home;
    // HOME points to an empty folder, so a Documents folder made there by mistake can be seen at
    // the end. home is declared before this guard, so the variable is restored before the folder
    // is removed.
    const ScopedEnvironment homeVariable("HOME", home.path().string());
    struct Row {
        Flows flow;
        const char* says;
    };
    const Row rows[] = {{Flows::document, "sample-host: the document flow ended with code 4 (KavoriSDK) "
                                          "\"User denied camera permission\""},
                        {Flows::face, "sample-host: the face flow ended with code 4 (KavoriSDK) "
                                      "\"User denied camera permission\""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.says);
        kavori::LMNetworkRequests::session.store(nullptr);
        options.flows = row.flow;
        auto& loop = foundation::RunLoop::main();
        const auto before = loop.now();
        EXPECT_EQ(run(), sample_host::kFlowFailed);
        // This is the run loop's manual time, not real time: a flow that waited for a screen that
        // never comes would move the clock on by the length of that wait.
        EXPECT_LT(loop.now() - before, foundation::seconds(5)) << "no wait ran out first";
        // Compares the whole stream, so any extra line of error output fails the test.
        EXPECT_EQ(err.str(), std::string(row.says) + "\n");
        EXPECT_TRUE(printsInOrder({"the host's completion got", "error:  code 4 (KavoriSDK)"}));
    }
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Documents")) << "the run's own folder is the one in use";
}

TEST_F(SampleHostRunTest, BadInputIsRefusedBeforeAnyFlowStarts) {
    const auto empty = output.path() / "empty.jpg";
    std::ofstream(empty).close();
    const auto text = output.path() / "notes.jpg";
    std::ofstream(text) << "not a picture";
    const auto huge = output.path() / "huge.png";
    // Declares 100000 x 100000 pixels, ten billion of them and about 30 GB as 8-bit RGB, in a file
    // of well under a kilobyte. It must be refused without allocating the pixels.
    kavori::testing::writeFile(huge, kavori::testing::pngDeclaringSize(100000, 100000));
    struct Row {
        const char* name;
        std::function<void(SampleHostOptions&)> change;
        std::string says;
    };
    const Row rows[] = {
        {"a missing selfie", [](SampleHostOptions& o) { o.selfieImage = "/no/such/me.jpg"; },
         "the selfie image \"/no/such/me.jpg\" is not a file"},
        {"an empty document", [&](SampleHostOptions& o) { o.documentImage = empty; },
         "the document image \"" + empty.string() + "\" cannot be read as a JPEG or PNG picture"},
        {"a text file as selfie", [&](SampleHostOptions& o) { o.selfieImage = text; }, "cannot be read as a JPEG or PNG"},
        {"a PNG too large to decode", [&](SampleHostOptions& o) { o.documentImage = huge; },
         "the document image \"" + huge.string() + "\" cannot be read as a JPEG or PNG picture"},
        {"a camera that does not open", [](SampleHostOptions& o) { o.camera = "live:/no/such/clip.avi"; },
         "the camera 'live:/no/such/clip.avi' does not open"},
        {"a service without credentials", [](SampleHostOptions& o) { o.serviceURL = "https://127.0.0.1:9"; },
         "--service needs the credentials in KAVORI_APP_ID and KAVORI_APP_KEY"},
    };
    // A null value unsets the variable, so the last row lacks a credential whatever the
    // surrounding environment holds.
    const ScopedEnvironment noId("KAVORI_APP_ID", nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from good options each time, so a row has exactly one mistake.
        SampleHostOptions changed = options;
        row.change(changed);
        // The streams are cleared by hand because run() would use the unchanged options.
        out.str("");
        err.str("");
        EXPECT_EQ(sample_host::runSampleHost(changed, out, err), sample_host::kBadInput);
        EXPECT_NE(err.str().find(row.says), std::string::npos) << err.str();
        // No row changes the output folder, so the fixture's path is also the one the refused run
        // was given.
        EXPECT_FALSE(std::filesystem::exists(*options.outputFolder)) << "nothing is written";
    }
}

TEST_F(SampleHostRunTest, AnotherServiceIsUsedWithTheCredentialsOfTheEnvironmentWhichAreNeverPrinted) {
    // A second service with its own credentials, so a run that used other ones would not be
    // accepted.
    verification::VerificationService service({.appId = "host-app", .appKey = "host-key-7f3a"});
    ASSERT_TRUE(service.isRunning()) << service.error();
    // The service's certificates come from its own CA, which the run has to be told to trust
    // before an https connection can succeed.
    const ScopedEnvironment anchor("KAVORI_TRUST_ANCHOR_FILE", service.caFile().string());
    const ScopedEnvironment id("KAVORI_APP_ID", "host-app");
    options.serviceURL = service.baseURL();
    // Limiting the run to the face flow makes the request counts below exact.
    options.flows = Flows::face;
    {
        // The block ends this guard before the wrong key is set further down.
        const ScopedEnvironment key("KAVORI_APP_KEY", "host-key-7f3a");
        ASSERT_EQ(run(), sample_host::kSucceeded) << err.str() << out.str();
        const auto crops = service.requests("/v1/photo/livenessCrops");
        // An assertion rather than an expectation, since crops[0] is read next.
        ASSERT_EQ(crops.size(), 1u);
        EXPECT_EQ(crops[0].header("appKey"), "host-key-7f3a");
        EXPECT_EQ(service.requestCount("/v1/photo/verifyPair"), 1u);
        // Searches both streams together: the key may reach the service in a header but must not
        // appear in anything printed.
        EXPECT_EQ((out.str() + err.str()).find("host-key-7f3a"), std::string::npos);
    }
    // A key the service refuses: the face flow ends in error 103, which the run did not expect.
    const ScopedEnvironment key("KAVORI_APP_KEY", "wrong-key");
    // Service and application id are the same as before and only the key differs, so the failure
    // comes from the refused key.
    EXPECT_EQ(run(), sample_host::kFlowFailed);
    EXPECT_TRUE(printsInOrder({"face flow: the host's completion got", "error:  code 103 (KavoriSDK)"}));
    EXPECT_NE(err.str().find("sample-host: the face flow ended with code 103"), std::string::npos) << err.str();
    // A failed run prints more, so the refused key is searched for as well.
    EXPECT_EQ((out.str() + err.str()).find("wrong-key"), std::string::npos);
}

TEST_F(SampleHostRunTest, ARunOutOfTimeStopsWithAClearError) {
    // One millisecond, so that the run is cut off while it waits for something.
    options.timeLimit = 0.001;
    EXPECT_EQ(run(), sample_host::kFlowFailed);
    // The text stops after "waiting for " because what the run was waiting for at that moment is
    // left open.
    EXPECT_NE(err.str().find("sample-host: the run's time limit was reached while waiting for "), std::string::npos)
        << err.str();
    // A run that is cut short must still undo its camera setup: the current backend has to list
    // devices again.
    EXPECT_FALSE(avfoundation::CaptureBackends::current()->devices().empty()) << "the cameras are handed back";
}

}  // namespace
