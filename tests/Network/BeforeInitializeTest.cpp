// The state before KavoriSDK::initialize can only be seen in a process that has not
// called it yet: these tests come first in this binary (ctest runs each test alone).
#include <gtest/gtest.h>

#include "Network/LMMixpanelManager.h"
#include "Network/LMNetworkHelper.h"
#include "Network/ServiceFixture.h"
#include "foundation/Base64.h"

namespace {

using kavori::testing::Outcome;
using kavori::testing::recordInto;

// Adds no setup to the shared fixture and never calls initialize(). Both tests open with a fatal
// assertion, so a process that is already initialised stops there instead of failing further down
// with error codes that no longer fit.
class BeforeInitializeTest : public kavori::testing::ServiceFixture {};

// Makes four calls with otherwise usable arguments, so error 6 can only come from the initialised
// check.
TEST_F(BeforeInitializeTest, EveryServiceCallReportsError6AtOnceAndSendsNothing) {
    ASSERT_FALSE(kavori::KavoriSDK::isInitialized()) << "run this test before any initialize()";
    auto& helper = kavori::LMNetworkHelper::shared();
    // Holds the full image and the three numbered ones, so a missing image, which is error 2,
    // cannot be what stops a liveness call.
    const foundation::Dictionary images{{"fullImageData", kavori::testing::faceJpeg()},
                                        {"imageData1", kavori::testing::faceJpeg()},
                                        {"imageData2", kavori::testing::faceJpeg()},
                                        {"imageData3", kavori::testing::faceJpeg()}};
    const auto url = kavori::KavoriConstants::shared().getLivenessURL(false);

    // The vector starts with four null pointers, which must be filled before recordInto receives
    // them. One record per call keeps a completion that fires twice from hiding behind one that
    // never fires.
    std::vector<std::shared_ptr<Outcome>> outcomes(4);
    for (auto& o : outcomes) o = std::make_shared<Outcome>();
    helper.makeLivenessCall(url, images, "client", std::nullopt, std::nullopt, false, recordInto(outcomes[0]));
    helper.makeLivenessCropsCall(url, images, "client", std::nullopt, std::nullopt, false, recordInto(outcomes[1]));
    helper.makeFaceMatchCall(kavori::testing::faceJpeg(), kavori::testing::faceJpeg(), recordInto(outcomes[2]));
    // The images form encodes on a worker queue, but only after the initialised check.
    const auto image = graphics::UIImage::make(cv::Mat(8, 8, CV_8UC4, cv::Scalar(1, 2, 3, 255)));
    helper.makeFaceMatchCall(image, image, recordInto(outcomes[3]));

    // Nothing waits before this loop: a completion merely queued for the main thread would still
    // show 0 calls here.
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome->calls, 1) << "reported before the call returned";
        EXPECT_TRUE(outcome->onMain);
        expectError(*outcome, 6, "SDK not initialized properly. Did you call KavoriSDK.initialize()?");
    }
    // Gives a late second completion or a stray request 200 ms to show itself before the counts
    // are read again.
    kavori::testing::drainMain(std::chrono::milliseconds(200));
    for (const auto& outcome : outcomes) EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(service.requestCount(), 0u);
}

// Calls the request layer directly, past the helper's initialised check, so this upload does reach
// the service and the error is made from its reply.
TEST_F(BeforeInitializeTest, UploadsCarryEmptyCredentialsAndAnalyticsAnEmptyAppId) {
    ASSERT_FALSE(kavori::KavoriSDK::isInitialized()) << "run this test before any initialize()";
    auto outcome = std::make_shared<Outcome>();
    kavori::LMNetworkRequests::upload(service.baseURL() + "/v1/photo/liveness", {{"image", kavori::testing::faceJpeg()}},
                                      {}, std::nullopt, recordInto(outcome));
    await(outcome);
    // The stand-in answers empty credentials as the service does.
    expectError(*outcome, 103, "Invalid appId or appKey");

    // track takes no completion, so arrival can only be seen by polling the sink; once the count
    // is 1, taking element 0 below is valid.
    kavori::LMMixpanelManager::track("Probe", {});
    ASSERT_TRUE(kavori::testing::waitFor([&] { return service.requestCount("/track") == 1; }));
    const auto data = foundation::base64Decode(service.requests("/track")[0].query.at("data"));
    ASSERT_TRUE(data);
    const auto event = foundation::Value::parseJSON(std::string(data->begin(), data->end()));
    ASSERT_TRUE(event && event->dictionary());
    const auto& properties = *event->dictionary()->at("properties").dictionary();
    EXPECT_EQ(properties.at("App ID"), foundation::Value(""));
}

}  // namespace
