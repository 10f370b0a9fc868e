// Analytics events as the track sink receives them: the "data" parameter decoded back
// to the event, the default properties, the device description and the model table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>

#include "Network/LMMixpanelManager.h"
#include "Network/ServiceFixture.h"
#include "foundation/Base64.h"
#include "foundation/Bundle.h"
#include "foundation/URLEncoding.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"

namespace {

using foundation::Dictionary;
using foundation::Value;
using kavori::LMMixpanelManager;

// Gives each test a main bundle with known contents. An event travels from track over HTTP to the
// service's sink, and the tests read it back there, so they see what was sent and not what was
// passed in.
class LMMixpanelManagerTest : public kavori::testing::ServiceFixture {
protected:
    // The bundle is in place before a test body runs, because the name and versions written here
    // are expected back in the events, such as "77" as the App Build Number.
    void SetUp() override {
        ServiceFixture::SetUp();
        writeHostBundle(R"({"CFBundleName":"Sample Host","CFBundleShortVersionString":"2.1","CFBundleVersion":"77"})");
    }

    // The temporary stream closes at the end of its statement, so the text is on disk before
    // setMain is given the folder. Tests call this again to change the host's facts midway, which
    // replaces the earlier Info.json.
    void writeHostBundle(const std::string& info) {
        std::ofstream(hostBundle.path() / "Info.json") << info;
        foundation::Bundle::setMain(hostBundle.path());
    }

    // The events named `name` that reached the sink, decoded from their "data" parameter.
    std::vector<Dictionary> events(const std::string& name) const { return trackedEvents(name); }

    // Waits until at least one event of this name exists and returns the latest. A timeout records
    // a failure and yields an empty dictionary instead of calling back() on an empty vector. It
    // returns at once if an older event has the name, so a test expecting a second one must wait
    // for the count itself.
    Dictionary awaitEvent(const std::string& name) {
        EXPECT_TRUE(kavori::testing::waitFor([&] { return !events(name).empty(); })) << name << " never arrived";
        auto found = events(name);
        return found.empty() ? Dictionary{} : found.back();
    }

    kavori::testing::TempDir hostBundle;
};

// Four of the caller's eight properties collide with defaults and must lose; the other four must
// arrive with their types kept, including the null.
TEST_F(LMMixpanelManagerTest, DefaultPropertiesReplaceTheCallersAndOthersPass) {
    initialize();
    // Seconds since the epoch, the unit the event's time is compared in; the 30 second tolerance
    // below leaves room for a slow run.
    const double before = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    LMMixpanelManager::track("Face Capture Completed", {{"time", "caller"},
                                                        {"token", "caller"},
                                                        {"App ID", "caller"},
                                                        {"distinct_id", "caller"},
                                                        {"Screen", "face"},
                                                        {"Count", 3},
                                                        {"Flag", true},
                                                        {"Nothing", nullptr}});
    const Dictionary p = awaitEvent("Face Capture Completed");
    EXPECT_EQ(p.at("token"), Value(LMMixpanelManager::projectToken()));
    EXPECT_EQ(p.at("token").string()->size(), 32u);
    EXPECT_EQ(p.at("distinct_id"), Value(LMMixpanelManager::deviceIdentifier()));
    EXPECT_EQ(p.at("App ID"), Value("sample-app"));
    EXPECT_EQ(p.at("App Name"), Value("Sample Host"));
    // The caller passed text under this key, so being a number already shows the replacement, and
    // it must hold before the value is dereferenced.
    ASSERT_TRUE(p.at("time").number());
    EXPECT_NEAR(*p.at("time").number(), before, 30.0);
    EXPECT_EQ(p.at("Screen"), Value("face"));
    EXPECT_EQ(p.at("Count"), Value(3));
    EXPECT_EQ(p.at("Flag"), Value(true));
    EXPECT_TRUE(p.at("Nothing").isNull());
    // Five defaults (token, distinct_id, App ID, App Name, time) plus the caller's Screen, Count,
    // Flag and Nothing make 9; a tenth entry would be an unexpected property.
    EXPECT_EQ(p.size(), 9u);
}

// The property must be present as null, not left out: at() needs the key to exist.
TEST_F(LMMixpanelManagerTest, AppNameIsNullWithoutABundleName) {
    writeHostBundle(R"({"CFBundleVersion":"1"})");
    LMMixpanelManager::track("Probe", {});
    EXPECT_TRUE(awaitEvent("Probe").at("App Name").isNull());
}

TEST_F(LMMixpanelManagerTest, TheQueryCarriesNoRawPlusOrEquals) {
    // Six '>' always hold one aligned "Pj4+" group. Whether a payload ends in "=" padding
    // depends on its length, and the "time" property's text varies in length from event
    // to event, so events with growing padding are sent until one of them shows "=".
    const auto sentEquals = [&] {
        for (const auto& request : service.requests("/track")) {
            if (request.query.at("data").find('=') != std::string::npos) return true;
        }
        return false;
    };
    std::string pad;
    // Base64 pads unless the length is a multiple of 3: 300 bytes end without "=", 301 with "==",
    // 302 with "=". One more pad character per round therefore soon gives a padded payload. The
    // wait inside matters, since sentEquals can only judge events that have arrived, and sent
    // doubles as the expected event count.
    for (std::size_t sent = 1; sent <= 30 && !sentEquals(); ++sent, pad += 'x') {
        LMMixpanelManager::track("Escaping", {{"gt", ">>>>>>"}, {"pad", pad}});
        ASSERT_TRUE(kavori::testing::waitFor([&] { return events("Escaping").size() == sent; }));
    }
    int plus = 0, equals = 0;
    for (const auto& request : service.requests("/track")) {
        // Reads the raw target because the parsed query is already decoded and could not tell an
        // escaped "+" from a bare one. The 5 skips "data=", and the rest of the target is taken as
        // the value, so a parameter added after it would fail the "=" check.
        const std::string raw = request.target.substr(request.target.find("data=") + 5);
        EXPECT_EQ(raw.find('+'), std::string::npos) << raw;
        EXPECT_EQ(raw.find('='), std::string::npos) << raw;
        const std::string base64 = foundation::percentDecode(raw);
        EXPECT_EQ(base64, request.query.at("data"));
        for (char c : base64) {
            plus += c == '+';
            equals += c == '=';
        }
    }
    EXPECT_GT(plus, 0) << "the payloads must exercise '+'";
    EXPECT_GT(equals, 0) << "the payloads must exercise '='";
}

// Raw bytes have no JSON form. The line is captured around the call alone, so it must be printed
// before track returns.
TEST_F(LMMixpanelManagerTest, AnEventJsonCannotHoldIsDroppedWithOneLine) {
    ::testing::internal::CaptureStdout();
    LMMixpanelManager::track("Bytes", {{"raw", foundation::Bytes{1, 2}}});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "could not make data\n");
    // A second, valid event acts as a fence: when it has arrived and the sink's total is 1, the
    // first was dropped and not merely slow.
    LMMixpanelManager::track("After", {});
    awaitEvent("After");
    EXPECT_TRUE(events("Bytes").empty());
    EXPECT_EQ(service.requestCount("/track"), 1u);
}

TEST_F(LMMixpanelManagerTest, WithoutANetworkTrackReturnsAndReportsNothing) {
    // Must stay in scope until the end of the test, as the track URL below points at its port.
    const kavori::testing::RefusingPort refusing;
    trackURL.emplace("KAVORI_ANALYTICS_TRACK_URL", "https://127.0.0.1:" + std::to_string(refusing.port()) + "/track");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    LMMixpanelManager::track("Offline", {});
    // A failed connection is noticed after track returns, so the capture stays open for 200 ms to
    // catch a late message.
    kavori::testing::drainMain(std::chrono::milliseconds(200));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The device and screen facts are set before initialize, which sends the event describing them.
TEST_F(LMMixpanelManagerTest, InitializeSendsSdkInitializedWithTheDeviceDescription) {
    uikit::UIDevice& device = uikit::UIDevice::current();
    device.setName("Test Phone");
    device.setSystemVersion("12.4");
    device.setMachineIdentifier("iPhone10,3");
    uikit::UIScreen::main().setBounds({0, 0, 414, 896});
    initialize();
    Dictionary p = awaitEvent("SDK Initialized");
    EXPECT_EQ(p.at("Vendor Identifier"), Value(*device.identifierForVendor()));
    EXPECT_EQ(p.at("Device Name"), Value("Test Phone"));
    EXPECT_EQ(p.at("OS Version"), Value("12.4"));
    EXPECT_EQ(p.at("App Version"), Value("2.1"));
    EXPECT_EQ(p.at("App Build Number"), Value("77"));
    EXPECT_EQ(p.at("Framework Version"), Value("1.0"));
    EXPECT_EQ(p.at("Device Model"), Value("iPhone X"));
    EXPECT_EQ(p.at("Screen Width"), Value(414.0));
    EXPECT_EQ(p.at("Screen Height"), Value(896.0));
    EXPECT_EQ(p.at("App ID"), Value("sample-app"));
    // The five default properties plus the nine device facts checked above, App ID being one of
    // the defaults.
    EXPECT_EQ(p.size(), 14u);

    // Missing facts are nulls, never failures; a second initialize sends the event again.
    device.setIdentifierForVendor(std::nullopt);
    device.setMachineIdentifier(std::nullopt);
    writeHostBundle("{}");
    initialize();
    // awaitEvent would return at once with the first event, so this waits for two before taking
    // the last.
    ASSERT_TRUE(kavori::testing::waitFor([&] { return events("SDK Initialized").size() == 2; }));
    p = events("SDK Initialized").back();
    EXPECT_TRUE(p.at("Vendor Identifier").isNull());
    EXPECT_TRUE(p.at("App Version").isNull());
    EXPECT_TRUE(p.at("App Build Number").isNull());
    EXPECT_TRUE(p.at("App Name").isNull());
    // With the override cleared the identifier depends on the machine running the test, so the
    // expected name is computed instead of written out.
    EXPECT_EQ(p.at("Device Model"), Value(LMMixpanelManager::deviceModelName(device.machineIdentifier())));
}

// The set drops repeats while count does not, so both reaching 73 proves the identifiers unique.
// Each one is also looked up, which ties the table to deviceModelName.
TEST(DeviceModelTest, TheTableHas73IdentifiersUnder39Names) {
    std::set<std::string> identifiers;
    std::size_t count = 0;
    for (const auto& [name, ids] : LMMixpanelManager::deviceModelTable()) {
        for (const auto& id : ids) {
            identifiers.insert(id);
            ++count;
            EXPECT_EQ(LMMixpanelManager::deviceModelName(id), name) << id;
        }
    }
    EXPECT_EQ(LMMixpanelManager::deviceModelTable().size(), 39u);
    EXPECT_EQ(count, 73u);
    EXPECT_EQ(identifiers.size(), 73u) << "no identifier under two names";
}

// The lookup is exact: an unknown "iPhone12,1", a lower-case "iphone10,3" and an empty text come
// back unchanged instead of failing.
TEST(DeviceModelTest, NamesByExactIdentifier) {
    const std::pair<const char*, const char*> rows[] = {
        {"iPhone10,3", "iPhone X"},       {"iPhone10,6", "iPhone X"},   {"x86_64", "Simulator"},
        {"i386", "Simulator"},            {"iPad6,11", "iPad 5"},       {"iPad7,2", "iPad Pro 12.9 Inch 2. Generation"},
        {"AudioAccessory1,1", "HomePod"}, {"iPhone12,1", "iPhone12,1"}, {"iphone10,3", "iphone10,3"},
        {"", ""},
    };
    for (const auto& [id, name] : rows) EXPECT_EQ(LMMixpanelManager::deviceModelName(id), name) << id;
}

TEST(DeviceModelTest, ThisMachineReportsItsUnameName) {
    // On this machine the identifier is the real uname machine: "x86_64" is "Simulator".
    uikit::UIDevice::current().setMachineIdentifier(std::nullopt);
    const std::string machine = uikit::UIDevice::current().machineIdentifier();
    // Other architectures have no fixed expectation here, so for them only a non-empty name is
    // required.
    if (machine == "x86_64") {
        EXPECT_EQ(LMMixpanelManager::deviceModelName(machine), "Simulator");
    }
    EXPECT_FALSE(machine.empty());
}

}  // namespace
