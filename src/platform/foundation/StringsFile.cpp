/*
 * Turns the text of a strings table into a key-to-value map in one forward pass. A single position
 * moves through the text: parse() loops over entries, skips spaces and comments between tokens,
 * and has the token readers decode quoted or bare words into UTF-8 strings. The readers report
 * failure by returning false and leaving a message, which parse() turns into an error with a line
 * number. The first failure ends the parse and drops the entries gathered so far.
 */
#include "foundation/StringsFile.h"

#include <cctype>
#include <cstdint>

namespace foundation {

namespace {

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Callers pass at most 0x10FFFF and never a surrogate, so four bytes are enough. The lead byte's
// high bits give the sequence length and each following byte carries six bits: 0xE9 gives 0xC3
// (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Holds a view, not a copy, so the text must outlive the parser. The position never passes the end
// of the text; substr would throw if it did.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {
        // A UTF-8 byte-order mark is allowed at the start.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    Expected<StringsTable, std::string> parse() {
        StringsTable table;
        for (;;) {
            if (!skipSpaceAndComments()) return fail("unterminated comment");
            // The end of the text is a success only here, between entries; anywhere later it fails
            // one of the checks below.
            if (atEnd()) return table;
            std::string key, value;
            if (!readToken(key)) return fail(error_);
            if (!skipSpaceAndComments()) return fail("unterminated comment");
            if (peek() == ';') {
                // "key"; alone means the value is the key.
                ++pos_;
                table[key] = key;
                continue;
            }
            // At the end of the text peek() gives a NUL, which matches no delimiter, so a cut-off
            // entry fails here too.
            if (peek() != '=') return fail("expected '=' after key \"" + key + "\"");
            ++pos_;
            if (!skipSpaceAndComments()) return fail("unterminated comment");
            if (!readToken(value)) return fail(error_);
            if (!skipSpaceAndComments()) return fail("unterminated comment");
            if (peek() != ';') return fail("expected ';' after value of \"" + key + "\"");
            ++pos_;
            // Assignment through operator[] lets a later duplicate replace the earlier value;
            // emplace would keep the first.
            table[std::move(key)] = std::move(value);
        }
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    // The line is one plus the newlines before the position. An unclosed comment is reported where
    // it opens, since the position stays there, but an unclosed string at the last line, since
    // reading it ran to the end.
    Expected<StringsTable, std::string> fail(const std::string& what) const {
        int line = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
        return Expected<StringsTable, std::string>::failure("line " + std::to_string(line) + ": " + what);
    }

    bool skipSpaceAndComments() {
        for (;;) {
            while (!atEnd() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_.substr(pos_, 2) == "/*") {
                const auto end = text_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) return false;
                pos_ = end + 2;
            } else if (text_.substr(pos_, 2) == "//") {
                const auto end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                return true;
            }
        }
    }

    // A slash is part of a bare word, so "a//b" is one word; a comment after a word needs a space
    // before it.
    static bool isBareChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '$' || c == ':' ||
               c == '/';
    }

    bool readToken(std::string& out) {
        if (peek() == '"') return readQuoted(out);
        const std::size_t start = pos_;
        while (!atEnd() && isBareChar(text_[pos_])) ++pos_;
        // An empty bare word is an error, though a quoted key or value may be empty.
        if (pos_ == start) {
            error_ = atEnd() ? "unexpected end of file" : std::string("unexpected character '") + peek() + "'";
            return false;
        }
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }

    // Reads exactly the given number of digits, most significant first: 00E9 gives 14 * 16 + 9 =
    // 233. On failure the position rests on the offending character.
    bool readHex(std::size_t digits, std::uint32_t& cp) {
        cp = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (atEnd() || !std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
                error_ = "bad \\U escape";
                return false;
            }
            const char c = text_[pos_++];
            cp = cp * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
        }
        return true;
    }

    // Called with the position on the opening quote; on success it ends just past the closing one.
    // Raw line breaks inside the quotes are kept as text.
    bool readQuoted(std::string& out) {
        ++pos_;  // opening quote
        out.clear();
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the very last character leaves the loop and counts as an unterminated
            // string.
            if (atEnd()) break;
            const char e = text_[pos_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '\\': out += '\\'; break;
            case 'U':
            case 'u': {
                std::uint32_t cp;
                if (!readHex(4, cp)) return false;
                // A surrogate pair is written as two escapes. A surrogate without its
                // partner has no UTF-8 form: it becomes U+FFFD, and whatever follows it
                // is read as usual.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    const std::size_t next = pos_;
                    std::uint32_t low = 0;
                    // The size test comes first, so the two index reads stay inside the text.
                    // Without a second escape low stays 0, which is no low surrogate.
                    if (text_.substr(pos_, 2).size() == 2 && text_[pos_] == '\\' &&
                        (text_[pos_ + 1] == 'U' || text_[pos_ + 1] == 'u')) {
                        pos_ += 2;
                        if (!readHex(4, low)) return false;
                    }
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // Goes back to just after the first escape, so \UD83D\U0041 yields U+FFFD
                        // and then "A".
                        pos_ = next;
                        cp = kReplacementCharacter;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = kReplacementCharacter;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                // An unknown escape drops the backslash and keeps the character: \q becomes q.
                out += e;
                break;
            }
        }
        error_ = "unterminated string";
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // Set by a reader just before it returns false; meaningful only then.
    std::string error_;
};

}  // namespace

Expected<StringsTable, std::string> parseStringsFile(std::string_view text) {
    return Parser(text).parse();
}

}  // namespace foundation
