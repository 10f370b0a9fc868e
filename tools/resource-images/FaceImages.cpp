// The pictures of the face capture screen (capture, camera switch and close buttons,
// drawn as templates that the buttons tint) and the icons of the face instructions tips.
#include <cmath>
#include <numbers>

#include "ResourceImages.h"

namespace resource_images {

namespace {

using graphics::Canvas;
using graphics::CGPoint;
using graphics::CGRect;
using graphics::UIBezierPath;
using graphics::UIColor;

constexpr UIColor kInk = UIColor::rgb255(42, 62, 80);        // the framework's dark blue
constexpr UIColor kWarm = UIColor::rgb255(242, 169, 59);     // light and sun
constexpr UIColor kForbid = UIColor::rgb255(235, 87, 87);    // the slash of a "don't"
constexpr UIColor kTemplate = UIColor::black();              // buttons draw these in their tint

UIBezierPath line(CGPoint a, CGPoint b, double width) {
    UIBezierPath p;
    p.moveTo(a);
    p.addLineTo(b);
    p.lineWidth = width;
    p.lineCapStyle = graphics::CGLineCap::round;
    return p;
}

UIBezierPath circle(CGPoint c, double r) { return UIBezierPath::ovalInRect({c.x - r, c.y - r, 2 * r, 2 * r}); }

void sun(Canvas& canvas, CGPoint c, double r, const UIColor& colour) {
    canvas.fill(circle(c, r), colour);
    // Eight rays, 45 degrees apart, start 3 outside the disc and end 7 outside it. With r = 7 they
    // run from 10 to 14 from the centre.
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        canvas.stroke(line({c.x + std::cos(a) * (r + 3), c.y + std::sin(a) * (r + 3)},
                           {c.x + std::cos(a) * (r + 7), c.y + std::sin(a) * (r + 7)}, 2),
                      colour);
    }
}

// A head and shoulders outline, the face of every tip.
void head(Canvas& canvas, CGPoint c, double r, const UIColor& colour) {
    auto face = circle(c, r);
    face.lineWidth = 2;
    canvas.stroke(face, colour);
    UIBezierPath shoulders;
    // The arc's centre lies 2.6 r below the head's and its radius is 1.6 r, so its top is exactly
    // r below, where the head's circle ends. For r = 7 at y = 19 both meet at y = 26. Changing one
    // factor alone opens a gap or pushes the shoulders into the face.
    shoulders.addArc({c.x, c.y + r * 2.6}, r * 1.6, std::numbers::pi * 1.12, std::numbers::pi * 1.88, true);
    shoulders.lineWidth = 2;
    shoulders.lineCapStyle = graphics::CGLineCap::round;
    canvas.stroke(shoulders, colour);
}

// The red stroke across an icon that says "not this".
void slash(Canvas& canvas, const CGRect& box) {
    canvas.stroke(line({box.minX() + 4, box.minY() + 4}, {box.maxX() - 4, box.maxY() - 4}, 3), kForbid);
}

void captureButton(Canvas& canvas) {
    // A stroke is centred on its path, so the ring covers radii 31 to 35. That leaves 1 unit to
    // the edge of the 72-unit picture and a gap of 5 round the inner disc.
    auto ring = circle({36, 36}, 33);
    ring.lineWidth = 4;
    canvas.stroke(ring, kTemplate);
    canvas.fill(circle({36, 36}, 26), kTemplate);
}

void cameraSwitch(Canvas& canvas) {
    // A camera body with its lens cut out, and two arrows turning round the lens.
    auto body = UIBezierPath::roundedRect({3, 9, 30, 22}, 4);
    // The bump reaches down to y = 11 while the body starts at y = 9, so the two overlap and no
    // seam shows.
    UIBezierPath bump = UIBezierPath::roundedRect({12, 5, 12, 6}, 2);
    body.append(bump);
    canvas.fill(body, kTemplate);
    canvas.save();
    // clear() takes a rectangle, so the clip is what makes the hole round. The save and restore
    // around it keep the clip from affecting the arrows drawn next.
    canvas.clip(UIBezierPath::ovalInRect({10, 12, 16, 16}));
    canvas.clear({10, 12, 16, 16});
    canvas.restore();
    const CGPoint c{18, 20};
    // The two arcs start half a turn apart and each sweeps 0.7 pi, or 126 degrees, which leaves a
    // gap of 54 degrees between one's end and the other's start.
    for (double start : {std::numbers::pi * 0.15, std::numbers::pi * 1.15}) {
        UIBezierPath arrow;
        arrow.addArc(c, 5, start, start + std::numbers::pi * 0.7, true);
        arrow.lineWidth = 1.8;
        arrow.lineCapStyle = graphics::CGLineCap::round;
        canvas.stroke(arrow, kTemplate);
        const double end = start + std::numbers::pi * 0.7;
        // The arc's last point, on the same centre and radius of 5; a change to the arc's radius
        // must be repeated here.
        const CGPoint tip{c.x + std::cos(end) * 5, c.y + std::sin(end) * 5};
        UIBezierPath head;
        head.moveTo({tip.x + std::cos(end - 0.9) * 3.2, tip.y + std::sin(end - 0.9) * 3.2});
        head.addLineTo(tip);
        head.addLineTo({tip.x + std::cos(end + 2.4) * 3.2, tip.y + std::sin(end + 2.4) * 3.2});
        head.lineWidth = 1.8;
        head.lineCapStyle = graphics::CGLineCap::round;
        head.lineJoinStyle = graphics::CGLineJoin::round;
        canvas.stroke(head, kTemplate);
    }
}

void closeButton(Canvas& canvas) {
    // Both strokes cross at (12, 12), the middle of the 24-unit picture.
    canvas.stroke(line({5, 5}, {19, 19}, 2.6), kTemplate);
    canvas.stroke(line({19, 5}, {5, 19}, 2.6), kTemplate);
}

void tipLighting(Canvas& canvas) {
    sun(canvas, {31, 9}, 4, kWarm);
    head(canvas, {17, 19}, 7, kInk);
}

void tipHoldPhone(Canvas& canvas) {
    auto phone = UIBezierPath::roundedRect({12, 3, 16, 34}, 3);
    phone.lineWidth = 2;
    canvas.stroke(phone, kInk);
    canvas.stroke(line({18, 33}, {22, 33}, 2), kInk);
    // At this radius the shoulders reach at most 5.6 to each side of x = 20, so the figure stays
    // inside the phone, which spans 12 to 28.
    head(canvas, {20, 15}, 3.5, kInk);
}

void tipBrightLight(Canvas& canvas) {
    sun(canvas, {20, 20}, 7, kWarm);
    // The slash comes last so that it lies over the icon; the other "don't" tips keep the same
    // order.
    slash(canvas, {0, 0, 40, 40});
}

void tipNoGlasses(Canvas& canvas) {
    // The x values are lens centres: the lenses span 4 to 18 and 22 to 36, and the bridge below
    // joins their inner edges.
    for (double x : {11.0, 29.0}) {
        auto lens = UIBezierPath::roundedRect({x - 7, 15, 14, 10}, 4);
        lens.lineWidth = 2;
        canvas.stroke(lens, kInk);
    }
    canvas.stroke(line({18, 18}, {22, 18}, 2), kInk);
    slash(canvas, {0, 0, 40, 40});
}

void tipNoHat(Canvas& canvas) {
    UIBezierPath crown;
    crown.moveTo({11, 25});
    // With both control points at y = 6 the curve peaks at 0.25 * 25 + 0.75 * 6 = 10.75, not at 6.
    crown.addCurveTo({29, 25}, {11, 6}, {29, 6});
    crown.close();
    canvas.fill(crown, kInk);
    // The brim starts at y = 24, one unit above the crown's base, so the two join without a gap.
    canvas.fill(UIBezierPath::roundedRect({4, 24, 32, 5}, 2.5), kInk);
    slash(canvas, {0, 0, 40, 40});
}

}  // namespace

// The drawing functions use fixed coordinates, so each size belongs to its function: captureButton
// centres on (36, 36) because its picture is 72 square. Change the two together.
void addFaceImages(ImageList& images) {
    images.push_back({"faceCaptureButton", {72, 72}, captureButton});
    images.push_back({"faceCameraSwitch", {36, 36}, cameraSwitch});
    images.push_back({"faceClose", {24, 24}, closeButton});
    images.push_back({"faceTipLighting", {40, 40}, tipLighting});
    images.push_back({"faceTipHoldPhone", {40, 40}, tipHoldPhone});
    images.push_back({"faceTipBrightLight", {40, 40}, tipBrightLight});
    images.push_back({"faceTipNoGlasses", {40, 40}, tipNoGlasses});
    images.push_back({"faceTipNoHat", {40, 40}, tipNoHat});
}

}  // namespace resource_images
