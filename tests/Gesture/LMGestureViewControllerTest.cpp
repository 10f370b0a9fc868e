// The gesture screen's states and timers, driven through what its camera view reports.
// The camera is stopped once the screen is shown, so that only the reports these tests
// make reach the screen, at the moments they choose; the scripted camera's own reports
// are exercised in LMFrCameraGestureTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "Gesture/GestureScreenFixture.h"
#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "uikit/FeedbackEngine.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageNamed.h"
#include "uikit/ViewRenderer.h"

namespace {

using foundation::RandomSource;
using kavori::GestureTypes;
using kavori::LMGestureViewController;
using FailureType = LMGestureViewController::FailureType;

// Compares by pixels, since the screen may hold another image object for the same picture. The
// sizes are compared first because cv::norm needs equal ones; a largest difference of 0 means that
// every channel of every pixel agrees. A missing image on either side counts as different.
bool samePicture(const graphics::UIImageRef& shown, const std::string& name) {
    auto expected = uikit::UIImageNamed(name, *kavori::KavoriSDK::frameworkBundle());
    if (!shown || !expected || shown->bitmap().size() != expected->bitmap().size()) return false;
    return cv::norm(shown->bitmap(), expected->bitmap(), cv::NORM_INF) == 0;
}

class GestureScreenTest : public kavori::testing::GestureScreenFixture {
public:
    // Appearing starts the camera, so the stop has to follow the fixture's show().
    void show() {
        kavori::testing::GestureScreenFixture::show();
        camera()->stopCamera();
    }
    std::shared_ptr<uikit::UIImageView> avatar() const { return screen->avatar.lock(); }
    bool avatarShows(const std::string& name) const { return samePicture(avatar()->displayedImage(), name); }
    // The track has one picture for each number of gestures done, from gestureTrack0 on.
    bool trackShows(int done) const {
        return samePicture(screen->gestureTrack.lock()->image(), "gestureTrack" + std::to_string(done));
    }
    // The timer is held weakly by the ring, so a released timer and an invalidated one both count
    // as not running.
    bool countdownRunning() const {
        auto timer = ring()->timer.lock();
        return timer && timer->isValid();
    }
    // The colours of the ripples playing over the ring.
    std::vector<graphics::UIColor> rippleColors() const {
        // Goes through the subviews from back to front and skips what is not a ripple. A ripple
        // without a background is listed as clear, so it still counts.
        std::vector<graphics::UIColor> colors;
        for (const auto& view : ring()->subviews()) {
            if (view->className() != "RippleView") continue;
            colors.push_back(view->backgroundColor().value_or(graphics::UIColor::clear()));
        }
        return colors;
    }
    // Detection is on: the screen listens and the camera judges angles.
    bool listening() const { return !screen->pauseDetection && camera()->livenessInProgress; }

    void writePNG(const std::string& name) {
        const auto out = std::filesystem::path(KAVORI_TEST_OUTPUT_DIR) / (name + ".png");
        EXPECT_TRUE(uikit::ViewRenderer::writePNG(*window, out, 2)) << out;
    }
};

TEST_F(GestureScreenTest, TheSceneConnectsEveryOutletAndTheCloseAction) {
    show();
    EXPECT_TRUE(screen->activityBackground.lock());
    EXPECT_TRUE(screen->activityView.lock());
    EXPECT_TRUE(screen->avatar.lock());
    EXPECT_TRUE(screen->helperTitle.lock());
    EXPECT_TRUE(screen->gestureTrack.lock());
    EXPECT_TRUE(screen->countDownView.lock());
    EXPECT_TRUE(screen->lmfrCamera.lock());
    EXPECT_TRUE(screen->processingLabel.lock());
    auto close = std::dynamic_pointer_cast<uikit::UIButton>(screen->view()->viewWithIdentifier("close"));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->actionsForEvent(uikit::UIControlEvent::touchUpInside), std::vector<std::string>{"closeTapped:"});
    EXPECT_TRUE(screen->prefersStatusBarHidden());
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), uikit::UIInterfaceOrientationMask::portrait);

    // The camera is a circle, and faces are looked for in its visible preview.
    auto cam = camera();
    // Half the width as corner radius turns the square view into a circle.
    EXPECT_EQ(cam->layer()->cornerRadius, cam->frame().size.width / 2);
    // The inset of 40 equals the offsets of the preview, so a face counts only where the user can
    // see it.
    EXPECT_EQ(cam->areaOfInterest, cam->bounds().insetBy(40, 40));
    EXPECT_TRUE(cam->clipsToBounds());
    EXPECT_EQ(screen->activityView.lock()->layer()->cornerRadius, 5.0);
}

TEST_F(GestureScreenTest, AppearingWaitsASecondThenListensForAFace) {
    show();
    EXPECT_EQ(helperText(), "Place your face within the circle");
    EXPECT_TRUE(avatarShows("lookStraight"));
    EXPECT_TRUE(trackShows(0));
    EXPECT_EQ(ring()->lineColor, screen->failureRed);
    EXPECT_EQ(ring()->trailLineColor, screen->trailGrey);
    EXPECT_TRUE(screen->activityView.lock()->isHidden());
    EXPECT_TRUE(screen->activityBackground.lock()->isHidden());
    EXPECT_EQ(camera()->gestureVC.lock(), screen);
    EXPECT_TRUE(screen->pauseDetection);
    EXPECT_FALSE(camera()->livenessInProgress);

    // The two steps bracket the wait: nothing at 0.999 s, listening at exactly 1 s.
    advance(0.999);
    EXPECT_FALSE(listening());
    advance(0.001);
    EXPECT_TRUE(listening());
    EXPECT_FALSE(screen->hasProcessStarted);
}

TEST_F(GestureScreenTest, TheIdleTimerIsDisabledWhileShownAndRestoredOnDisappearing) {
    // Both starting values are tried because a screen that simply switched the timer back on would
    // pass with one of them.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before ? "idle timer disabled before" : "idle timer enabled before");
        makeScreen();
        // The flag belongs to the application and has to be set before show(), as the screen
        // remembers the value it finds on appearing.
        uikit::UIApplication::shared().setIdleTimerDisabled(before);
        show();
        EXPECT_TRUE(uikit::UIApplication::shared().isIdleTimerDisabled());
        EXPECT_EQ(screen->isIdleTimerDisable, before);
        screen->present(std::make_shared<uikit::UIViewController>(), false);
        EXPECT_EQ(uikit::UIApplication::shared().isIdleTimerDisabled(), before);
        window.reset();
    }
}

TEST_F(GestureScreenTest, AFaceAsksTheFirstGestureAtOnceAndFurtherFacesChangeNothing) {
    // A drawn 2 means tilt left, which fixes the text and the pictures expected below.
    RandomSource::shared().script({2});
    show();
    reachFirstGesture();
    EXPECT_TRUE(screen->hasProcessStarted);
    EXPECT_EQ(screen->gestureAsked, GestureTypes::tiltLeft);
    EXPECT_EQ(camera()->gestureAsked, GestureTypes::tiltLeft);
    EXPECT_EQ(camera()->previousGesture, std::nullopt);
    EXPECT_EQ(helperText(), "Tilt Left");
    EXPECT_TRUE(avatar()->isAnimating());
    ASSERT_EQ(avatar()->animationImages().size(), 2u);
    EXPECT_TRUE(samePicture(avatar()->animationImages()[0], "tiltLeft-1"));
    EXPECT_TRUE(samePicture(avatar()->animationImages()[1], "tiltLeft-2"));
    EXPECT_EQ(avatar()->animationDuration(), 1.0);
    EXPECT_TRUE(listening());
    EXPECT_EQ(ring()->currentCounterValue(), 10);
    EXPECT_TRUE(countdownRunning());
    EXPECT_EQ(ring()->lineColor, screen->jadeGreen);

    advance(2.0);
    faceReported(true);
    // Two of the ten seconds are gone. Asking again would have put the counter back to 10.
    EXPECT_EQ(ring()->currentCounterValue(), 8) << "a further face does not ask again";
    EXPECT_EQ(screen->gestureAsked, GestureTypes::tiltLeft);
}

struct FailureRow {
    const char* name;
    double into;  // seconds into the countdown
    std::function<void(GestureScreenTest&)> fail;
    // Seconds from the failure until its message; 0 means it is there as soon as the failure is
    // reported.
    double shownAfter;
    const char* message;
    const char* picture;
};

TEST_F(GestureScreenTest, AFailureInTheFirstSecondIsShownASecondLaterAndLaterOnesAtOnce) {
    // The gesture is captured by value, because the returned function runs long after this call
    // has ended.
    const auto performs = [](GestureTypes gesture) {
        return [gesture](GestureScreenTest& t) { t.perform(gesture); };
    };
    const auto severalFaces = [](GestureScreenTest& t) { t.camera()->showMultipleFacesErrorIfNeeded(); };
    const char* const wrong = "Incorrect Action Performed";
    const FailureRow rows[] = {
        {"a wrong gesture 0.5 s in", 0.5, performs(GestureTypes::lookRight), 1.0, wrong, "sadGuy"},
        {"a wrong gesture 1.5 s in", 1.5, performs(GestureTypes::tiltRight), 0.0, wrong, "sadGuy"},
        {"angles of no gesture, 2 s in", 2.0, performs(GestureTypes::none), 0.0, wrong, "sadGuy"},
        {"several faces 0.5 s in", 0.5, severalFaces, 1.0, "Multiple Faces Detected", "multipleFaces"},
        {"several faces 1.5 s in", 1.5, severalFaces, 0.0, "Multiple Faces Detected", "multipleFaces"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        // With look left asked and no gesture before it, look right, tilt right and none are all
        // wrong.
        RandomSource::shared().script({0});  // look left
        show();
        reachFirstGesture();
        advance(row.into);
        uikit::FeedbackEngine::shared().clear();
        row.fail(*this);
        // Detection stops at once even when the message is deferred, so no second report can come
        // in between.
        EXPECT_TRUE(screen->pauseDetection);
        EXPECT_FALSE(camera()->livenessInProgress);
        if (row.shownAfter > 0) {
            // For a failure 0.5 s in, the message is due 1.5 s into the countdown. Until a
            // millisecond before, the instruction stays and no feedback is given.
            advance(row.shownAfter - 0.001);
            EXPECT_EQ(helperText(), "Look Left");
            EXPECT_TRUE(uikit::FeedbackEngine::shared().events().empty());
            EXPECT_TRUE(countdownRunning()) << "the ring keeps counting meanwhile";
            advance(0.001);
        }
        EXPECT_EQ(helperText(), row.message);
        EXPECT_TRUE(avatarShows(row.picture));
        EXPECT_FALSE(uikit::FeedbackEngine::shared().events().empty()) << "error feedback";
        EXPECT_FALSE(countdownRunning());
        EXPECT_EQ(ring()->lineColor, screen->failureRed);

        // The message stays 3 s, then a new attempt waits 1 s for a face.
        advance(2.999);
        EXPECT_EQ(helperText(), row.message);
        advance(0.001);
        EXPECT_EQ(helperText(), "Place your face within the circle");
        EXPECT_FALSE(screen->hasProcessStarted);
        advance(1.0);
        EXPECT_TRUE(listening());
        window.reset();
    }
}

// The host's main bundle, with its own localisation table, for as long as it lives.
struct HostTexts {
    // The old path is read while the members are initialised, before the body changes the main
    // bundle. The table is written before the bundle is set, so it is there at the first lookup.
    explicit HostTexts(const std::string& strings) : previous(foundation::Bundle::main()->bundlePath()) {
        std::ofstream(folder.path() / "Localizable.strings") << strings;
        foundation::Bundle::setMain(folder.path());
    }
    // Runs before the members are destroyed, so the main bundle points back to its old folder
    // before the temporary one is removed.
    ~HostTexts() { foundation::Bundle::setMain(previous); }
    kavori::testing::TempDir folder;
    std::filesystem::path previous;
};

TEST_F(GestureScreenTest, TheHostsTableReplacesEveryText) {
    // Installed before show(), which already puts the first text on the screen.
    HostTexts texts(R"("placeFaceInCircle" = "Visage dans le cercle"; "lookLeftText" = "Regardez à gauche";
                       "lookRightText" = "Regardez à droite"; "tiltLeftText" = "Penchez à gauche";
                       "tiltRightText" = "Penchez à droite"; "timeRanOutText" = "Temps écoulé";
                       "incorrectActionText" = "Geste incorrect"; "multipleFacesText" = "Plusieurs visages";
                       "activityText" = "Vérification";)");
    show();
    EXPECT_EQ(helperText(), "Visage dans le cercle");
    // Looking straight has no text of its own and shares the one that asks for the face in the
    // circle.
    const std::pair<GestureTypes, const char*> instructions[] = {
        {GestureTypes::lookLeft, "Regardez à gauche"}, {GestureTypes::lookRight, "Regardez à droite"},
        {GestureTypes::tiltLeft, "Penchez à gauche"},  {GestureTypes::tiltRight, "Penchez à droite"},
        {GestureTypes::lookStraight, "Visage dans le cercle"}};
    for (const auto& [gesture, text] : instructions) {
        screen->showInstruction(gesture);
        EXPECT_EQ(helperText(), text);
    }
    const std::pair<FailureType, const char*> failures[] = {{FailureType::timeRanOut, "Temps écoulé"},
                                                            {FailureType::wrongGesture, "Geste incorrect"},
                                                            {FailureType::multipleFacesDetected, "Plusieurs visages"}};
    for (const auto& [failure, text] : failures) {
        screen->showFailureMessage(failure);
        EXPECT_EQ(helperText(), text);
    }
    screen->showActivity(true);
    EXPECT_EQ(screen->processingLabel.lock()->text(), "Vérification");
}

TEST_F(GestureScreenTest, TimeRunningOutIsShownAtOnce) {
    show();
    reachFirstGesture();
    advance(10.0);
    // After 10 s the ring has made 1000 ticks of 0.01 s and still needs one more, so the time is
    // not yet up.
    EXPECT_NE(helperText(), "Time Ran Out");
    advance(0.02);  // the ring ends on its 1001st tick
    EXPECT_EQ(helperText(), "Time Ran Out");
    EXPECT_TRUE(avatarShows("sadGuy"));
    EXPECT_FALSE(listening());
    advance(4.0);
    EXPECT_EQ(helperText(), "Place your face within the circle");
}

TEST_F(GestureScreenTest, SeveralFacesFailUnlessDetectionIsPaused) {
    show();
    advance(0.5);
    // Reported half a second into the wait, so it is dropped. A failure here would have kept the
    // screen from listening at the full second.
    camera()->showMultipleFacesErrorIfNeeded();  // still waiting: paused
    advance(0.5);
    EXPECT_TRUE(listening());
    faceReported(true);
    // Beyond the first second of the countdown, so the failure is shown without delay.
    advance(2.0);
    camera()->showMultipleFacesErrorIfNeeded();
    EXPECT_EQ(helperText(), "Multiple Faces Detected");
    EXPECT_TRUE(avatarShows("multipleFaces"));
    EXPECT_FALSE(listening());
}

TEST_F(GestureScreenTest, LookingStraightAndThePreviousGestureAreNeitherSuccessNorFailure) {
    // Scripted so that look left is the previous gesture while look right is asked, the case in
    // which a user is still turning back.
    RandomSource::shared().script({0, 1});  // look left, then look right
    show();
    reachFirstGesture();
    perform(GestureTypes::lookStraight);
    EXPECT_TRUE(listening());
    perform(GestureTypes::lookLeft);
    EXPECT_EQ(screen->gesturesPerformed, std::vector<GestureTypes>{GestureTypes::lookLeft});
    advance(kBetweenGestures);
    EXPECT_EQ(screen->gestureAsked, GestureTypes::lookRight);
    EXPECT_EQ(camera()->previousGesture, GestureTypes::lookLeft);
    EXPECT_TRUE(listening());
    // Still left after the earlier success, then straight: both pass without ending the attempt or
    // counting as a gesture.
    perform(GestureTypes::lookLeft);
    perform(GestureTypes::lookStraight);
    EXPECT_TRUE(listening());
    EXPECT_EQ(helperText(), "Look Right");
    // Neither asked, previous nor straight, so it fails. The second countdown has only just begun,
    // which is why the message needs the second that follows.
    perform(GestureTypes::tiltLeft);
    EXPECT_FALSE(listening());
    advance(1.0);
    EXPECT_EQ(helperText(), "Incorrect Action Performed");
}

TEST_F(GestureScreenTest, ASuccessGivesFeedbackThenTheNextGestureAfterTwoRipples) {
    // The second 3 repeats a gesture already performed and is thrown away, so the next one asked
    // is 1, look right.
    RandomSource::shared().script({3, 3, 1});  // tilt right, then a repeat drawn again, then look right
    show();
    reachFirstGesture();
    advance(3.0);
    uikit::FeedbackEngine::shared().clear();
    perform(GestureTypes::tiltRight);
    // Detection pauses for both ripples, which keeps the gesture still held from being judged
    // against the next question.
    EXPECT_FALSE(listening());
    EXPECT_FALSE(uikit::FeedbackEngine::shared().events().empty()) << "success feedback";
    EXPECT_EQ(ring()->lineColor, graphics::UIColor::clear());
    EXPECT_EQ(ring()->currentCounterValue(), 0);
    EXPECT_FALSE(countdownRunning());
    EXPECT_TRUE(avatarShows("lookStraight"));
    perform(GestureTypes::tiltRight);  // ignored while the ripple plays
    EXPECT_EQ(screen->gesturesPerformed.size(), 1u);
    EXPECT_EQ(rippleColors(), std::vector<graphics::UIColor>{graphics::UIColor::rgb255(39, 174, 96, 0.2)})
        << "the success ripple is 20 % green";

    advance(1.2);  // the green ripple ends: the next gesture is asked, behind a white ripple
    EXPECT_EQ(rippleColors(), std::vector<graphics::UIColor>{graphics::UIColor::white()});
    EXPECT_TRUE(trackShows(1));
    EXPECT_EQ(screen->gestureAsked, GestureTypes::lookRight);
    EXPECT_EQ(helperText(), "Look Right");
    // Nothing left of the script proves that the repeated 3 was drawn and rejected, not skipped.
    EXPECT_EQ(RandomSource::shared().scriptedRemaining(), 0u);
    // The new instruction is readable during the white ripple, but neither judging nor the
    // countdown starts before it ends.
    EXPECT_FALSE(listening());
    advance(1.2);
    EXPECT_TRUE(listening());
    EXPECT_EQ(ring()->currentCounterValue(), 10);
    EXPECT_TRUE(countdownRunning());
}

TEST_F(GestureScreenTest, EachAttemptAsksThreeDifferentGesturesAndANewAttemptMayRepeatThem) {
    std::multiset<GestureTypes> firstAsked;
    // Four gestures can be asked, so twelve first questions must contain repeats. That makes the
    // last check certain whatever the random numbers are.
    for (int attempt = 0; attempt < 12; ++attempt) {
        SCOPED_TRACE(attempt);
        // Only the first attempt begins with showing the screen; the later ones begin with the
        // lost face at the end of the loop.
        if (attempt == 0) {
            show();
            advance(1.0);
        }
        faceReported(true);
        std::vector<GestureTypes> asked{*screen->gestureAsked};
        firstAsked.insert(asked[0]);
        // Two successes bring up the third question, which stays unanswered because a third
        // success would end the session.
        for (int i = 0; i < 2; ++i) {
            perform(*screen->gestureAsked);
            advance(kBetweenGestures);
            asked.push_back(*screen->gestureAsked);
        }
        EXPECT_EQ(std::set<GestureTypes>(asked.begin(), asked.end()).size(), 3u);
        // The raw values 0 to 3 are the four gestures that can be asked; looking straight and none
        // lie above them.
        for (auto g : asked) EXPECT_LE(static_cast<int>(g), 3);
        faceReported(false);  // face lost: a new attempt after 1 s
        EXPECT_TRUE(screen->gesturesPerformed.empty());
        advance(1.0);
    }
    EXPECT_LT(std::set<GestureTypes>(firstAsked.begin(), firstAsked.end()).size(), firstAsked.size());
}

TEST_F(GestureScreenTest, LosingTheFaceRestartsAfterASecondWithoutAMessage) {
    show();
    reachFirstGesture();
    perform(*screen->gestureAsked);
    // Two seconds into the second countdown, so there is a gesture, a track and a running ring to
    // throw away.
    advance(kBetweenGestures + 2.0);
    faceReported(false);
    EXPECT_EQ(helperText(), "Place your face within the circle");
    EXPECT_TRUE(screen->gesturesPerformed.empty());
    EXPECT_TRUE(screen->facesCollected.empty());
    EXPECT_EQ(screen->gestureAsked, std::nullopt);
    EXPECT_TRUE(trackShows(0));
    EXPECT_FALSE(countdownRunning());
    EXPECT_EQ(ring()->lineColor, screen->failureRed);
    // The screen is waiting again, so a second report must not restart the second of waiting;
    // otherwise it would not be listening at the check below.
    faceReported(false);  // paused: nothing
    advance(1.0);
    EXPECT_TRUE(listening());
    faceReported(true);
    EXPECT_TRUE(countdownRunning());
}

TEST_F(GestureScreenTest, ASuccessReportedWhileNoGestureIsAskedIsIgnored) {
    RandomSource::shared().script({0});
    show();
    reachFirstGesture();
    faceReported(false);
    advance(1.0);
    EXPECT_TRUE(listening());
    // The camera still holds look left from the attempt before.
    perform(GestureTypes::lookLeft);
    EXPECT_TRUE(listening());
    EXPECT_TRUE(screen->gesturesPerformed.empty());
    // Longer than the ripples and a deferred failure, so a success that had been taken after all
    // would show by now.
    advance(3.0);
    EXPECT_EQ(helperText(), "Place your face within the circle");
}

TEST_F(GestureScreenTest, BecomingActiveDiscardsTheAttemptAndRestartsAfterThreeSeconds) {
    show();
    reachFirstGesture();
    perform(*screen->gestureAsked);
    advance(kBetweenGestures + 1.0);
    uikit::UIApplication::shared().sendDidBecomeActive();
    EXPECT_TRUE(screen->gesturesPerformed.empty());
    EXPECT_TRUE(trackShows(0));
    EXPECT_FALSE(countdownRunning());
    // Coming back to the application gives the user three seconds instead of the usual one.
    advance(2.999);
    EXPECT_FALSE(listening());
    advance(0.001);
    EXPECT_TRUE(listening());
}

TEST_F(GestureScreenTest, TheBecomeActiveObserverGoesAwayWithTheScreen) {
    const auto& center = foundation::NotificationCenter::defaultCenter();
    // Counted relative to what is already registered, so other observers do not matter.
    const std::size_t before = center.observerCount(uikit::UIApplicationDidBecomeActiveNotification);
    show();
    EXPECT_EQ(center.observerCount(uikit::UIApplicationDidBecomeActiveNotification), before + 1);
    // The window and the fixture both refer to the screen, so both have to let go before it can be
    // destroyed.
    window.reset();
    screen.reset();
    // Runs out whatever timers are still pending, in case one of them keeps the screen alive for a
    // while.
    advance(20);
    EXPECT_EQ(center.observerCount(uikit::UIApplicationDidBecomeActiveNotification), before);
    // Posted once more to show that the notification no longer reaches the destroyed screen.
    uikit::UIApplication::shared().sendDidBecomeActive();
}

// Each row leaves a timer or ripple of one attempt pending, starts a new attempt, and
// checks that the leftover never reaches it.
struct StaleRow {
    const char* name;
    std::function<void(GestureScreenTest&)> leaveSomethingPending;
};

TEST_F(GestureScreenTest, NothingLeftFromAnEarlierAttemptReachesTheNextOne) {
    const StaleRow rows[] = {
        {"a deferred failure",
         [](GestureScreenTest& t) {
             // The failure comes 0.5 s in and is deferred by a second. After 0.2 s, its message is
             // still 0.8 s away.
             t.advance(0.5);
             t.perform(GestureTypes::none);
             t.advance(0.2);
         }},
        {"the failure display's restart",
         [](GestureScreenTest& t) {
             // Two seconds in, the message is shown at once and stays for 3 s. One of them passes,
             // so the old restart is due in 2 s, before the new one.
             t.advance(2.0);
             t.perform(GestureTypes::none);
             t.advance(1.0);
         }},
        {"the success ripple",
         [](GestureScreenTest& t) {
             // The green ripple lasts 1.2 s and would ask the next gesture in 0.7 s.
             t.perform(*t.screen->gestureAsked);
             t.advance(0.5);
         }},
        {"the white ripple before the next countdown",
         [](GestureScreenTest& t) {
             // The green ripple has ended after 1.2 s and the white one is 0.3 s old, so the next
             // countdown would start in 0.9 s.
             t.perform(*t.screen->gestureAsked);
             t.advance(1.5);
         }},
        {"the wait for a face",
         [](GestureScreenTest& t) {
             // Half of the second of waiting remains, which would turn detection on 2.5 s too
             // early.
             t.faceReported(false);
             t.advance(0.5);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        show();
        reachFirstGesture();
        row.leaveSomethingPending(*this);
        uikit::FeedbackEngine::shared().clear();
        uikit::UIApplication::shared().sendDidBecomeActive();  // a new attempt, 3 s away
        // Covers 2.99 s in steps of 0.01 s, so that a leftover that changes the screen for only a
        // moment is caught as well. The step after the loop reaches the full 3 s.
        for (int step = 0; step < 299; ++step) {
            advance(0.01);
            ASSERT_FALSE(listening()) << "detection resumed early, at " << (step + 1) * 0.01 << " s";
            ASSERT_EQ(helperText(), "Place your face within the circle");
            ASSERT_EQ(screen->gestureAsked, std::nullopt);
        }
        EXPECT_TRUE(uikit::FeedbackEngine::shared().events().empty());
        advance(0.01);
        EXPECT_TRUE(listening());
        // No face is reported, so the new attempt must stay as it is; the ten seconds also outlast
        // an old countdown.
        advance(10.0);
        EXPECT_EQ(helperText(), "Place your face within the circle") << "nothing pending fires later";
        EXPECT_TRUE(calls->empty());
        window.reset();
    }
}

TEST_F(GestureScreenTest, FewerThanThreeFaceImagesEndWithError2OnceAndCloseStillGivesError3) {
    show();
    reachFirstGesture();
    for (int i = 0; i < 3; ++i) {
        // No camera frame has arrived, so no face image is kept for any gesture.
        perform(*screen->gestureAsked);
        // After the third success this wait takes the screen to its end instead of to another
        // question.
        advance(kBetweenGestures);
    }
    EXPECT_FALSE(screen->activityView.lock()->isHidden());
    EXPECT_FALSE(screen->activityBackground.lock()->isHidden());
    EXPECT_EQ(screen->processingLabel.lock()->text(), "Processing");
    // The last subview is drawn on top, so the activity box lies above the background that dims
    // the screen.
    EXPECT_EQ(screen->view()->subviews().back(), screen->activityView.lock());
    ASSERT_EQ(calls->size(), 1u);
    ASSERT_TRUE(calls->front().error);
    EXPECT_EQ(calls->front().error->code, 2);
    EXPECT_EQ(calls->front().error->domain, "KavoriSDK");
    EXPECT_EQ(calls->front().result, screen->finalResult);
    // No match was made without enough faces, so the result has no verdict, not even a negative
    // one.
    EXPECT_FALSE(calls->front().result->count("isLive"));
    EXPECT_EQ(calls->front().presenting, screen);
    // In a running attempt this would start a new one; after the outcome it has to be ignored.
    uikit::UIApplication::shared().sendDidBecomeActive();
    advance(10);
    EXPECT_EQ(calls->size(), 1u) << "nothing restarts after the outcome";
    screen->closeTapped();
    ASSERT_EQ(calls->size(), 2u);
    EXPECT_EQ(calls->back().error->code, 3);
    EXPECT_EQ(calls->back().result, screen->finalResult);
}

struct CloseRow {
    const char* name;
    // Brings a shown screen into the state in question, leaving that state's timers or ripples
    // pending.
    std::function<void(GestureScreenTest&)> reach;
};

TEST_F(GestureScreenTest, ClosingInAnyStateReportsError3OnceAndStopsEverything) {
    const CloseRow rows[] = {
        {"waiting", [](GestureScreenTest&) {}},
        {"ready", [](GestureScreenTest& t) { t.advance(1.0); }},
        {"asking", [](GestureScreenTest& t) { t.reachFirstGesture(); }},
        {"success",
         [](GestureScreenTest& t) {
             t.reachFirstGesture();
             t.perform(*t.screen->gestureAsked);
         }},
        {"failing",
         [](GestureScreenTest& t) {
             t.reachFirstGesture();
             // Reported at the very start of the countdown, so the message is still deferred when
             // the screen is closed.
             t.perform(GestureTypes::none);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        makeScreen();
        show();
        row.reach(*this);
        screen->closeTapped();
        ASSERT_EQ(calls->size(), 1u);
        const auto& call = calls->front();
        ASSERT_TRUE(call.error);
        EXPECT_EQ(call.error->code, 3);
        EXPECT_EQ(call.error->localizedDescription(), "Operation cancelled by user");
        EXPECT_EQ(call.result, screen->finalResult);
        EXPECT_EQ(call.presenting, screen);
        EXPECT_FALSE(countdownRunning());
        // Longer than the countdown, the messages and the ripples together, so a timer that
        // survived the closing would show.
        advance(30);
        EXPECT_FALSE(listening());
        // Closing twice is reported once. This differs from closing after an outcome, where the
        // first close still adds its own call.
        screen->closeTapped();
        EXPECT_EQ(calls->size(), 1u);
        EXPECT_EQ(screen->presentingViewController(), nullptr);
        window.reset();
    }
}

TEST_F(GestureScreenTest, ItsStatesRenderAsPictures) {
    // A drawn 1 means look right, which makes the tilt to the left below a wrong gesture.
    RandomSource::shared().script({1});
    show();
    writePNG("GestureWaiting");
    reachFirstGesture();
    // Late enough for the failure to be shown at once, so the last picture needs only a short
    // moment after it. The pictures are written for looking at; only the writing itself is
    // checked.
    advance(3.3);
    writePNG("GestureAsking");
    perform(GestureTypes::tiltLeft);
    advance(0.1);
    writePNG("GestureFailing");
}

}  // namespace
