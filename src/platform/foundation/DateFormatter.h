#pragma once

#include <chrono>
#include <string>

namespace foundation {

// Formats dates with a Unicode date pattern in the current locale's digits and the
// current time zone (the TZ environment, else the system's).
//
// Pattern letters: yyyy/yy year, MM/M month, dd/d day, HH/H hour 0-23, hh/h hour 1-12,
// mm minute, ss second, SSS milliseconds, a AM/PM; text in single quotes is literal
// ('' is a quote); any other character stands for itself.
//
//   foundation::DateFormatter f;
//   f.setDateFormat("dd-MM-yyyy");
//   f.string(std::chrono::system_clock::now());   // "18-12-2026"
class DateFormatter {
public:
    void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }

    std::string string(std::chrono::system_clock::time_point date) const;

private:
    std::string pattern_;
};

}  // namespace foundation
