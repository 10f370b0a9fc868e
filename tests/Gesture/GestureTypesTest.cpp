/*
 * Pins down the mapping from a yaw and a roll in whole degrees to a gesture, and the conversion of
 * raw numbers to gestures. Angles are matched by equality: no tolerance, no wrapping of negative
 * values, and a pair that is not listed gives none.
 */
#include <gtest/gtest.h>

#include "Gesture/GestureTypes.h"

using kavori::classifyGesture;
using kavori::GestureTypes;

namespace {

struct Row {
    int yaw;
    int roll;
    GestureTypes expected;
};

TEST(GestureClassificationTest, OnlyTheExactAnglesOfTheTableMakeAGesture) {
    // Roll picks the kind and yaw has to agree with it: 210 and 240 tilt right with yaw 0, 45 or
    // 90, while 300 and 330 tilt left with yaw 0, 270 or 315. At roll 270 the yaw alone decides,
    // so 45 looks right and 315 looks left.
    const Row rows[] = {
        // The table's own values.
        {0, 270, GestureTypes::lookStraight},
        {0, 210, GestureTypes::tiltRight},
        {45, 210, GestureTypes::tiltRight},
        {90, 210, GestureTypes::tiltRight},
        {0, 240, GestureTypes::tiltRight},
        {45, 240, GestureTypes::tiltRight},
        {90, 240, GestureTypes::tiltRight},
        {0, 300, GestureTypes::tiltLeft},
        {270, 300, GestureTypes::tiltLeft},
        {315, 300, GestureTypes::tiltLeft},
        {0, 330, GestureTypes::tiltLeft},
        {270, 330, GestureTypes::tiltLeft},
        {315, 330, GestureTypes::tiltLeft},
        {45, 270, GestureTypes::lookRight},
        {90, 270, GestureTypes::lookRight},
        {270, 270, GestureTypes::lookLeft},
        {315, 270, GestureTypes::lookLeft},
        // The listed rolls with yaws of the other side.
        {270, 240, GestureTypes::none},
        {315, 210, GestureTypes::none},
        {45, 300, GestureTypes::none},
        {90, 330, GestureTypes::none},
        {180, 270, GestureTypes::none},
        // Truncated neighbours: one degree off is no gesture.
        {0, 269, GestureTypes::none},
        {0, 271, GestureTypes::none},
        {44, 270, GestureTypes::none},
        {89, 270, GestureTypes::none},
        {314, 270, GestureTypes::none},
        {269, 270, GestureTypes::none},
        {0, 239, GestureTypes::none},
        {45, 299, GestureTypes::none},
        {1, 270, GestureTypes::none},
        {-45, 270, GestureTypes::none},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(classifyGesture(row.yaw, row.roll), row.expected) << "yaw " << row.yaw << ", roll " << row.roll;
    }
}

// An empty result and none are different answers: 5 is the raw value of none itself, while 6 and
// -1 lie just outside the range and give no value.
TEST(GestureClassificationTest, RawValuesOutsideTheCasesMakeNoGesture) {
    EXPECT_EQ(kavori::gestureFromRawValue(0), GestureTypes::lookLeft);
    EXPECT_EQ(kavori::gestureFromRawValue(5), GestureTypes::none);
    EXPECT_FALSE(kavori::gestureFromRawValue(6));
    EXPECT_FALSE(kavori::gestureFromRawValue(-1));
}

}  // namespace
