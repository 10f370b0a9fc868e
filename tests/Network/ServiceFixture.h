#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/KavoriConstants.h"
#include "Core/KavoriSDK.h"
#include "Network/LMNetworkRequests.h"
#include "VerificationService.h"
#include "foundation/Base64.h"
#include "foundation/RunLoop.h"
#include "platform/net/LoopbackSupport.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace kavori::testing {

// What a network completion received, and how.
struct Outcome {
    int calls = 0;
    bool onMain = true;
    std::optional<foundation::Error> error;
    std::optional<foundation::Dictionary> result;
};

inline NetworkCompletion recordInto(const std::shared_ptr<Outcome>& outcome) {
    return [outcome](std::optional<foundation::Error> error, std::optional<foundation::Dictionary> result) {
        ++outcome->calls;
        outcome->onMain = outcome->onMain && foundation::RunLoop::isMainThread();
        outcome->error = std::move(error);
        outcome->result = std::move(result);
    };
}

// A local verification service that the SDK talks to: the three service base URLs and
// the analytics track URL point at it, and the SDK's session trusts its CA and writes
// bodies into a temporary folder of the test.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.error();
        const std::string base = service.baseURL();
        KavoriConstants::shared().setServiceEndpoints({base, base, base});
        trackURL.emplace("KAVORI_ANALYTICS_TRACK_URL", base + "/track");
        useSession(10, 10);
    }

    void useSession(double requestTimeout, double resourceTimeout) {
        net::URLSessionConfiguration configuration = trustingConfiguration(service, requestTimeout, resourceTimeout);
        configuration.temporaryDirectory = temp.path();
        LMNetworkRequests::session.store(net::URLSession::make(configuration));
    }

    static void initialize() {
        KavoriSDK::initialize("sample-app", "sample-key", KavoriParams::Region::asiaPacific,
                              KavoriParams::Product::product0);
    }

    // Waits for the completion, then a little longer to catch a second one.
    static void await(const std::shared_ptr<Outcome>& outcome) {
        EXPECT_TRUE(runMainUntil([&] { return outcome->calls > 0; })) << "no completion within the bound";
        drainMain();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onMain);
    }

    static void expectError(const Outcome& outcome, std::int64_t code, const std::string& message) {
        ASSERT_TRUE(outcome.error) << "expected error " << code;
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(outcome.error->domain, "KavoriSDK");
        EXPECT_EQ(outcome.error->code, code);
        EXPECT_EQ(outcome.error->localizedDescription(), message);
        EXPECT_EQ(outcome.error->userInfo.size(), 1u);
    }

    // Requests to the three service endpoints (analytics events go to "/track").
    std::size_t photoRequestCount() const {
        return service.requestCount("/v1/photo/liveness") + service.requestCount("/v1/photo/livenessCrops") +
               service.requestCount("/v1/photo/verifyPair");
    }

    // Every analytics event that reached the sink, in arrival order: its name and
    // properties, decoded from the "data" parameter.
    std::vector<std::pair<std::string, foundation::Dictionary>> trackedEvents() const {
        std::vector<std::pair<std::string, foundation::Dictionary>> found;
        for (const auto& request : service.requests("/track")) {
            auto data = request.query.find("data");
            if (data == request.query.end()) continue;
            auto bytes = foundation::base64Decode(data->second);
            if (!bytes) continue;
            auto event = foundation::Value::parseJSON(std::string(bytes->begin(), bytes->end()));
            const foundation::Dictionary* e = event ? event->dictionary() : nullptr;
            if (!e || e->size() != 2) continue;
            const foundation::Value* name = foundation::find(*e, "event");
            const foundation::Value* properties = foundation::find(*e, "properties");
            if (name && name->string() && properties && properties->dictionary()) {
                found.emplace_back(*name->string(), *properties->dictionary());
            }
        }
        return found;
    }

    // The properties of each event `name` that reached the sink, in arrival order.
    std::vector<foundation::Dictionary> trackedEvents(const std::string& name) const {
        std::vector<foundation::Dictionary> found;
        for (auto& [event, properties] : trackedEvents()) {
            if (event == name) found.push_back(std::move(properties));
        }
        return found;
    }

    // How many events of each name have reached the sink.
    using EventCounts = std::map<std::string, std::size_t>;
    EventCounts eventCounts() const {
        EventCounts counts;
        for (const auto& [event, properties] : trackedEvents()) ++counts[event];
        return counts;
    }
    // The events that reached the sink since `before`, by name: waits (bounded) until
    // every event of `expected` has come as often as it says, then a little longer for
    // any that should not.
    EventCounts eventsSince(const EventCounts& before, const EventCounts& expected) const {
        const auto since = [&] {
            EventCounts counts = eventCounts();
            for (auto& [event, count] : counts) {
                const auto earlier = before.find(event);
                if (earlier != before.end()) count -= earlier->second;
            }
            std::erase_if(counts, [](const auto& entry) { return entry.second == 0; });
            return counts;
        };
        waitFor([&] {
            const EventCounts now = since();
            return std::all_of(expected.begin(), expected.end(), [&](const auto& entry) {
                const auto found = now.find(entry.first);
                return found != now.end() && found->second >= entry.second;
            });
        });
        drainMain(std::chrono::milliseconds(150));
        return since();
    }

    bool tempFolderEmpty() const { return std::filesystem::is_empty(temp.path()); }

    verification::VerificationService service;
    TempDir temp;
    std::optional<kavori::testing::ScopedEnvironment> trackURL;
};

// A small byte string that the stand-in takes for a JPEG with a face in it.
inline foundation::Bytes faceJpeg(std::uint8_t fill = 0x11) {
    foundation::Bytes bytes(600, fill);
    bytes[0] = 0xFF;
    bytes[1] = 0xD8;
    return bytes;
}

}  // namespace kavori::testing
