// The gesture screen's pictures: the progress track, the two frames of each gesture's
// avatar, and the avatars for waiting, failure and several faces.
#include <cmath>
#include <string>

#include "ResourceImages.h"

namespace resource_images {

namespace {

using graphics::Canvas;
using graphics::CGFloat;
using graphics::CGPoint;
using graphics::CGRect;
using graphics::UIBezierPath;
using graphics::UIColor;

constexpr CGFloat kPi = 3.14159265358979323846;

const UIColor kSkin = UIColor::rgb255(246, 205, 166);
const UIColor kSkinShade = UIColor::rgb255(226, 178, 136);
const UIColor kHair = UIColor::rgb255(74, 52, 38);
const UIColor kShirt = UIColor::rgb255(63, 94, 122);
const UIColor kFeature = UIColor::rgb255(51, 38, 32);
const UIColor kGreen = UIColor::rgb255(39, 174, 96);
const UIColor kTrackGrey = UIColor::rgb255(200, 200, 200);
// Strokes the tick of a finished step; the movement arrows are drawn in kGreen.
const UIColor kArrow = UIColor::white();

enum class Mouth { smile, flat, frown };

// The defaults give an upright, smiling face looking straight ahead. drawPerson expects `turn` to
// stay within -1 to 1, since it scales widths by its size.
struct Pose {
    CGFloat turn = 0;  // -1 the face turned fully to the picture's left, +1 to its right
    CGFloat tilt = 0;  // radians, positive turns the head clockwise on screen
    Mouth mouth = Mouth::smile;
};

// A head and shoulders centred on `centre`, the head's radius `r`.
void drawPerson(Canvas& canvas, CGPoint centre, CGFloat r, const Pose& pose) {
    // Shoulders stay upright; only the head tilts and turns.
    UIBezierPath shoulders;
    shoulders.moveTo({centre.x - 1.9 * r, centre.y + 2.4 * r});
    // Two mirrored curves meet above the middle of the chest. For the usual avatar, r = 26 at y =
    // 58, the base lies at 58 + 62.4 = 120.4, just past the picture's lower edge, so the shirt
    // shows no bottom line.
    shoulders.addCurveTo({centre.x, centre.y + 1.05 * r}, {centre.x - 1.8 * r, centre.y + 1.2 * r},
                         {centre.x - 0.8 * r, centre.y + 1.05 * r});
    shoulders.addCurveTo({centre.x + 1.9 * r, centre.y + 2.4 * r}, {centre.x + 0.8 * r, centre.y + 1.05 * r},
                         {centre.x + 1.8 * r, centre.y + 1.2 * r});
    shoulders.close();
    canvas.fill(shoulders, kShirt);
    // The neck goes over the shirt and under the head, which is painted next and hides its upper
    // part.
    canvas.fill(CGRect(centre.x - 0.28 * r, centre.y + 0.7 * r, 0.56 * r, 0.45 * r), kSkinShade);

    canvas.save();
    // Moves the origin to the head's centre before rotating, so the head tilts about its own
    // middle. All coordinates until the restore are relative to that point.
    canvas.translateBy(centre.x, centre.y);
    canvas.rotateBy(pose.tilt);

    // A turned face is narrower and its features slide towards the side it faces.
    const CGFloat width = r * (1 - 0.12 * std::fabs(pose.turn));
    // At turn 0.9 the face is 0.892 r wide on each side and its features move 0.342 r; for r = 26
    // that is about 23.2 and 8.9.
    const CGFloat shift = 0.38 * r * pose.turn;
    canvas.fill(UIBezierPath::ovalInRect({-width, -1.1 * r, 2 * width, 2.2 * r}), kSkin);
    // Ears: the far one hides behind the head as it turns.
    const CGFloat earNear = pose.turn > 0 ? -1 : 1;
    for (CGFloat side : {-1.0, 1.0}) {
        const CGFloat hidden = (pose.turn != 0 && side != earNear) ? std::fabs(pose.turn) : 0;
        // At turn 0.9 the far ear is left out; at 0.3 both ears are drawn.
        if (hidden > 0.6) continue;
        canvas.fill(UIBezierPath::ovalInRect({side * width - 0.14 * r - side * 0.02 * r - shift * 0.3, -0.22 * r,
                                              0.28 * r, 0.44 * r}),
                    kSkinShade);
    }
    // Hair: a cap over the top of the head.
    UIBezierPath hair;
    hair.moveTo({-width * 1.02, -0.25 * r});
    // The outer edge peaks at 0.25 * -0.25 r + 0.75 * -1.45 r = -1.15 r, just above the skin's top
    // at -1.1 r, so no skin shows over the hair.
    hair.addCurveTo({width * 1.02, -0.25 * r}, {-width * 1.1, -1.45 * r}, {width * 1.1, -1.45 * r});
    // The way back forms the hairline, and its control points move with `shift` so that it follows
    // the face.
    hair.addCurveTo({-width * 1.02, -0.25 * r}, {width * 0.4 + shift, -0.75 * r}, {-width * 0.4 + shift, -0.75 * r});
    hair.close();
    canvas.fill(hair, kHair);

    // Eyes, brows, nose.
    for (CGFloat side : {-1.0, 1.0}) {
        const CGFloat x = side * 0.36 * r + shift;
        // The eye on the side the face turns away from gets smaller.
        const CGFloat scale = 1 - 0.35 * std::fmax(0.0, -side * pose.turn);
        canvas.fill(UIBezierPath::ovalInRect({x - 0.09 * r * scale, -0.12 * r, 0.18 * r * scale, 0.2 * r}), kFeature);
        UIBezierPath brow;
        brow.moveTo({x - 0.16 * r * scale, -0.3 * r});
        brow.addLineTo({x + 0.16 * r * scale, -0.3 * r});
        brow.lineWidth = 0.06 * r;
        brow.lineCapStyle = graphics::CGLineCap::round;
        canvas.stroke(brow, kHair);
    }
    UIBezierPath nose;
    nose.moveTo({shift * 1.2, 0.02 * r});
    // The tip leans towards the side the face looks to; a face looking straight ahead counts as
    // turned right here.
    nose.addLineTo({shift * 1.2 + 0.08 * r * (pose.turn >= 0 ? 1 : -1), 0.3 * r});
    nose.addLineTo({shift * 1.2, 0.32 * r});
    nose.lineWidth = 0.05 * r;
    nose.lineJoinStyle = graphics::CGLineJoin::round;
    nose.lineCapStyle = graphics::CGLineCap::round;
    canvas.stroke(nose, kSkinShade.withAlphaComponent(1));

    UIBezierPath mouth;
    const CGFloat mouthY = 0.55 * r;
    const CGFloat half = 0.3 * r * (1 - 0.2 * std::fabs(pose.turn));
    mouth.moveTo({shift - half, mouthY});
    // y grows downwards, so a positive bend pulls the middle below the corners and makes a smile;
    // a negative one makes a frown.
    const CGFloat bend = pose.mouth == Mouth::smile ? 0.18 * r : (pose.mouth == Mouth::frown ? -0.18 * r : 0);
    mouth.addCurveTo({shift + half, mouthY}, {shift - half * 0.5, mouthY + bend}, {shift + half * 0.5, mouthY + bend});
    mouth.lineWidth = 0.07 * r;
    mouth.lineCapStyle = graphics::CGLineCap::round;
    canvas.stroke(mouth, kFeature);
    // Undoes the move and the tilt, so whatever the caller draws next is placed in its own
    // coordinates again.
    canvas.restore();
}

// A round badge behind the avatar, so it reads on any background.
void drawBadge(Canvas& canvas, CGRect bounds) {
    canvas.fill(UIBezierPath::ovalInRect(bounds), UIColor::rgb255(232, 240, 247));
}

// A curved arrow over the head showing the direction of the movement.
void drawTurnArrow(Canvas& canvas, CGPoint centre, CGFloat r, CGFloat direction, bool isTilt) {
    UIBezierPath arc;
    // `direction` is -1 for left and 1 for right. The radius clears the head: for r = 26 it is 39,
    // against a head height of 28.6 above the centre.
    const CGFloat radius = 1.5 * r;
    // Turns: along the top, away from the centre; tilts: a steeper arc down one side.
    const CGFloat from = isTilt ? -kPi / 2 : -kPi / 2 - 0.35;
    const CGFloat to = isTilt ? -kPi / 2 + direction * 0.9 : -kPi / 2 + 0.35;
    if (!isTilt && direction < 0) {
        // A left turn runs the same arc backwards, from its right end to its left, because `from`
        // and `to` are set for the rightward case.
        arc = UIBezierPath::arc(centre, radius, -kPi / 2 + 0.35, -kPi / 2 - 0.35, false);
    } else if (!isTilt) {
        arc = UIBezierPath::arc(centre, radius, from, to, true);
    } else {
        arc = UIBezierPath::arc(centre, radius, from, to, direction > 0);
    }
    arc.lineWidth = 0.14 * r;
    arc.lineCapStyle = graphics::CGLineCap::round;
    canvas.stroke(arc, kGreen);
    // Must name the angle where the arc above really ended, or the arrow head comes off the line.
    const CGFloat endAngle = isTilt ? to : (direction < 0 ? -kPi / 2 - 0.35 : to);
    const CGPoint tip{centre.x + radius * std::cos(endAngle), centre.y + radius * std::sin(endAngle)};
    // The arrow head points along the arc's direction at its end.
    const CGFloat heading = endAngle + (direction > 0 ? kPi / 2 : -kPi / 2);
    UIBezierPath head;
    const CGFloat len = 0.35 * r;
    // The point lies `len` beyond the arc's end and the two rear corners 126 degrees to either
    // side of the heading, so the triangle covers the round cap.
    head.moveTo({tip.x + len * std::cos(heading), tip.y + len * std::sin(heading)});
    head.addLineTo({tip.x + 0.6 * len * std::cos(heading + 2.2), tip.y + 0.6 * len * std::sin(heading + 2.2)});
    head.addLineTo({tip.x + 0.6 * len * std::cos(heading - 2.2), tip.y + 0.6 * len * std::sin(heading - 2.2)});
    head.close();
    canvas.fill(head, kGreen);
}

constexpr graphics::CGSize kAvatarSize{120, 120};
constexpr CGPoint kAvatarCentre{60, 58};
constexpr CGFloat kHeadRadius = 26;

// Describes an avatar without drawing it. The lambda runs after this function has returned, so it
// captures its values by copy. An arrowDirection of 0 means no arrow.
ResourceImage avatar(std::string name, Pose pose, CGFloat arrowDirection = 0, bool isTilt = false) {
    return {std::move(name), kAvatarSize, [pose, arrowDirection, isTilt](Canvas& canvas) {
                drawBadge(canvas, {0, 0, kAvatarSize.width, kAvatarSize.height});
                canvas.save();
                canvas.clip(UIBezierPath::ovalInRect({0, 0, kAvatarSize.width, kAvatarSize.height}));
                drawPerson(canvas, kAvatarCentre, kHeadRadius, pose);
                // The clip trims the shoulders to the round badge; it is lifted here so that the
                // arrow is not cut by it.
                canvas.restore();
                if (arrowDirection != 0) drawTurnArrow(canvas, kAvatarCentre, kHeadRadius, arrowDirection, isTilt);
            }};
}

// Three steps joined by a line; the first `done` are filled green with a tick.
ResourceImage track(int done) {
    // Being constexpr, it can be read in the lambda without a capture.
    constexpr graphics::CGSize size{150, 30};
    return {"gestureTrack" + std::to_string(done), size, [done](Canvas& canvas) {
                const CGFloat y = size.height / 2;
                for (int i = 0; i < 2; ++i) {
                    // Bar i joins steps i and i + 1 and is green only when both are done: with
                    // done = 2 the first bar is green and the second grey. The bars are drawn
                    // before the dots, which cover their ends.
                    canvas.fill(CGRect(25 + 50 * i, y - 2, 50, 4), i < done - 1 ? kGreen : kTrackGrey);
                }
                for (int i = 0; i < 3; ++i) {
                    // The 50.0 keeps the sum a floating value; an int result would be a narrowing
                    // conversion inside the braces.
                    const CGRect dot{25 + 50.0 * i - 11, y - 11, 22, 22};
                    if (i < done) {
                        canvas.fill(UIBezierPath::ovalInRect(dot), kGreen);
                        UIBezierPath tick;
                        tick.moveTo({dot.midX() - 5, dot.midY()});
                        tick.addLineTo({dot.midX() - 1.5, dot.midY() + 4});
                        tick.addLineTo({dot.midX() + 5.5, dot.midY() - 4});
                        tick.lineWidth = 2.5;
                        tick.lineCapStyle = graphics::CGLineCap::round;
                        tick.lineJoinStyle = graphics::CGLineJoin::round;
                        canvas.stroke(tick, kArrow);
                    } else {
                        canvas.fill(UIBezierPath::ovalInRect(dot), UIColor::white());
                        // Inset by half the stroke's width, so the ring's outer edge matches the
                        // size of a filled dot.
                        auto ring = UIBezierPath::ovalInRect(dot.insetBy(1.5, 1.5));
                        ring.lineWidth = 3;
                        canvas.stroke(ring, kTrackGrey);
                    }
                }
            }};
}

}  // namespace

void addGestureImages(ImageList& images) {
    // Tracks exist for 0, 1 and 2 finished steps; there is no picture with all three done.
    for (int done = 0; done <= 2; ++done) images.push_back(track(done));

    const Pose straight{};
    images.push_back(avatar("lookStraight", straight));
    // Each gesture has a first frame looking straight ahead and a second showing the movement. The
    // arrow's sign must match the sign of `turn` or `tilt`, or the arrow contradicts the head.
    images.push_back(avatar("lookLeft-1", straight));
    images.push_back(avatar("lookLeft-2", {-0.9, 0, Mouth::smile}, -1));
    images.push_back(avatar("lookRight-1", straight));
    images.push_back(avatar("lookRight-2", {0.9, 0, Mouth::smile}, 1));
    images.push_back(avatar("tiltLeft-1", straight));
    // A tilt of -0.45 radians is about 26 degrees anticlockwise. The final `true` selects the
    // steeper arc down one side.
    images.push_back(avatar("tiltLeft-2", {0, -0.45, Mouth::smile}, -1, true));
    images.push_back(avatar("tiltRight-1", straight));
    images.push_back(avatar("tiltRight-2", {0, 0.45, Mouth::smile}, 1, true));
    images.push_back(avatar("sadGuy", {0, 0, Mouth::frown}));

    images.push_back({"multipleFaces", kAvatarSize, [](Canvas& canvas) {
                          drawBadge(canvas, {0, 0, kAvatarSize.width, kAvatarSize.height});
                          canvas.save();
                          canvas.clip(UIBezierPath::ovalInRect({0, 0, kAvatarSize.width, kAvatarSize.height}));
                          // The two heads turn slightly towards each other. Their shoulders
                          // overlap between about x = 44 and 72, where the person drawn second is
                          // in front.
                          drawPerson(canvas, {36, 56}, 19, {0.3, 0, Mouth::flat});
                          drawPerson(canvas, {84, 62}, 21, {-0.3, 0, Mouth::flat});
                          canvas.restore();
                      }});
}

}  // namespace resource_images
