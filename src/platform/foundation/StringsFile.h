#pragma once

#include <map>
#include <string>
#include <string_view>

#include "foundation/Expected.h"

namespace foundation {

// Parser of the platform's ".strings" localisation tables:
//
//   /* Title of the capture screen */
//   "docCaptureTitle" = "Capture your card";
//   // line comments too
//   "escapes" = "Tab\t, quote \", backslash \\, newline \n, \U00E9";
//
// Keys and values are quoted (bare words of letters, digits and "_.-" are accepted
// too); every entry ends with ";". A later entry replaces an earlier one of the same key.
// Malformed input is an error naming the line, never a partial table.
using StringsTable = std::map<std::string, std::string>;

Expected<StringsTable, std::string> parseStringsFile(std::string_view text);

}  // namespace foundation
