// Reply mapping without a network: the decoded reply and its HTTP status to a result or
// an SDK error, URL errors to SDK errors, and the success checks of each service call.
#include <gtest/gtest.h>

#include "Network/LMNetworkHelper.h"
#include "Network/LMNetworkRequests.h"
#include "Core/GlobalMethods.h"
#include "Network/ServiceFixture.h"

namespace {

using foundation::Dictionary;
using foundation::Value;
using kavori::LMNetworkHelper;
using kavori::LMNetworkRequests;
using kavori::testing::Outcome;
using kavori::testing::recordInto;

// Feeds hand-made replies, URL errors and result dictionaries straight into the mapping functions,
// with no session or service behind them. LMNetworkRequests turns a status and decoded JSON, or a
// URL error, into one completion; the LMNetworkHelper checks take such an error and result pair
// and decide whether the key their call needs is there. The completions run inside the call, so
// each test reads its Outcome directly afterwards without waiting.
constexpr const char* kDefault104 = "Server returned with non 200 error";
// Replaces the service's own wording in handleResponse and in the liveness check, whereas the
// face-match check passes the service's text on.
constexpr const char* kDefault202 = "Face could not be detected in the image by the server";
// Used for a 401 whose "error" is missing or is not a string; a text from the service, such as
// "Bad key", takes its place.
constexpr const char* kDefault103 =
    "Request cannot be authenticated/authorized. Are you sure you have initialized the SDK with proper values";
// Matched exactly, including case: the same sentence with a small "f" gives 104 instead of 202.
constexpr const char* kNoFaces = "Face not detected in one or more images";

// One row type serves success and failure, with the code deciding how the last column is read.
// Expected results are compared as parsed values, so spacing in the JSON does not matter.
struct ResponseRow {
    const char* name;
    std::optional<long> status;  // none: no HTTP response
    const char* reply;           // JSON
    std::int64_t code;           // 0: success
    const char* messageOrResult;  // the error text, or the expected result as JSON
};

// Returns a copy of the outcome, which is complete because handleResponse has already called the
// completion. The reply is dereferenced without a check, so each row needs valid JSON; the text
// "null" qualifies, as it parses to a null value rather than to no value.
Outcome mapReply(const ResponseRow& row) {
    std::optional<net::HTTPURLResponse> response;
    // Without a status the response stays empty, which must give 104 even though the reply carries
    // an error text.
    if (row.status) response.emplace(*row.status, net::HTTPURLResponse::HeaderFields{});
    auto outcome = std::make_shared<Outcome>();
    LMNetworkRequests::handleResponse(response, *Value::parseJSON(row.reply), recordInto(outcome));
    return *outcome;
}

// Covers the order of the decisions: shape first, then status, then content. A bare 7 with status
// 401 therefore gives 2 and not 103, and an error text in a 500 reply is dropped for the default
// one.
TEST(HandleResponseTest, EveryRowOfTheReplyTable) {
    // For status 200 a "result" object is unwrapped and the outer requestId is put into it,
    // replacing an inner one: "r1" wins over "inner". An array made up of objects yields its first
    // element, without the requestId. Anything else, such as an empty or mixed array, a string or
    // a missing "result", returns the whole reply unchanged.
    const ResponseRow rows[] = {
        {"array", 200, R"([{"a":1}])", 2, "Exception while creating result JSON"},
        {"bare string", 200, R"("ok")", 2, "Exception while creating result JSON"},
        {"bare number", 401, "7", 2, "Exception while creating result JSON"},
        {"null", 200, "null", 2, "Exception while creating result JSON"},
        {"no HTTP response", std::nullopt, R"({"error":"x"})", 104, kDefault104},
        {"401 with text", 401, R"({"error":"Bad key"})", 103, "Bad key"},
        {"401 without text", 401, R"({})", 103, kDefault103},
        {"401 with a non-string error", 401, R"({"error":5})", 103, kDefault103},
        {"400 no faces", 400, R"({"error":"Face not detected in one or more images"})", 202, kDefault202},
        {"400 no faces, other case", 400, R"({"error":"face not detected in one or more images"})", 104,
         "face not detected in one or more images"},
        {"400 other text", 400, R"({"error":"Bad image"})", 104, "Bad image"},
        {"400 empty text", 400, R"({"error":""})", 104, kDefault104},
        {"400 no text", 400, R"({})", 104, kDefault104},
        {"201", 201, R"({"result":{"a":1}})", 104, kDefault104},
        {"302", 302, R"({})", 104, kDefault104},
        {"500 with text", 500, R"({"error":"Database down"})", 104, kDefault104},
        {"result object and requestId", 200, R"({"requestId":"r1","result":{"live":"yes","requestId":"inner"}})", 0,
         R"({"live":"yes","requestId":"r1"})"},
        {"requestId of any kind", 200, R"({"requestId":42,"result":{"live":"yes"}})", 0, R"({"live":"yes","requestId":42})"},
        {"result object alone", 200, R"({"result":{"live":"yes"}})", 0, R"({"live":"yes"})"},
        {"result array of two", 200, R"({"requestId":"r1","result":[{"n":1},{"n":2}]})", 0, R"({"n":1})"},
        {"result empty array", 200, R"({"requestId":"r1","result":[]})", 0, R"({"requestId":"r1","result":[]})"},
        {"result array of numbers", 200, R"({"result":[1,2]})", 0, R"({"result":[1,2]})"},
        {"result array of an object and others", 200, R"({"result":[{"n":1},2,"x"]})", 0, R"({"result":[{"n":1},2,"x"]})"},
        {"result string", 200, R"({"result":"x"})", 0, R"({"result":"x"})"},
        {"result number", 200, R"({"result":3})", 0, R"({"result":3})"},
        {"no result", 200, R"({"match":"yes"})", 0, R"({"match":"yes"})"},
    };
    for (const ResponseRow& row : rows) {
        // Adds the row's name to failures inside the loop, which would otherwise all point at the
        // same lines.
        SCOPED_TRACE(row.name);
        const Outcome outcome = mapReply(row);
        EXPECT_EQ(outcome.calls, 1);
        if (row.code == 0) {
            EXPECT_FALSE(outcome.error);
            // Guards the dereference below. A failed assertion leaves the whole test, so later
            // rows do not run.
            ASSERT_TRUE(outcome.result);
            EXPECT_EQ(Value(*outcome.result), *Value::parseJSON(row.messageOrResult));
        } else {
            ASSERT_TRUE(outcome.error);
            // Error and result exclude each other, so a failure must not hand over a partial
            // result as well.
            EXPECT_FALSE(outcome.result);
            EXPECT_EQ(outcome.error->code, row.code);
            EXPECT_EQ(outcome.error->localizedDescription(), row.messageOrResult);
        }
    }
}

// Three codes count as network trouble and give 102, with -1005 having its own text. The others
// give 104 and carry the code at the end of the message, so -1202 ends in "NSURLErrorCode: -1202".
TEST(HandleErrorTest, UrlErrorCodesMapTo102Or104) {
    const struct {
        std::int64_t urlCode;
        std::int64_t code;
        const char* message;
    } rows[] = {
        {-1001, 102, "Network Error. Internet is either non-existent or very patchy"},
        {-1009, 102, "Network Error. Internet is either non-existent or very patchy"},
        {-1005, 102, "Network Error. Connection lost while processing."},
        {-1004, 104, "Unexpected error at server while processing request. NSURLErrorCode: -1004"},
        {-1003, 104, "Unexpected error at server while processing request. NSURLErrorCode: -1003"},
        {-1202, 104, "Unexpected error at server while processing request. NSURLErrorCode: -1202"},
        {-1, 104, "Unexpected error at server while processing request. NSURLErrorCode: -1"},
    };
    for (const auto& row : rows) {
        auto outcome = std::make_shared<Outcome>();
        // The error has an empty userInfo, so the text can come only from the code.
        LMNetworkRequests::handleError(foundation::Error{foundation::kURLErrorDomain, row.urlCode, {}}, recordInto(outcome));
        ASSERT_EQ(outcome->calls, 1);
        ASSERT_TRUE(outcome->error);
        EXPECT_FALSE(outcome->result);
        EXPECT_EQ(outcome->error->code, row.code) << row.urlCode;
        EXPECT_EQ(outcome->error->localizedDescription(), row.message);
    }
}

struct CheckRow {
    const char* name;
    // Chooses the check to call: face match when true, liveness when false.
    bool faceMatch;
    // Only its presence is used: the loop then builds a network error with a fixed text, and the
    // code column holds the expected number.
    std::optional<std::int64_t> passedError;  // an error handed in
    // No dictionary at all is a case of its own and gives 2, while a dictionary lacking the needed
    // key gives 104 or 202.
    const char* result;                       // JSON object, or nullptr for none
    std::int64_t code;                        // 0: success
    const char* message;
};

TEST(ReplyCheckTest, SuccessKeysAndServiceErrorTexts) {
    const CheckRow rows[] = {
        {"liveness: error passes through", false, 102, nullptr, 102, "Network Error. Connection lost while processing."},
        {"liveness: nothing at all", false, std::nullopt, nullptr, 2, "Unknow error has occured"},
        {"liveness: string score", false, std::nullopt, R"({"liveness-score":"0.9","requestId":"r"})", 0, nullptr},
        {"liveness: numeric score", false, std::nullopt, R"({"liveness-score":0.9})", 104, kDefault104},
        {"liveness: no face", false, std::nullopt, R"({"error":"No face detected"})", 202, kDefault202},
        {"liveness: other error", false, std::nullopt, R"({"error":"Too dark"})", 104, "Too dark"},
        {"liveness: empty error", false, std::nullopt, R"({"error":""})", 104, kDefault104},
        {"liveness: face-match text", false, std::nullopt, R"({"error":"Face not detected in one or more images"})", 104,
         kNoFaces},
        {"match: nothing at all", true, std::nullopt, nullptr, 2, "Unknow error has occured"},
        {"match: string match", true, std::nullopt, R"({"match":"no"})", 0, nullptr},
        {"match: numeric match", true, std::nullopt, R"({"match":1})", 104, kDefault104},
        {"match: no faces", true, std::nullopt, R"({"error":"Face not detected in one or more images"})", 202, kNoFaces},
        {"match: liveness text", true, std::nullopt, R"({"error":"No face detected"})", 104, "No face detected"},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<foundation::Error> error;
        if (row.passedError) {
            error = kavori::GlobalMethods::shared().getNSError("Network Error. Connection lost while processing.",
                                                               kavori::KavoriParams::Error::networkError);
        }
        std::optional<Dictionary> result;
        // The dictionary is copied out before the parsed temporary ends with the statement. The
        // row must hold a JSON object, since the pointer from dictionary() is dereferenced
        // unchecked.
        if (row.result) result = *Value::parseJSON(row.result)->dictionary();
        auto outcome = std::make_shared<Outcome>();
        if (row.faceMatch) {
            LMNetworkHelper::checkFaceMatchResponse(error, result, recordInto(outcome));
        } else {
            LMNetworkHelper::checkLivenessResponse(error, result, recordInto(outcome));
        }
        ASSERT_EQ(outcome->calls, 1);
        if (row.code == 0) {
            EXPECT_FALSE(outcome->error);
            // Compares the whole dictionary, so extra keys such as "requestId" must survive the
            // check.
            EXPECT_EQ(outcome->result, result) << "the dictionary passes unchanged";
        } else {
            ASSERT_TRUE(outcome->error);
            EXPECT_FALSE(outcome->result);
            EXPECT_EQ(outcome->error->code, row.code);
            EXPECT_EQ(outcome->error->localizedDescription(), row.message);
        }
    }
}

// Covers the text form of each kind of value. A string comes out without JSON quotes, a double
// keeps its fraction so that 2.0 stays "2.0" and not "2", and a boolean becomes a word rather than
// 1.
TEST(TextDescriptionTest, ValuesBecomeTheirText) {
    EXPECT_EQ(LMNetworkRequests::textDescription(Value("as is")), "as is");
    EXPECT_EQ(LMNetworkRequests::textDescription(Value(42)), "42");
    EXPECT_EQ(LMNetworkRequests::textDescription(Value(-7)), "-7");
    EXPECT_EQ(LMNetworkRequests::textDescription(Value(0.5)), "0.5");
    EXPECT_EQ(LMNetworkRequests::textDescription(Value(2.0)), "2.0");
    EXPECT_EQ(LMNetworkRequests::textDescription(Value(true)), "true");
}

}  // namespace
