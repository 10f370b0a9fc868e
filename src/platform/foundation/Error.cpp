/*
 * Picks an error's display text, treating a description entry that is not a string as if it were
 * missing.
 */
#include "foundation/Error.h"

namespace foundation {

std::string Error::localizedDescription() const {
    if (const Value* v = find(userInfo, kLocalizedDescriptionKey)) {
        if (const std::string* s = v->string()) return *s;
    }
    return "The operation couldn't be completed. (" + domain + " error " + std::to_string(code) + ".)";
}

}  // namespace foundation
