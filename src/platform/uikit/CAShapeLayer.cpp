#include "uikit/CAShapeLayer.h"

#include <cairo.h>

namespace uikit {

void CAShapeLayer::drawInContext(cairo_t* cr) const {
    if (path.isEmpty()) return;
    cairo_save(cr);
    cairo_new_path(cr);
    path.addToContext(cr);
    if (fillColor) {
        cairo_set_fill_rule(cr, evenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_set_source_rgba(cr, fillColor->redComponent(), fillColor->greenComponent(), fillColor->blueComponent(),
                              fillColor->alphaComponent());
        cairo_fill_preserve(cr);
    }
    if (strokeColor && lineWidth > 0) {
        cairo_set_line_width(cr, lineWidth);
        cairo_set_source_rgba(cr, strokeColor->redComponent(), strokeColor->greenComponent(),
                              strokeColor->blueComponent(), strokeColor->alphaComponent());
        cairo_stroke_preserve(cr);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
}

}  // namespace uikit
