/*
 * Checks that setMultiplier, called on an active constraint, returns a different constraint that
 * replaces it in the view's list and in the layout. The tests compare the copied properties, watch
 * who still owns the old object, and then lay out the root to see the new multiplier take effect.
 */
#include <gtest/gtest.h>

#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIView.h"

using namespace uikit;
using A = NSLayoutAttribute;
using R = NSLayoutRelation;

namespace {

TEST(ConstraintMultiplierTest, TheCopyKeepsEverythingButTheMultiplierAndTakesOverTheLayout) {
    auto root = UIView::make({0, 0, 375, 812});
    auto frame = UIView::make();
    frame->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(frame);
    auto fixWidth = NSLayoutConstraint::make(frame, A::width, R::equal, nullptr, A::notAnAttribute, 1, 300);
    fixWidth->setActive(true);
    // Reads as height >= 0.5 * width + 12. Each value is distinctive, so a property lost in the
    // copy shows up below.
    auto aspect = NSLayoutConstraint::make(frame, A::height, R::greaterThanOrEqual, frame, A::width, 0.5, 12);
    aspect->setPriority(750);
    aspect->setIdentifier("aspect");
    aspect->setShouldBeArchived(true);
    aspect->setActive(true);
    // A weak pointer watches the old constraint's lifetime without prolonging it.
    std::weak_ptr<NSLayoutConstraint> old = aspect;

    auto copy = aspect->setMultiplier(1 / 0.625);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, aspect);
    EXPECT_FALSE(aspect->isActive());
    EXPECT_TRUE(copy->isActive());
    EXPECT_EQ(copy->firstItem(), frame);
    EXPECT_EQ(copy->firstAttribute(), A::height);
    EXPECT_EQ(copy->relation(), R::greaterThanOrEqual);
    EXPECT_EQ(copy->secondItem(), frame);
    EXPECT_EQ(copy->secondAttribute(), A::width);
    EXPECT_DOUBLE_EQ(copy->multiplier(), 1.6);
    EXPECT_EQ(copy->constant(), 12);
    EXPECT_EQ(copy->priority(), 750);
    EXPECT_EQ(copy->identifier(), "aspect");
    EXPECT_TRUE(copy->shouldBeArchived());
    // The view holds the copy, no longer the old one.
    ASSERT_EQ(frame->constraints().size(), 2u);
    EXPECT_EQ(frame->constraints().back(), copy);

    // This is the test's last strong reference, so the object expires here unless the view or the
    // copy still holds it.
    aspect.reset();
    EXPECT_TRUE(old.expired());
    root->layoutIfNeeded();
    // With the width fixed at 300, the lower bound alone settles the height at 300 * 1.6 + 12 =
    // 492.
    EXPECT_DOUBLE_EQ(frame->frame().height(), 300 * 1.6 + 12);
}

TEST(ConstraintMultiplierTest, AConstraintHeldOnlyByItsViewSurvivesTheSwap) {
    auto root = UIView::make({0, 0, 375, 812});
    auto box = UIView::make();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(box);
    NSLayoutConstraint::make(box, A::width, R::equal, nullptr, A::notAnAttribute, 1, 100)->setActive(true);
    NSLayoutConstraint::make(box, A::height, R::equal, box, A::width, 1, 0)->setActive(true);
    // The view's list holds the only reference to the aspect constraint.
    auto copy = box->constraints().back()->setMultiplier(2);
    // The swap drops the list's reference to the very object setMultiplier was called on, so the
    // call must not depend on that reference lasting.
    EXPECT_TRUE(copy->isActive());
    EXPECT_EQ(box->constraints().size(), 2u);
    root->layoutIfNeeded();
    EXPECT_EQ(box->frame().height(), 200);
}

}  // namespace
