// Parses tokens into message chains, rewriting operators and assignments
// into ordinary messages.
#include "lexer.hpp"
#include "vm.hpp"

#include <cctype>

namespace iovm {

namespace {

struct OpInfo {
    const char *name;
    int level;
};

constexpr OpInfo kOperators[] = {
    {"?", 0}, {"@", 0}, {"@@", 0}, {"**", 1}, {"*", 2}, {"/", 2}, {"%", 2}, {"+", 3}, {"-", 3},
    {"<<", 4}, {">>", 4}, {"<", 5}, {"<=", 5}, {">", 5}, {">=", 5}, {"==", 6}, {"!=", 6}, {"&", 7},
    {"^", 8}, {"|", 9}, {"and", 10}, {"&&", 10}, {"or", 11}, {"||", 11}, {"..", 12}, {"+=", 13},
    {"-=", 13}, {"*=", 13}, {"/=", 13}, {"%=", 13}, {"&=", 13}, {"^=", 13}, {"|=", 13}, {"<<=", 13},
    {">>=", 13}, {"return", 14},
};

int opLevel(const std::string &name) {
    for (const OpInfo &op : kOperators)
        if (name == op.name) return op.level;
    return -1;
}

bool isAssign(const std::string &name) { return name == ":=" || name == "=" || name == "::="; }

struct Chain {
    IoObject *head = nullptr;
    IoObject *tail = nullptr;
    bool empty() const { return head == nullptr; }
    void append(IoObject *m) {
        if (!head) head = m;
        else MSG(tail)->next = m;
        tail = m;
    }
};

class Parser {
public:
    Parser(Vm *vm, std::string_view src, std::string_view label)
        : vm_(vm), lx_(src), labelText_(label), label_(symbol(vm, label)) {}

    IoObject *parseAll() {
        Chain c = parseStatements();
        const Token &t = peek();
        if (t.kind == Tok::Close) fail(std::string("unmatched '") + t.bracket + "'", t.line);
        if (t.kind == Tok::Comma) fail("unexpected ','", t.line);
        return c.head;
    }

private:
    const Token &peek() {
        if (!has_) {
            tok_ = lx_.next(operandPos_);
            has_ = true;
            if (tok_.kind == Tok::Error) fail(tok_.text, tok_.line);
        }
        return tok_;
    }

    Token take() {
        peek();
        has_ = false;
        operandPos_ = !(tok_.kind == Tok::Name || tok_.kind == Tok::Number || tok_.kind == Tok::String ||
                        tok_.kind == Tok::Close);
        return std::move(tok_);
    }

    [[noreturn]] void fail(const std::string &what, int line) {
        raiseAt(vm_, "compile error: " + what + " on line " + std::to_string(line), "compile", labelText_, line);
    }

    IoObject *message(const std::string &name, int line) {
        return newMessage(vm_, symbol(vm_, name), label_, line);
    }

    void skipTerminators() {
        while (peek().kind == Tok::Terminator) take();
    }

    // Statements up to a ')', ',' or the end, joined by ';' messages.
    Chain parseStatements() {
        checkStack(vm_);
        Chain all;
        skipTerminators();
        while (true) {
            const Token &t = peek();
            if (t.kind == Tok::Close || t.kind == Tok::Comma || t.kind == Tok::End) break;
            int line = t.line;
            Chain st = parseExpr(14);
            if (st.empty()) fail("unexpected '" + peek().text + "'", line);
            if (!all.empty()) all.append(message(";", line));
            if (all.empty()) {
                all = st;
            } else {
                MSG(all.tail)->next = st.head;
                all.tail = st.tail;
            }
            const Token &after = peek();
            if (after.kind == Tok::Terminator) {
                skipTerminators();
            } else if (after.kind != Tok::Close && after.kind != Tok::Comma && after.kind != Tok::End) {
                fail("unexpected '" + after.text + "'", after.line);
            }
        }
        return all;
    }

    // An expression whose binary operators bind at most as loosely as maxLevel.
    Chain parseExpr(int maxLevel) {
        checkStack(vm_);
        Chain left = parseOperand();
        while (true) {
            const Token &t = peek();
            if (t.kind != Tok::Op && t.kind != Tok::Name) break;
            if (t.argsFollow) break;
            if (t.kind == Tok::Op && isAssign(t.text)) {
                assign(left);
                continue;
            }
            int level = opLevel(t.text);
            if (level < 0 || level > maxLevel || left.empty()) break;
            Token op = take();
            Chain rhs = parseExpr(op.text == "**" ? level : level - 1);
            IoObject *m = message(op.text, op.line);
            if (!rhs.empty()) MSG(m)->args.push_back(rhs.head);
            left.append(m);
        }
        return left;
    }

    void assign(Chain &left) {
        Token op = take();
        if (left.empty()) fail("nothing to assign to with '" + op.text + "'", op.line);
        IoObject *target = left.tail;
        Msg *tm = MSG(target);
        if (tm->cached) fail("cannot assign to a literal", op.line);
        if (!tm->args.empty())
            fail("cannot assign to '" + std::string(sv(tm->name)) + "(...)', a message with arguments", op.line);
        Chain rhs = parseExpr(14);
        if (rhs.empty()) fail("missing value after '" + op.text + "'", op.line);
        std::string name(sv(tm->name));
        const char *setter = "setSlot";
        if (op.text == "=") setter = "updateSlot";
        else if (op.text == "::=") setter = "newSlot";
        else if (!name.empty() && std::isupper(static_cast<unsigned char>(name[0]))) setter = "setSlotWithType";
        tm->name = symbol(vm_, setter);
        tm->args.push_back(stringLiteral(name, tm->line));
        tm->args.push_back(rhs.head);
    }

    IoObject *stringLiteral(const std::string &text, int line) {
        std::string quoted = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
        IoObject *m = message(quoted, line);
        MSG(m)->cached = symbol(vm_, text);
        return m;
    }

    // A chain of messages without binary operators.
    Chain parseOperand() {
        checkStack(vm_);
        Chain c;
        while (true) {
            const Token &t = peek();
            switch (t.kind) {
            case Tok::Name:
            case Tok::Op: {
                if (!t.argsFollow && t.kind == Tok::Op && isAssign(t.text)) return c;
                if (!t.argsFollow && opLevel(t.text) >= 0) {
                    if (!c.empty()) return c;
                    Token op = take();
                    Chain rhs = op.text == "return" ? parseExpr(13) : parseOperand();
                    IoObject *m = message(op.text, op.line);
                    if (!rhs.empty()) MSG(m)->args.push_back(rhs.head);
                    c.append(m);
                    if (op.text == "return") return c;
                    break;
                }
                Token name = take();
                IoObject *m = message(name.text, name.line);
                if (name.argsFollow) parseArgs(m);
                c.append(m);
                break;
            }
            case Tok::Number: {
                Token n = take();
                IoObject *m = message(n.text, n.line);
                MSG(m)->cached = num(vm_, n.number);
                c.append(m);
                break;
            }
            case Tok::String: {
                Token s = take();
                c.append(stringLiteral(s.text, s.line));
                break;
            }
            case Tok::Open: {
                const char *name = t.bracket == '(' ? "" : t.bracket == '[' ? "squareBrackets" : "curlyBrackets";
                IoObject *m = message(name, t.line);
                parseArgs(m);
                c.append(m);
                break;
            }
            default:
                return c;
            }
        }
    }

    void parseArgs(IoObject *m) {
        Token open = take();
        char close = open.bracket == '(' ? ')' : open.bracket == '[' ? ']' : '}';
        skipTerminators();
        if (peek().kind == Tok::Close) {
            Token c = take();
            if (c.bracket != close) fail(std::string("expected '") + close + "' but found '" + c.bracket + "'", c.line);
            return;
        }
        while (true) {
            int line = peek().line;
            Chain arg = parseStatements();
            const Token &t = peek();
            if (arg.empty() && t.kind != Tok::End) fail("empty argument", line);
            if (t.kind == Tok::End) fail(std::string("missing '") + close + "' to close '" + open.bracket + "'", open.line);
            MSG(m)->args.push_back(arg.head);
            Token sep = take();
            if (sep.kind == Tok::Comma) continue;
            if (sep.bracket != close)
                fail(std::string("expected '") + close + "' but found '" + sep.bracket + "'", sep.line);
            return;
        }
    }

    Vm *vm_;
    Lexer lx_;
    std::string labelText_;
    IoObject *label_;
    Token tok_;
    bool has_ = false;
    bool operandPos_ = true;
};

}  // namespace

IoObject *parse(Vm *vm, std::string_view source, std::string_view label) {
    Parser p(vm, source, label);
    return p.parseAll();
}

bool isOperatorName(std::string_view name) {
    return opLevel(std::string(name)) >= 0;
}

void initOperatorTable(Vm *vm) {
    IoObject *table = newObject(vm, vm->objectProto);
    IoObject *ops = newMap(vm);
    for (const OpInfo &op : kOperators) mapPut(ops, symbol(vm, op.name), num(vm, op.level));
    slotSet(table, symbol(vm, "operators"), ops);
    IoObject *assigns = newMap(vm);
    mapPut(assigns, symbol(vm, ":="), symbol(vm, "setSlot"));
    mapPut(assigns, symbol(vm, "="), symbol(vm, "updateSlot"));
    mapPut(assigns, symbol(vm, "::="), symbol(vm, "newSlot"));
    slotSet(table, symbol(vm, "assignOperators"), assigns);
    slotSet(table, vm->sym.type, symbol(vm, "OperatorTable"));
    vm->operatorTable = table;
    slotSet(vm->core, symbol(vm, "OperatorTable"), table);
}

}  // namespace iovm
