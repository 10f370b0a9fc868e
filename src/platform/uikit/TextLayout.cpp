/*
 * Measures and draws text through one shared layout builder, so wrapping, line limits and fonts
 * follow the same rules in both. Measuring uses a tiny context kept for the life of the process,
 * while drawing uses the canvas's own. The first use of either registers a cleanup at exit. The
 * kept context is an unguarded static, so calls must not overlap on different threads.
 */
#include "uikit/TextLayout.h"

#include <cstdlib>

#include <pango/pangocairo.h>

#include "uikit/UILabel.h"

namespace uikit {

namespace {

// The caller owns the result and must free it. Sizes are in pango units, 1024 to the point, so a
// 16 point font is set as 16384.
PangoFontDescription* description(const UIFont& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.familyName().c_str());
    // Points of the view coordinate space: one user-space unit per point.
    pango_font_description_set_absolute_size(d, font.pointSize() * PANGO_SCALE);
    PangoWeight w = PANGO_WEIGHT_NORMAL;
    switch (font.weight()) {
    case UIFont::Weight::regular: w = PANGO_WEIGHT_NORMAL; break;
    case UIFont::Weight::medium: w = PANGO_WEIGHT_MEDIUM; break;
    case UIFont::Weight::semibold: w = PANGO_WEIGHT_SEMIBOLD; break;
    case UIFont::Weight::bold: w = PANGO_WEIGHT_BOLD; break;
    }
    pango_font_description_set_weight(d, w);
    return d;
}

// The caller releases the returned layout with g_object_unref. A width of zero or less leaves the
// text unwrapped and without an ellipsis; otherwise one line is cut with an ellipsis, and lines of
// 0 wraps without limit.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const UIFont& font, graphics::CGFloat width,
                        std::int64_t lines, NSTextAlignment alignment) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = description(font);
    pango_layout_set_font_description(layout, d);
    // The layout keeps its own copy of the description, so this one can go at once.
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        if (lines == 1) {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        } else {
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            if (lines > 1) {
                // A negative height tells pango to count lines per paragraph instead of units: -3
                // allows three lines in each paragraph before the ellipsis.
                pango_layout_set_height(layout, -static_cast<int>(lines));
                pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
            }
        }
    }
    switch (alignment) {
    case NSTextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case NSTextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case NSTextAlignment::justified:
        pango_layout_set_justify(layout, TRUE);
        pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
        break;
    case NSTextAlignment::left:
    case NSTextAlignment::natural: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    return layout;
}

cairo_t* scratchContext = nullptr;

// At exit pango's default font map is released, so that leak checkers see only what
// the program itself lost. (fontconfig's own caches cannot be released safely while
// cairo may still hold fonts; LeakCheckerSuppressions.cpp covers them.)
void releaseFontCaches() {
    if (scratchContext) {
        cairo_surface_t* surface = cairo_get_target(scratchContext);
        // cairo_get_target hands out no ownership, so a reference is taken to keep the surface
        // valid after its context is destroyed.
        cairo_surface_reference(surface);
        cairo_destroy(scratchContext);
        cairo_surface_destroy(surface);
        scratchContext = nullptr;
    }
    // Done after the context is gone, since a context can itself hold a font from the map.
    pango_cairo_font_map_set_default(nullptr);
}

// A scratch context for measuring; the first use also arranges the release above.
cairo_t* scratch() {
    if (!scratchContext) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        scratchContext = cairo_create(surface);
        // The context holds its own reference to the surface. One pixel is enough because nothing
        // is painted on it.
        cairo_surface_destroy(surface);
        std::atexit(releaseFontCaches);
    }
    return scratchContext;
}

}  // namespace

graphics::CGSize TextLayout::measure(const std::string& text, const UIFont& font, graphics::CGFloat maxWidth,
                                     std::int64_t lines) {
    // A single line is measured with no width, so the result is its full natural width even where
    // draw would shorten it with an ellipsis.
    PangoLayout* layout = makeLayout(scratch(), text, font, lines == 1 ? 0 : maxWidth, lines, NSTextAlignment::left);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

void TextLayout::draw(graphics::Canvas& canvas, const std::string& text, const UIFont& font, const graphics::UIColor& color,
                      NSTextAlignment alignment, graphics::CGRect rect, std::int64_t lines) {
    if (text.empty() || rect.isEmpty()) return;
    cairo_t* cr = canvas.cairoContext();
    if (!cr) return;
    scratch();  // arranges the release of the font caches at exit
    PangoLayout* layout = makeLayout(cr, text, font, rect.width(), lines, alignment);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double height = double(logical.height) / PANGO_SCALE;
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.redComponent(), color.greenComponent(), color.blueComponent(),
                          color.alphaComponent() * canvas.alpha());
    // Horizontal alignment happens inside the layout's width; only the vertical offset is computed
    // here. A 20 point text in a 40 point rect starts 10 below the top, and a text taller than the
    // rect sticks out equally above and below.
    cairo_move_to(cr, rect.minX(), rect.minY() + (rect.height() - height) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

}  // namespace uikit

