#include "Core/GlobalMethods.h"

#include "foundation/Bundle.h"

namespace kavori {

GlobalMethods& GlobalMethods::shared() {
    static GlobalMethods* instance = new GlobalMethods();
    return *instance;
}

std::string GlobalMethods::getLocalizedString(const std::string& key, const std::string& defaultValue) const {
    if (auto text = foundation::Bundle::main()->lookupLocalizedString(key)) return *text;
    return defaultValue;
}

foundation::Error GlobalMethods::getNSError(const std::string& message, KavoriParams::Error error) const {
    const std::string& text = message.empty() ? KavoriParams::defaultMessage(error) : message;
    return foundation::Error{kKavoriErrorDomain, KavoriParams::rawValue(error),
                             {{foundation::kLocalizedDescriptionKey, foundation::Value(text)}}};
}

}  // namespace kavori
