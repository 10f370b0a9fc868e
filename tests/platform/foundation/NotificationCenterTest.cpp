/*
 * Registers callbacks under names, posts to those names and checks who was called, in what order
 * and with what user info.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/NotificationCenter.h"

using namespace foundation;

namespace {

TEST(NotificationCenterTest, DeliversToObserversOfTheNameInOrderWithUserInfo) {
    NotificationCenter center;
    std::vector<std::string> seen;
    auto a = center.addObserver("didBecomeActive", [&](const Notification& n) {
        seen.push_back("a:" + *n.userInfo.at("k").string());
    });
    auto b = center.addObserver("didBecomeActive", [&](const Notification&) { seen.push_back("b"); });
    auto other = center.addObserver("willTerminate", [&](const Notification&) { seen.push_back("other"); });
    center.post("didBecomeActive", {{"k", Value("v")}});
    EXPECT_EQ(seen, (std::vector<std::string>{"a:v", "b"}));
    (void)a;
    (void)b;
    (void)other;
}

TEST(NotificationCenterTest, RemovedObserverHearsNothingEvenMidPost) {
    NotificationCenter center;
    int heard = 0;
    ObserverToken second;
    // The token is captured by reference and still blank here; the next line fills it before the
    // post, so this callback removes the observer due after it.
    center.addObserver("n", [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver("n", [&](const Notification&) { ++heard; });
    center.post("n");
    EXPECT_EQ(heard, 0);
    // The first observer remains although its returned token was dropped, so letting go of a token
    // does not unregister.
    EXPECT_EQ(center.observerCount("n"), 1u);
}

}  // namespace
