/*
 * Checks how active constraints turn into view frames. The helpers pin and fix build and activate
 * constraints on children of a 375 by 812 root, then a layout pass solves them. Most tests force
 * that pass with layoutIfNeeded; the one with a window lets the run loop do it, to show that
 * changes are picked up on a later turn. Expected frames follow from first = second * multiplier +
 * constant.
 */
#include <gtest/gtest.h>

#include "foundation/RunLoop.h"
#include "uikit/NSLayoutConstraint.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

using namespace uikit;
using A = NSLayoutAttribute;
using R = NSLayoutRelation;
using graphics::CGRect;

namespace {

// Ties a.aa to b.ba * multiplier + constant. The constant comes before the multiplier here, the
// reverse of make. Callers may drop the result, since a view keeps its active constraints.
std::shared_ptr<NSLayoutConstraint> pin(const std::shared_ptr<UIView>& a, A aa, const std::shared_ptr<UIView>& b, A ba,
                                        double constant = 0, double multiplier = 1, R relation = R::equal) {
    auto c = NSLayoutConstraint::make(a, aa, relation, b, ba, multiplier, constant);
    c->setActive(true);
    return c;
}

// Compares an attribute with a plain number: there is no second item, so the constant alone is the
// value.
std::shared_ptr<NSLayoutConstraint> fix(const std::shared_ptr<UIView>& a, A aa, double constant, R relation = R::equal) {
    auto c = NSLayoutConstraint::make(a, aa, relation, nullptr, A::notAnAttribute, 1, constant);
    c->setActive(true);
    return c;
}

struct LayoutTest : ::testing::Test {
    std::shared_ptr<UIView> root = UIView::make({0, 0, 375, 812});
    // Turns off the translation of the frame into constraints, so that the frame passed in does
    // not compete with those a test adds.
    std::shared_ptr<UIView> child(CGRect frame = {}) {
        auto v = UIView::make(frame);
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(v);
        return v;
    }
};

TEST_F(LayoutTest, EdgesCentresAndSizesPlaceViews) {
    auto bar = child();
    pin(bar, A::leading, root, A::leading, 20);
    // Insets from the right edge are negative: the bar runs from 20 to 375 - 20 = 355, so it is
    // 335 wide.
    pin(bar, A::trailing, root, A::trailing, -20);
    pin(bar, A::top, root, A::top, 40);
    fix(bar, A::height, 30);

    auto box = child();
    fix(box, A::width, 100);
    fix(box, A::height, 50);
    pin(box, A::centerX, root, A::centerX);
    pin(box, A::centerY, root, A::centerY);

    // A sibling below another, written with the superview as first item.
    auto below = child({0, 0, 10, 10});
    pin(below, A::top, bar, A::bottom, 8);
    // With the root first, the constant is positive: 375 = trailing + 16 puts the trailing edge at
    // 359, and a width of 10 puts x at 349.
    pin(root, A::trailing, below, A::trailing, 16);

    root->layoutIfNeeded();
    EXPECT_EQ(bar->frame(), CGRect(20, 40, 335, 30));
    // Centring gives (375 - 100) / 2 = 137.5 and (812 - 50) / 2 = 381.
    EXPECT_EQ(box->frame(), CGRect(137.5, 381, 100, 50));
    EXPECT_EQ(below->frame(), CGRect(349, 78, 10, 10));  // open size keeps the frame's
}

TEST_F(LayoutTest, ViewsWithoutConstraintsKeepTheirFrames) {
    auto free = UIView::make({1, 2, 3, 4});
    root->addSubview(free);
    auto driven = child({5, 6, 7, 8});
    root->layoutIfNeeded();
    EXPECT_EQ(free->frame(), CGRect(1, 2, 3, 4));
    // This view has translation turned off but no constraints, so nothing may collapse it to zero.
    EXPECT_EQ(driven->frame(), CGRect(5, 6, 7, 8));
}

TEST_F(LayoutTest, AspectRatioAgainstItsOwnWidthSettles) {
    auto frame = child();
    pin(frame, A::leading, root, A::leading, 20);
    pin(frame, A::trailing, root, A::trailing, -20);
    pin(frame, A::top, root, A::top, 100);
    // width = height * (1 / 0.625): the card frame's aspect.
    pin(frame, A::width, frame, A::height, 0, 1 / 0.625);
    root->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(frame->frame().width(), 335);
    // The edges already fix the width at 335, so the ratio has to be solved backwards for the
    // height: 335 / 1.6 = 209.375.
    EXPECT_NEAR(frame->frame().height(), 209.375, 1e-9);

    // The other way round: the height follows the width fixed by the edges.
    auto other = child();
    pin(other, A::leading, root, A::leading);
    pin(other, A::trailing, root, A::trailing);
    pin(other, A::top, root, A::top);
    // Height = 0.625 * width + 40, which is 274.375 for a width of 375.
    pin(other, A::height, other, A::width, 40, 0.625);
    root->layoutIfNeeded();
    EXPECT_EQ(other->frame(), CGRect(0, 0, 375, 0.625 * 375 + 40));
}

TEST_F(LayoutTest, HigherPriorityWinsAndInequalitiesClamp) {
    auto v = child();
    pin(v, A::leading, root, A::leading, 0);
    pin(v, A::top, root, A::top, 0);
    auto low = fix(v, A::width, 50);
    // Lowered after activation, so the layout has to use the priority as it stands at the pass.
    // The 50 then loses to the 80.
    low->setPriority(250);
    fix(v, A::width, 80);
    fix(v, A::height, 500);
    // Neither height has its priority changed, yet the upper bound holds: the wanted 500 is cut to
    // 300.
    fix(v, A::height, 300, R::lessThanOrEqual);
    root->layoutIfNeeded();
    EXPECT_EQ(v->frame().size.width, 80);
    EXPECT_EQ(v->frame().size.height, 300);
}

TEST_F(LayoutTest, ConstantChangesAndActivationRelayoutOnTheNextRunLoopTurn) {
    auto window = UIWindow::make();
    window->addSubview(root);
    auto v = child();
    pin(v, A::leading, root, A::leading, 0);
    pin(v, A::top, root, A::top, 0);
    fix(v, A::width, 10);
    auto card = fix(v, A::height, 100);
    // Left inactive, so it does not compete with the height of 100 until the switch below.
    auto a4 = NSLayoutConstraint::make(v, A::height, R::equal, nullptr, A::notAnAttribute, 1, 400);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(v->frame().size.height, 100);

    card->setConstant(120);
    EXPECT_EQ(v->frame().size.height, 100);  // not before the pass
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(v->frame().size.height, 120);

    // Deactivating first means the two conflicting heights are never active together.
    card->setActive(false);
    a4->setActive(true);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(v->frame().size.height, 400);
    EXPECT_FALSE(card->isActive());
    // Leading, top, width and the new height remain. The deactivated one has left the list
    // although the test still holds it.
    EXPECT_EQ(v->constraints().size(), 4u);
}

TEST_F(LayoutTest, ACopyWithANewMultiplierKeepsEverythingElse) {
    auto v = child();
    // Reads as width = height * 2 + 3.
    auto old = pin(v, A::width, v, A::height, 3, 2);
    old->setPriority(750);
    old->setIdentifier("aspect");
    old->setShouldBeArchived(true);
    // What a screen does to change a multiplier: deactivate, copy, activate.
    old->setActive(false);
    auto copy = NSLayoutConstraint::make(old->firstItem(), old->firstAttribute(), old->relation(), old->secondItem(),
                                         old->secondAttribute(), 0.5, old->constant());
    // Priority, archiving flag and identifier are not arguments of make, so each has to be carried
    // over separately, here before activation.
    copy->setPriority(old->priority());
    copy->setShouldBeArchived(old->shouldBeArchived());
    copy->setIdentifier(old->identifier());
    copy->setActive(true);
    EXPECT_EQ(copy->firstItem(), v);
    EXPECT_EQ(copy->secondAttribute(), A::height);
    EXPECT_EQ(copy->constant(), 3);
    EXPECT_EQ(copy->priority(), 750);
    EXPECT_EQ(copy->identifier(), "aspect");
    EXPECT_TRUE(copy->shouldBeArchived());
    // Deactivation removed the old constraint from the view, so the copy stands alone rather than
    // beside it.
    ASSERT_EQ(v->constraints().size(), 1u);
    EXPECT_EQ(v->constraints()[0], copy);
}

}  // namespace
