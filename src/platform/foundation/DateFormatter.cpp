/*
 * Walks the pattern from left to right, copying quoted text and replacing each run of one repeated
 * letter by a date field whose width is the run's length. The fields come from a local-time
 * breakdown of the date, except the milliseconds, which are taken from the time point itself.
 */
#include "foundation/DateFormatter.h"

#include <ctime>

namespace foundation {

namespace {

std::string padded(long value, std::size_t width) {
    std::string s = std::to_string(value);
    // Only widens: 12 with width 1 stays "12".
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s;
}

}  // namespace

std::string DateFormatter::string(std::chrono::system_clock::time_point date) const {
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count() % 1000;

    std::string out;
    const std::string& p = pattern_;
    for (std::size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '\'') {
            // Quoted literal; '' inside or alone is one quote.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                out += '\'';
                i += 2;
                continue;
            }
            std::size_t j = i + 1;
            while (j < p.size()) {
                // A doubled quote must be tested before a closing one, so that 'o''clock' gives
                // o'clock.
                if (p[j] == '\'' && j + 1 < p.size() && p[j + 1] == '\'') {
                    out += '\'';
                    j += 2;
                } else if (p[j] == '\'') {
                    break;
                } else {
                    out += p[j++];
                }
            }
            // Steps past the closing quote. When there is none, j is the pattern's size and i
            // passes it, which ends the loop.
            i = j + 1;
            continue;
        }
        std::size_t n = 1;
        while (i + n < p.size() && p[i + n] == c) ++n;
        switch (c) {
        case 'y':
            // Only a run of exactly two shortens the year: 2026 gives "26" for yy but "2026" for
            // y.
            out += n == 2 ? padded((tm.tm_year + 1900) % 100, 2) : padded(tm.tm_year + 1900, n);
            break;
        case 'M': out += padded(tm.tm_mon + 1, n); break;
        case 'd': out += padded(tm.tm_mday, n); break;
        case 'H': out += padded(tm.tm_hour, n); break;
        // Hours 0 and 12 both show as 12, and 13 as 1.
        case 'h': out += padded(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, n); break;
        case 'm': out += padded(tm.tm_min, n); break;
        case 's': out += padded(tm.tm_sec, n); break;
        // Padded before it is cut, so 7 ms is "007" and S gives "0"; longer runs still give three
        // digits.
        case 'S': out += padded(ms, 3).substr(0, n); break;
        case 'a': out += tm.tm_hour < 12 ? "AM" : "PM"; break;
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

}  // namespace foundation
