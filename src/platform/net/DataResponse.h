#pragma once

#include <optional>
#include <string>

#include "foundation/Error.h"
#include "foundation/Expected.h"
#include "net/HTTPURLResponse.h"

namespace net {

// What a response handler receives: the HTTP response when one arrived (also beside
// some failures), the raw reply bytes, and the decoded value or the failure.
template <class T>
struct DataResponse {
    std::optional<HTTPURLResponse> response;
    std::string data;
    foundation::Expected<T, foundation::Error> result;
};

enum class JSONReadingOptions {
    none,            // the top level must be an object or an array
    allowFragments,  // a bare string, number, Bool or null decodes as well
};

}  // namespace net
