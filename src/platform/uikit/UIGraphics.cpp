/*
 * Keeps the stack of drawing contexts whose top is the current one, so nested pushes restore the
 * outer context when popped.
 */
#include "uikit/UIGraphics.h"

#include <vector>

namespace uikit {

namespace {
std::vector<CGContextRef>& contextStack() {
    static std::vector<CGContextRef> stack;
    return stack;
}
}  // namespace

CGContextRef UIGraphicsGetCurrentContext() {
    auto& stack = contextStack();
    return stack.empty() ? nullptr : stack.back();
}

void UIGraphicsPushContext(CGContextRef context) { contextStack().push_back(context); }

void UIGraphicsPopContext() {
    auto& stack = contextStack();
    // A pop without a matching push is ignored.
    if (!stack.empty()) stack.pop_back();
}

}  // namespace uikit
