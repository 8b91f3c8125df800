// Tokens of Io source text.
#pragma once

#include <string>
#include <string_view>

namespace iovm {

enum class Tok { Name, Op, Number, String, Open, Close, Comma, Terminator, End, Error };

struct Token {
    Tok kind = Tok::End;
    std::string text;      // name, operator, string value, or error text
    double number = 0;
    char bracket = 0;      // '(' '[' '{' for Open, ')' ']' '}' for Close
    int line = 1;
    bool spaceBefore = false;  // whitespace (not a line end) before the token
    bool argsFollow = false;   // an argument list opens right after this name or operator
};

class Lexer {
public:
    explicit Lexer(std::string_view src) : s_(src) {}
    Token next(bool operandPosition);
    int line() const { return line_; }

private:
    bool skipSpaceAndComments(bool &sawSpace, Token &err);
    std::string_view s_;
    size_t i_ = 0;
    int line_ = 1;
};

bool isOpChar(char c);

}  // namespace iovm
