// Splits Io source text into tokens.
#include "lexer.hpp"

#include <array>
#include <cctype>
#include <cstdlib>

namespace iovm {

namespace {

// Character classes, by byte.
enum : unsigned char { kDigit = 1, kLetter = 2, kOp = 4, kSpace = 8 };

// Built at compile time; a byte has at most one class. Quotes, brackets, comma, semicolon, '#' and
// '\n' have none and are matched by hand before the class tests in scan; a byte nobody matches,
// such as a backtick, ends as an Error token.
constexpr auto kClasses = [] {
    std::array<unsigned char, 256> t{};
    for (int c = '0'; c <= '9'; c++) t[c] = kDigit;
    // ASCII letters only, whatever the locale; other bytes are parts of UTF-8 names
    for (int c = 'a'; c <= 'z'; c++) t[c] = t[c - 'a' + 'A'] = kLetter;
    for (int c = 0x80; c < 256; c++) t[c] = kLetter;
    t['_'] = kLetter;
    for (unsigned char c : std::string_view(":.'~!@$%^&*-+/=|\\<>?")) t[c] = kOp;
    // '\n' is left out on purpose: skipping must stop at it, since scan turns it into a
    // Terminator.
    for (unsigned char c : std::string_view(" \t\r\f\v")) t[c] = kSpace;
    return t;
}();

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be a negative
// index.
bool is(char c, unsigned char classes) { return kClasses[static_cast<unsigned char>(c)] & classes; }
bool isDigit(char c) { return is(c, kDigit); }
bool isNameStart(char c) { return is(c, kLetter); }
bool isNameChar(char c) { return is(c, kLetter | kDigit); }

}  // namespace

bool isOpChar(char c) { return is(c, kOp); }

// Leaves i_ at the first byte of the next token or at the end of the text. False means an
// unterminated block comment, with err filled in. A line comment stops before its '\n', so the
// line still ends in a Terminator.
bool Lexer::skipSpaceAndComments(bool &sawSpace, Token &err) {
    while (i_ < s_.size()) {
        char c = s_[i_];
        if (is(c, kSpace)) {
            sawSpace = true;
            i_++;
        } else if (c == '\\' && joinsLine()) {
            sawSpace = true;
        } else if (c == '#' || (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/')) {
            while (i_ < s_.size() && s_[i_] != '\n') i_++;
        } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
            int startLine = line_;
            int startColumn = int(i_ - lineStart_) + 1;
            i_ += 2;
            while (i_ + 1 < s_.size() && !(s_[i_] == '*' && s_[i_ + 1] == '/')) {
                if (s_[i_] == '\n') {
                    line_++;
                    lineStart_ = i_ + 1;
                }
                i_++;
            }
            if (i_ + 1 >= s_.size()) {
                err.kind = Tok::Error;
                err.text = "unterminated comment";
                err.line = startLine;
                err.column = startColumn;
                return false;
            }
            i_ += 2;
            sawSpace = true;
        } else {
            break;
        }
    }
    return true;
}

// A backslash with only spaces or tabs after it up to the line end joins the
// next line to this one: skips them and the line end.
bool Lexer::joinsLine() {
    // Works on a copy of the position: when no line end follows, i_ is still at the backslash,
    // which scan then reads as an operator character.
    size_t j = i_ + 1;
    while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) j++;
    if (j < s_.size() && s_[j] == '\r') j++;
    if (j >= s_.size() || s_[j] != '\n') return false;
    i_ = j + 1;
    line_++;
    lineStart_ = i_;
    return true;
}

// Wraps scan with what depends on where the token ended. character is counted from the start of
// the line the token ends on, so for a string over several lines it belongs to a later line than
// t.line.
Token Lexer::next(bool operandPosition) {
    Token t = scan(operandPosition);
    t.character = int(i_ - lineStart_);
    t.source = s_.substr(tokStart_, i_ - tokStart_);
    if (t.kind == Tok::End) {
        // The end is reported where the last real token ended, not after trailing blank lines:
        // with "foo" alone on the last line of code, column and character are both 3. Zero means
        // no such token was seen, and End keeps its own position.
        if (lastLine_) {
            t.line = lastLine_;
            t.character = t.column = lastCharacter_;
        }
    } else if (t.kind != Tok::Error && !(t.kind == Tok::Terminator && t.text == "\n")) {
        lastLine_ = line_;
        lastCharacter_ = t.character;
    }
    return t;
}

// Picks the token by its first character, and the order of the tests counts: numbers come before
// operators because '.' is also an operator character.
Token Lexer::scan(bool operandPosition) {
    Token t;
    bool space = false;
    if (!skipSpaceAndComments(space, t)) return t;
    t.spaceBefore = space;
    // Taken before the token is read, so a string over several lines reports the line it opens on.
    t.line = line_;
    t.column = int(i_ - lineStart_) + 1;
    tokStart_ = i_;
    if (i_ >= s_.size()) {
        t.kind = Tok::End;
        return t;
    }
    char c = s_[i_];
    if (c == '\n' || c == ';') {
        t.kind = Tok::Terminator;
        t.text = s_.substr(i_, 1);
        i_++;
        if (c == '\n') {
            line_++;
            lineStart_ = i_;
        }
        return t;
    }
    if (c == '(' || c == '[' || c == '{') {
        t.kind = Tok::Open;
        t.bracket = c;
        i_++;
        return t;
    }
    if (c == ')' || c == ']' || c == '}') {
        t.kind = Tok::Close;
        t.bracket = c;
        i_++;
        return t;
    }
    if (c == ',') {
        t.kind = Tok::Comma;
        i_++;
        return t;
    }
    if (c == '"') {
        // Tested before the plain string, which would read the first two quotes as an empty one.
        // No escapes are handled in the body.
        if (s_.substr(i_, 3) == "\"\"\"") {
            size_t end = s_.find("\"\"\"", i_ + 3);
            if (end == std::string_view::npos) {
                t.kind = Tok::Error;
                t.text = "unterminated triple-quoted string";
                return t;
            }
            std::string_view body = s_.substr(i_ + 3, end - i_ - 3);
            for (size_t k = 0; k < body.size(); k++)
                if (body[k] == '\n') {
                    line_++;
                    // i_ is still at the opening quotes here, so body[k] is source byte i_ + 3 +
                    // k. With i_ = 10 and a newline at k = 4, that is byte 17 and the next line
                    // starts at 18.
                    lineStart_ = i_ + 3 + k + 1;
                }
            t.kind = Tok::String;
            t.triple = true;
            t.text = body;
            i_ = end + 3;
            return t;
        }
        i_++;
        size_t start = i_;
        // The common case: without a backslash the value is just the source between the quotes.
        // This loop also stops at a backslash or the end of the text, and both go on to the loop
        // below.
        while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\\') {
            if (s_[i_] == '\n') {
                line_++;
                lineStart_ = i_ + 1;
            }
            i_++;
        }
        if (i_ < s_.size() && s_[i_] == '"') {
            t.kind = Tok::String;
            t.text = s_.substr(start, i_++ - start);
            return t;
        }
        // escapes: the value is built in buf_
        std::string &out = buf_;
        // Starts with the plain part already scanned, whose newlines are counted, and goes on from
        // the backslash. The next string with escapes overwrites buf_, as does the error at the
        // end of scan.
        out.assign(s_.substr(start, i_ - start));
        while (true) {
            if (i_ >= s_.size()) {
                t.kind = Tok::Error;
                t.text = "unterminated string";
                return t;
            }
            char ch = s_[i_++];
            if (ch == '"') break;
            if (ch == '\n') {
                line_++;
                lineStart_ = i_;
            }
            // An escaped quote is consumed here and so never reaches the closing test above. A
            // backslash as the very last byte falls through, and the next round reports the string
            // as unterminated.
            if (ch == '\\' && i_ < s_.size()) {
                char e = s_[i_++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'a': out += '\a'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'v': out += '\v'; break;
                case 'e': out += '\x1b'; break;
                // Takes one digit only: "\012" is a zero byte followed by "12".
                case '0': out += '\0'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '\n':
                    line_++;
                    lineStart_ = i_;
                    out += e;
                    break;
                default: out += e; break;  // not an escape: the backslash goes
                }
                continue;
            }
            out += ch;
        }
        t.kind = Tok::String;
        t.text = out;
        return t;
    }
    size_t start = i_;
    // A sign is never part of the number. ".5" is one only in operand position; elsewhere the dot
    // is an operator and 5 the number.
    if (isDigit(c) || (c == '.' && operandPosition && i_ + 1 < s_.size() && isDigit(s_[i_ + 1]))) {
        size_t numStart = i_;
        double v;
        if (c == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
            i_ += 2;
            t.hex = true;
            size_t hexStart = i_;
            while (i_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[i_]))) i_++;
            // Goes through a 64-bit integer: values past 2^53 may be rounded in the double, and
            // those too big for 64 bits stop at the largest.
            v = double(std::strtoull(std::string(s_.substr(hexStart, i_ - hexStart)).c_str(), nullptr, 16));
        } else {
            while (i_ < s_.size() && isDigit(s_[i_])) i_++;
            // The dot is taken only with a digit after it, so "1.foo" gives 1 and leaves ".foo" to
            // be read next.
            if (i_ + 1 < s_.size() && s_[i_] == '.' && isDigit(s_[i_ + 1])) {
                i_++;
                while (i_ < s_.size() && isDigit(s_[i_])) i_++;
            }
            if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
                size_t save = i_;
                i_++;
                if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) i_++;
                if (i_ < s_.size() && isDigit(s_[i_])) {
                    while (i_ < s_.size() && isDigit(s_[i_])) i_++;
                } else {
                    // No digits after the 'e', so it is not an exponent: "2em" becomes the number
                    // 2 and the name "em".
                    i_ = save;
                }
            }
            v = std::strtod(std::string(s_.substr(numStart, i_ - numStart)).c_str(), nullptr);
        }
        t.kind = Tok::Number;
        t.number = v;
        t.text = s_.substr(start, i_ - start);
        return t;
    }
    if (isNameStart(c)) {
        while (i_ < s_.size() && isNameChar(s_[i_])) i_++;
        t.kind = Tok::Name;
        t.text = s_.substr(start, i_ - start);
        // Looks ahead without moving i_: spaces or tabs may stand between a name and its '(',
        // while an operator needs it directly after.
        size_t j = i_;
        while (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t')) j++;
        t.argsFollow = j < s_.size() && s_[j] == '(';
        return t;
    }
    if (isOpChar(c)) {
        // Takes the longest run, so ":=" is one token, and so is "+-" in "a+-b".
        while (i_ < s_.size() && isOpChar(s_[i_])) {
            // a comment starts inside an operator run
            if (s_[i_] == '/' && i_ + 1 < s_.size() && (s_[i_ + 1] == '/' || s_[i_ + 1] == '*') && i_ > start) break;
            i_++;
        }
        t.kind = Tok::Op;
        t.text = s_.substr(start, i_ - start);
        t.argsFollow = i_ < s_.size() && s_[i_] == '(';
        return t;
    }
    t.kind = Tok::Error;
    buf_ = std::string("unexpected character '") + c + "'";
    t.text = buf_;
    // Steps over the bad byte, so another call would go on after it.
    i_++;
    return t;
}

}  // namespace iovm
