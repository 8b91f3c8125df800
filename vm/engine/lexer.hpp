// Tokens of Io source text.
#pragma once

#include <string>
#include <string_view>

namespace iovm {

enum class Tok { Name, Op, Number, String, Open, Close, Comma, Terminator, End, Error };

struct Token {
    Tok kind = Tok::End;
    // name, operator, number or string value, or error text: a view into the
    // source, or into the lexer's buffer (until its next token)
    std::string_view text;
    double number = 0;
    char bracket = 0;      // '(' '[' '{' for Open, ')' ']' '}' for Close
    int line = 1;
    bool spaceBefore = false;  // whitespace (not a line end) before the token
    bool argsFollow = false;   // an argument list opens right after this name or operator
    bool hex = false;          // a 0x number
    bool triple = false;       // a """...""" string
    int character = 0;         // column of the token's last character, from 1
    int column = 0;            // column of its first character, from 1 (of an error: where it starts)
    std::string_view source;   // the token as written (strings with their quotes)
};

class Lexer {
public:
    explicit Lexer(std::string_view src) : s_(src) {}
    Token next(bool operandPosition);
    int line() const { return line_; }
    int character() const { return int(i_ - lineStart_); }

private:
    bool skipSpaceAndComments(bool &sawSpace, Token &err);
    bool joinsLine();
    std::string_view s_;
    std::string buf_;  // a string's value with escapes, or an error text
    size_t i_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
    size_t tokStart_ = 0;
    // where the last token other than a line end ended: the end of input is
    // reported there
    int lastLine_ = 0;
    int lastCharacter_ = 0;
    Token scan(bool operandPosition);
};

bool isOpChar(char c);

}  // namespace iovm
