// The face flow's decisions without a window: feedback, texts, the capture report,
// the merge of the liveness exchange and the analytics events.
#include <gtest/gtest.h>

#include "Face/FaceAnalytics.h"
#include "Face/FaceCaptureReport.h"
#include "Face/FaceFeedback.h"
#include "Face/LivenessExchange.h"
#include "foundation/RunLoop.h"

namespace {

using foundation::Array;
using foundation::Dictionary;
using foundation::Error;
using foundation::Value;
using kavori::FaceAnalytics;
using kavori::FaceCaptureReport;
using kavori::FaceFeedback;
using kavori::LivenessExchange;
using G = FaceFeedback::Guidance;
using R = FaceFeedback::Rim;

// The rows cover all eight combinations of the three flags, and so fix the precedence: wrong
// orientation beats everything, then too big, then whether a face was detected. An undetected face
// that is too big is therefore told to move away, not that no face was found. Just one combination
// is accepted.
TEST(FaceFeedbackTest, TheFeedbackTable) {
    struct Row {
        bool orientation, detected, tooBig;
        FaceFeedback::Verdict verdict;
    };
    const Row rows[] = {
        {true, true, false, {true, G::faceFound, R::good}},
        {true, true, true, {false, G::moveAway, R::failure}},
        {true, false, true, {false, G::moveAway, R::failure}},
        {true, false, false, {false, G::faceNotFound, R::failure}},
        {false, true, false, {false, G::wrongOrientation, R::failure}},
        {false, true, true, {false, G::wrongOrientation, R::failure}},
        {false, false, true, {false, G::wrongOrientation, R::failure}},
        {false, false, false, {false, G::wrongOrientation, R::failure}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "orientation " << row.orientation << " detected " << row.detected
                                        << " too big " << row.tooBig);
        // Mind the argument order: the row stores orientation first, while forDetection takes it
        // last. All three are bools, so a swap would still compile and only show as wrong
        // verdicts.
        EXPECT_EQ(FaceFeedback::forDetection(row.detected, row.tooBig, row.orientation), row.verdict);
    }
    // STREQ compares characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(FaceFeedback::key(G::faceFound), "faceCaptureFaceFound");
    EXPECT_STREQ(FaceFeedback::key(G::moveAway), "faceCaptureMoveAway");
    EXPECT_STREQ(FaceFeedback::key(G::faceNotFound), "faceCaptureFaceNotFound");
    EXPECT_STREQ(FaceFeedback::key(G::wrongOrientation), "faceCaptureWrongOrientation");
}

// The selfie title needs both flags false; either flag alone already gives the neutral "Face
// Capture". The two prompts below switch on a single flag.
TEST(FaceFeedbackTest, TitlesAndWordingsByCamera) {
    EXPECT_EQ(FaceFeedback::titleText(false, false), "Selfie Capture");
    EXPECT_EQ(FaceFeedback::titleText(false, true), "Face Capture");
    EXPECT_EQ(FaceFeedback::titleText(true, false), "Face Capture");
    EXPECT_EQ(FaceFeedback::placeFaceText(true), "Place your face inside the circle");
    EXPECT_EQ(FaceFeedback::placeFaceText(false), "Place face inside the circle");
    EXPECT_EQ(FaceFeedback::moveFartherText(true), "Please move away from the screen");
    EXPECT_EQ(FaceFeedback::moveFartherText(false), "Face too close to the screen");
}

// The second argument insets the hole on each side and ten points are then added back, so the net
// inset is that argument minus 10. With 20 it is 10: the origin moves from (20, 100) to (30, 110)
// and 300 shrinks to 280. With 5 it is -5, so the area grows past the hole: 100 by 200 becomes 110
// by 210, and the origin turns negative.
TEST(FaceFeedbackTest, AreaOfInterestIsTheHoleGrownByTen) {
    EXPECT_EQ(FaceFeedback::areaOfInterest({20, 100, 300, 300}, 20), graphics::CGRect(30, 110, 280, 280));
    EXPECT_EQ(FaceFeedback::areaOfInterest({0, 0, 100, 200}, 5), graphics::CGRect(-5, -5, 110, 210));
}

// A report carries its selfie path as the first element of an array, while the host's result
// carries it as a plain string. A missing, mistyped or empty path makes the whole report unusable.
// The full image is optional: a value of the wrong type is dropped and the rest is kept. Image
// bytes are not passed on.
TEST(FaceCaptureReportTest, OnlyAReportWithAPathIsUsable) {
    struct Row {
        const char* name;
        std::optional<Dictionary> report;
        // Empty where read must return nothing, otherwise the exact dictionary, so that a surplus
        // key fails the row too.
        std::optional<Dictionary> result;
    };
    const Row rows[] = {
        {"no report", std::nullopt, std::nullopt},
        {"an empty report", Dictionary{}, std::nullopt},
        {"no imageUri", Dictionary{{"imageData", foundation::Bytes{1}}}, std::nullopt},
        {"a string instead of an array", Dictionary{{"imageUri", "/d/LM1.jpg"}}, std::nullopt},
        {"an empty array", Dictionary{{"imageUri", Array{}}}, std::nullopt},
        {"a number in the array", Dictionary{{"imageUri", Array{Value(3)}}}, std::nullopt},
        {"an empty path", Dictionary{{"imageUri", Array{Value("")}}}, std::nullopt},
        {"a path", Dictionary{{"imageUri", Array{Value("/d/LM1.jpg")}}, {"imageData", foundation::Bytes{1}}},
         Dictionary{{"imageUri", "/d/LM1.jpg"}}},
        {"with the full image", Dictionary{{"imageUri", Array{Value("/d/LM1.jpg")}}, {"fullImageUri", "/d/LM2.jpg"}},
         Dictionary{{"imageUri", "/d/LM1.jpg"}, {"fullImageUri", "/d/LM2.jpg"}}},
        {"a full image that is no string", Dictionary{{"imageUri", Array{Value("/d/LM1.jpg")}}, {"fullImageUri", 7}},
         Dictionary{{"imageUri", "/d/LM1.jpg"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto capture = FaceCaptureReport::read(row.report);
        // Must be an ASSERT: the lines below dereference both optionals, which is only valid once
        // they are known to agree. A mismatch ends the whole test, not just this row.
        ASSERT_EQ(capture.has_value(), row.result.has_value());
        if (!capture) continue;
        EXPECT_EQ(capture->result, *row.result);
        // A constant is enough here because every usable row names the same selfie path.
        EXPECT_EQ(capture->selfiePath, "/d/LM1.jpg");
    }
}

// The text goes under the localized description key, which is where the analytics test below
// expects its "Error Message" to come from.
Error kavoriError(std::int64_t code, const std::string& text) {
    return Error{"KavoriSDK", code, {{foundation::kLocalizedDescriptionKey, Value(text)}}};
}

// Scores and flags are strings, as the merge requires. The requestId is there to show that it
// stays out of the host's result while the event's reply keeps it.
const Dictionary kLive = {{"liveness-score", "0.97"}, {"to-be-reviewed", "no"}, {"live", "yes"}, {"requestId", "r-1"}};

// Liveness decides the outcome and the face match can only add to it. If liveness fails, its error
// is reported and there is no result, even when the match succeeded. If only the match fails, the
// host gets the match's error together with the liveness result. A liveness reply in which one of
// the three expected keys is absent or not a string counts as a failure with code 104.
TEST(LivenessMergeTest, TheFailureTable) {
    struct Row {
        const char* name;
        std::optional<Error> livenessError;
        std::optional<Dictionary> livenessReply;
        std::optional<Error> faceMatchError;
        std::optional<Dictionary> faceMatchReply;
        // Not exclusive with the result: the row "the match failed" expects code 202 and a full
        // liveness result at once.
        std::optional<std::int64_t> code;  // the host's error
        std::optional<Dictionary> result;  // the host's result
    };
    const Dictionary capture = {{"imageUri", "/d/LM1.jpg"}};
    // The capture plus the three liveness keys of kLive, without its requestId.
    const Dictionary live = {{"imageUri", "/d/LM1.jpg"}, {"liveness-score", "0.97"}, {"to-be-reviewed", "no"}, {"live", "yes"}};
    // Takes the dictionary by value, so extending it for one row leaves the shared base untouched
    // for the others.
    auto with = [](Dictionary d, std::initializer_list<std::pair<const std::string, Value>> more) {
        for (const auto& [k, v] : more) d[k] = v;
        return d;
    };
    const Row rows[] = {
        {"liveness alone", std::nullopt, kLive, std::nullopt, std::nullopt, std::nullopt, live},
        {"with a match", std::nullopt, kLive, std::nullopt, Dictionary{{"match", "yes"}, {"match-score", "0.93"}},
         std::nullopt, with(live, {{"faceMatchSuccessful", true}, {"faceMatchScore", "0.93"}})},
        {"a match that says no", std::nullopt, kLive, std::nullopt, Dictionary{{"match", "no"}}, std::nullopt,
         with(live, {{"faceMatchSuccessful", false}})},
        {"a match of another text", std::nullopt, kLive, std::nullopt, Dictionary{{"match", "YES"}}, std::nullopt,
         with(live, {{"faceMatchSuccessful", false}})},
        {"a match that is no string", std::nullopt, kLive, std::nullopt, Dictionary{{"match", true}, {"match-score", 1}},
         std::nullopt, live},
        {"the match failed", std::nullopt, kLive, kavoriError(202, "Face not detected"), std::nullopt, 202, live},
        {"liveness failed, the match succeeded", kavoriError(104, "down"), std::nullopt, std::nullopt,
         Dictionary{{"match", "yes"}}, 104, std::nullopt},
        {"both failed", kavoriError(102, "offline"), std::nullopt, kavoriError(102, "offline"), std::nullopt, 102,
         std::nullopt},
        {"a reply without live", std::nullopt, Dictionary{{"liveness-score", "0.9"}, {"to-be-reviewed", "no"}},
         std::nullopt, std::nullopt, 104, std::nullopt},
        {"to-be-reviewed not a string", std::nullopt,
         Dictionary{{"liveness-score", "0.9"}, {"to-be-reviewed", false}, {"live", "yes"}}, std::nullopt, std::nullopt,
         104, std::nullopt},
        {"an empty reply", std::nullopt, Dictionary{}, std::nullopt, std::nullopt, 104, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new exchange for each row, with its fields set directly instead of through the
        // completions, so that only the merge is under test and nothing carries over.
        auto exchange = LivenessExchange::make();
        exchange->livenessError = row.livenessError;
        exchange->livenessReply = row.livenessReply;
        exchange->faceMatchError = row.faceMatchError;
        exchange->faceMatchReply = row.faceMatchReply;
        exchange->timeTaken = 1.23456;
        // A copy, because merge is handed a modifiable dictionary and the next row must start
        // again from the bare capture.
        Dictionary result = capture;
        const auto outcome = exchange->merge(result);
        ASSERT_EQ(outcome.error.has_value(), row.code.has_value());
        if (row.code) {
            EXPECT_EQ(outcome.error->code, *row.code);
        }
        EXPECT_EQ(outcome.result, row.result);
        // Success follows the result, not the absence of an error: in the row with code 202
        // liveness still counts as succeeded.
        EXPECT_EQ(outcome.livenessSucceeded, row.result.has_value());
        // The time is reported only when liveness succeeded, rounded to three decimals: 1.23456
        // becomes "1.235".
        EXPECT_EQ(outcome.eventTime, row.result ? std::optional<std::string>("1.235") : std::nullopt);
        // The event gets the reply unfiltered, even one the merge refused: the empty reply comes
        // back as an empty dictionary, not as nothing.
        EXPECT_EQ(outcome.eventReply, row.livenessReply);
    }
}

// The reply has a score but lacks the other two keys. No request reported an error here, so the
// merge has to make one itself, with the SDK's domain and default server error text.
TEST(LivenessMergeTest, AReplyLackingItsKeysGivesTheDefaultTextOf104) {
    auto exchange = LivenessExchange::make();
    exchange->livenessReply = Dictionary{{"liveness-score", "0.9"}};
    Dictionary result = {{"imageUri", "/d/LM1.jpg"}};
    const auto outcome = exchange->merge(result);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain, "KavoriSDK");
    EXPECT_EQ(outcome.error->localizedDescription(),
              kavori::KavoriParams::defaultMessage(kavori::KavoriParams::Error::serverError));
    EXPECT_FALSE(outcome.eventError);  // the event still reports the reply as it came
}

// Each completion may be called more than once, but only its first call counts. The merge block
// runs once, after both requests have reported, whichever values they bring.
TEST(LivenessExchangeTest, EachRequestLeavesTheGroupOnceAndTheMergeWaitsForBoth) {
    auto& loop = foundation::RunLoop::main();
    auto exchange = LivenessExchange::make();
    // Both completions are taken before notify, so that two requests are already outstanding when
    // the merge block is registered.
    auto liveness = exchange->livenessCompletion();
    auto match = exchange->faceMatchCompletion();
    int merges = 0;
    exchange->notify([&] { ++merges; });

    // Moves the manual clock, so the time taken can be compared with exactly half a second below.
    loop.advance(foundation::seconds(0.5));
    liveness(std::nullopt, kLive);
    liveness(kavoriError(104, "late"), std::nullopt);  // a second report changes nothing
    // Drains the loop first, so that a count of zero means the merge is really waiting for the
    // match and is not merely queued.
    loop.runUntilIdle();
    EXPECT_EQ(merges, 0);
    EXPECT_FALSE(exchange->livenessError);
    EXPECT_EQ(exchange->livenessReply, kLive);
    EXPECT_DOUBLE_EQ(exchange->timeTaken, 0.5);

    match(std::nullopt, Dictionary{{"match", "yes"}});
    // Contradicts the first report on purpose: if it were taken, the stored reply would read "no"
    // or the merge would run a second time.
    match(std::nullopt, Dictionary{{"match", "no"}});
    loop.runUntilIdle();
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(exchange->faceMatchReply, (Dictionary{{"match", "yes"}}));
}

// One config is changed step by step, so the order of the statements matters: each expectation
// depends on the client ID and mode set last.
TEST(FaceAnalyticsTest, EventsAndTheirProperties) {
    kavori::LMFaceConfig config;
    config.setLivenessMode(kavori::KavoriParams::LivenessMode::textureAndGestureLiveness);
    config.setShouldShowInstructionsPage(true);
    EXPECT_EQ(FaceAnalytics::launched(config).name, "Face Capture Launched");
    // A client ID that was not set is sent as a null value; the key is not left out.
    EXPECT_EQ(FaceAnalytics::launched(config).properties,
              (Dictionary{{"Client ID", Value()}, {"Liveness Mode", "Texture And Gesture Liveness"},
                          {"Show Instructions Page", true}, {"Optimised Liveness", false}}));
    config.setClientID("c-1");
    config.setLivenessMode(0);
    EXPECT_EQ(FaceAnalytics::dismissed(config).properties, (Dictionary{{"Client ID", "c-1"}}));
    const Dictionary common = {{"Client ID", "c-1"}, {"Liveness Mode", "None"}};

    const auto error = kavoriError(4, "User denied camera permission");
    auto completed = FaceAnalytics::captureFinished(config, error, Dictionary{{"imageUri", "/p"}});
    ASSERT_TRUE(completed);
    EXPECT_EQ(completed->name, "Face Capture Completed");
    EXPECT_EQ(completed->properties, common);  // an error beside a dictionary is not reported
    auto failed = FaceAnalytics::captureFinished(config, error, std::nullopt);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->name, "Face Capture Failed");
    EXPECT_EQ(failed->properties["Error Code"], Value(4));
    EXPECT_EQ(failed->properties["Error Message"], Value("User denied camera permission"));
    // With neither an error nor a dictionary there is nothing to report, so no event is made.
    EXPECT_FALSE(FaceAnalytics::captureFinished(config, std::nullopt, std::nullopt));

    config.setLivenessMode(1);
    auto call = FaceAnalytics::livenessFinished(config, std::nullopt, Dictionary{{"liveness-score", "0.9"}}, "0.500");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "Liveness Call Completed");
    // Keys the reply lacks are sent as null. The call's time is treated differently: without one,
    // the property is left out altogether, as the next check shows.
    EXPECT_EQ(call->properties,
              (Dictionary{{"Client ID", "c-1"}, {"Liveness Mode", "Texture Liveness"}, {"Request ID", Value()},
                          {"To Be Reviewed", Value()}, {"Liveness Score", "0.9"}, {"Live", Value()},
                          {"Time - Liveness Call", "0.500"}}));
    EXPECT_FALSE(FaceAnalytics::livenessFinished(config, std::nullopt, kLive)->properties.count("Time - Liveness Call"));
    auto callFailed = FaceAnalytics::livenessFinished(config, kavoriError(103, "bad key"), std::nullopt);
    ASSERT_TRUE(callFailed);
    EXPECT_EQ(callFailed->name, "Liveness Call Failed");
    EXPECT_EQ(callFailed->properties["Error Code"], Value(103));
    EXPECT_FALSE(FaceAnalytics::livenessFinished(config, std::nullopt, std::nullopt));

    // 9 is cast past the named modes to reach the fallback text.
    EXPECT_EQ(FaceAnalytics::modeText(static_cast<kavori::KavoriParams::LivenessMode>(9)), "Unknown");
    // Three decimals in all cases: longer values are rounded, shorter ones padded with zeros.
    EXPECT_EQ(FaceAnalytics::timeText(1.23456), "1.235");
    EXPECT_EQ(FaceAnalytics::timeText(0.5), "0.500");
}

}  // namespace
