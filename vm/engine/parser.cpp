// Parses tokens into message chains as written, then shuffles operators and
// assignments into ordinary messages by the OperatorTable.
#include "parser.hpp"

#include "lexer.hpp"

#include <cctype>
#include <climits>

namespace iovm {

size_t chainLength(IoObject *head) {
    if (!head) return 0;
    // Brent: the marker jumps to the walker at each power of two.
    size_t power = 1, lam = 1, count = 1;
    IoObject *mark = head, *walk = MSG(head)->next;
    while (walk != mark) {
        if (!walk) return count;
        if (power == lam) {
            mark = walk;
            power *= 2;
            lam = 0;
        }
        walk = MSG(walk)->next;
        lam++;
        count++;
    }
    // a loop of lam messages: find where it starts
    IoObject *a = head, *b = head;
    for (size_t i = 0; i < lam; i++) b = MSG(b)->next;
    size_t mu = 0;
    while (a != b) {
        a = MSG(a)->next;
        b = MSG(b)->next;
        mu++;
    }
    return mu + lam;
}

namespace {

// Raises a compile error. Besides its text, the exception carries where the
// error is, as a Message does: `label`, `lineNumber` and `characterNumber`
// (the column, from 1; 0 when unknown).
[[noreturn]] void compileError(Vm *vm, const std::string &what, std::string_view label, int line, int character) {
    try {
        raiseAt(vm, "compile error: " + what, "compile", label, line);
    } catch (IoRaise &r) {
        slotSet(r.exception, symbol(vm, "label"), symbol(vm, label));
        slotSet(r.exception, symbol(vm, "lineNumber"), num(vm, line));
        slotSet(r.exception, symbol(vm, "characterNumber"), num(vm, character));
        throw;
    }
}

// The OperatorTable's maps as the parser reads them, without running code.
struct OpTable {
    Vm *vm;
    IoObject *ops = nullptr, *assigns = nullptr;

    // A compile error about the message m, at the given column.
    [[noreturn]] void error(IoObject *m, int column, const std::string &what) const {
        Msg *md = MSG(m);
        compileError(vm, what, md->label ? sv(md->label) : "", md->line, column);
    }

    explicit OpTable(Vm *v) : vm(v) {
        ops = table("operators");
        assigns = table("assignOperators");
    }
    IoObject *table(const char *name) {
        IoObject *v = vm->operatorTable ? lookup(vm->operatorTable, symbol(vm, name)) : nullptr;
        return v && tagOf(v) == vm->tags.map ? v : nullptr;
    }
    static IoObject *get(IoObject *map, IoObject *key) {
        if (!map) return nullptr;
        size_t *i = MAP(map)->index.find(key);
        return i ? MAP(map)->items[*i].second : nullptr;
    }
    // Precedence of a message name, -1 for names that are no operator.
    int level(IoObject *name, IoObject *at, int column) {
        IoObject *v = get(ops, name);
        if (!v) return -1;
        if (!isNum(vm, v))
            error(at, column, "Value for '" + std::string(sv(name)) +
                          "' in Message OperatorTable operators is not a number. Values in the OperatorTable "
                          "operators are numbers which indicate the precedence of the operator.");
        double p = NUM(v);
        if (!(p >= 0 && p <= 31))
            error(at, column, "Precedence for operators must be between 0 and 31. Precedence was " + formatNumber(p) + ".");
        return int(p);
    }
    // The message name an assignment operator becomes, or null.
    IoObject *assignment(IoObject *name) {
        IoObject *v = get(assigns, name);
        return v && isSeq(vm, v) ? toSymbol(vm, v) : nullptr;
    }
};

struct Chain {
    IoObject *head = nullptr;
    IoObject *tail = nullptr;
    bool empty() const { return head == nullptr; }
    void append(IoObject *m) {
        MSG(m)->previous = tail;
        if (!head) head = m;
        else MSG(tail)->next = m;
        tail = m;
    }
    void appendChain(const Chain &c) {
        if (c.empty()) return;
        MSG(c.head)->previous = tail;
        if (!head) head = c.head;
        else MSG(tail)->next = c.head;
        tail = c.tail;
    }
};

IoObject *quotedLiteral(Vm *vm, std::string_view text, IoObject *label, int line) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    IoObject *m = newMessage(vm, symbol(vm, quoted), label, line);
    MSG(m)->cached = symbol(vm, text);
    return m;
}

// Where a statement's messages come from: read from tokens as the shuffler
// asks, so deep nesting fails before the rest is read (Reader::Source), or an
// existing chain. A source has peek() (null at the end of the statement),
// advance(), and column(): that of the name or operator peek() gave, for
// errors (0: none).
struct VecSource {
    const std::vector<IoObject *> &ms;
    size_t pos = 0;
    explicit VecSource(const std::vector<IoObject *> &v) : ms(v) {}
    IoObject *peek() const { return pos < ms.size() ? ms[pos] : nullptr; }
    void advance() { pos++; }
    int column() const { return 0; }
};

// Builds one statement's tree from its messages by precedence: operators of
// one level group to the left, an operator with nothing on its left takes the
// operand after it, an assignment takes the rest of the statement.
class Shuffler {
public:
    Shuffler(Vm *vm, OpTable &t) : vm_(vm), t_(t) {}

    template <class Source>
    Chain statement(Source &src) {
        return expr(src, INT_MAX);
    }

    // An existing chain with its arguments, in place.
    void chain(IoObject *m) {
        checkStack(vm_);
        std::vector<IoObject *> all;
        all.reserve(chainLength(m));
        // relinking leaves messages unreachable for a while
        RetainScope rs(vm_);
        forEachInChain(m, [&](IoObject *x) { all.push_back(retain(vm_, x)); });
        for (IoObject *x : all)
            for (size_t i = 0; i < MSG(x)->args.size(); i++) chain(MSG(x)->args[i]);
        Chain out;
        std::vector<IoObject *> ms;
        size_t i = 0;
        while (i < all.size()) {
            ms.clear();
            for (; i < all.size() && MSG(all[i])->name != vm_->sym.semicolon; i++) ms.push_back(all[i]);
            VecSource src(ms);
            out.appendChain(statement(src));
            if (i < all.size()) {
                MSG(all[i])->next = nullptr;
                out.append(all[i++]);
            }
        }
    }

private:
    IoObject *assignment(IoObject *m) {
        Msg *md = MSG(m);
        return md->cached || !md->args.empty() ? nullptr : t_.assignment(md->name);
    }

    int level(IoObject *m, int column) {
        Msg *md = MSG(m);
        if (md->cached || !md->args.empty()) return -1;
        return t_.level(md->name, m, column);
    }

    template <class Source>
    Chain expr(Source &src, int maxLevel) {
        checkStack(vm_);
        Chain left;
        while (IoObject *m = src.peek()) {
            if (IoObject *setter = assignment(m)) {
                assign(src, left, m, setter);
                continue;
            }
            int lv = level(m, src.column());
            if (lv < 0) {
                src.advance();
                MSG(m)->next = nullptr;
                left.append(m);
                continue;
            }
            if (lv > maxLevel && !left.empty()) break;
            src.advance();
            // an operator assigned to (`== := ...`) is a plain name
            if (IoObject *after = src.peek(); after && assignment(after)) {
                MSG(m)->next = nullptr;
                left.append(m);
                continue;
            }
            Chain rhs = expr(src, lv - 1);
            MSG(m)->next = nullptr;
            if (!rhs.empty()) MSG(m)->args.push_back(rhs.head);
            left.append(m);
        }
        return left;
    }

    template <class Source>
    void assign(Source &src, Chain &left, IoObject *op, IoObject *setter) {
        int column = src.column();
        src.advance();
        auto opName = [&] { return std::string(sv(MSG(op)->name)); };
        if (left.empty()) t_.error(op, column, "nothing to assign to with '" + opName() + "'");
        IoObject *target = left.tail;
        Msg *tm = MSG(target);
        if (!tm->args.empty()) t_.error(op, column, "The symbol to the left of " + opName() + " cannot have arguments.");
        Chain rhs = expr(src, INT_MAX);
        if (rhs.empty()) t_.error(op, column, "missing value after '" + opName() + "'");
        // the literal is made while the target still holds its name
        std::string_view name = sv(tm->name);
        if (setter == vm_->sym.setSlot && !name.empty() && std::isupper(static_cast<unsigned char>(name[0])))
            setter = vm_->sym.setSlotWithType;
        IoObject *literal = quotedLiteral(vm_, name, tm->label, tm->line);
        tm->name = setter;
        tm->cached = nullptr;
        tm->args.reserve(2);
        tm->args.push_back(literal);
        tm->args.push_back(rhs.head);
    }

    Vm *vm_;
    OpTable &t_;
};

// Reads tokens into messages as written.
class Reader {
public:
    Reader(Vm *vm, std::string_view src, std::string_view label, OpTable &t, bool shuffle)
        : vm_(vm), lx_(src), labelText_(label), label_(symbol(vm, label)), t_(t), shuffler_(vm, t), shuffle_(shuffle) {}

    IoObject *parseAll() {
        Chain c = statements();
        const Token &t = peek();
        if (t.kind == Tok::Close) unmatched();
        if (t.kind == Tok::Comma) fail("unexpected ','", t.line, t.column);
        return c.head;
    }

private:
    const Token &peek() {
        if (!has_) {
            tok_ = lx_.next(operandPos_);
            has_ = true;
            if (tok_.kind == Tok::Error) fail(tok_.text, tok_.line, tok_.column);
        }
        return tok_;
    }

    // The token read, valid until the next peek().
    const Token &take() {
        peek();
        has_ = false;
        pollInterruptEvery(vm_, ++taken_);
        operandPos_ = !(tok_.kind == Tok::Name || tok_.kind == Tok::Number || tok_.kind == Tok::String ||
                        tok_.kind == Tok::Close);
        return tok_;
    }

    [[noreturn]] void fail(std::string_view what, int line, int column) {
        compileError(vm_, std::string(what) + " on line " + std::to_string(line), labelText_, line, column);
    }

    // At a closing bracket that closes nothing open, or at the end of input
    // (where the last token ended) with a bracket still open. The text is
    // Io's; the exception's position is the bracket left open when there is
    // one (openLine > 0), so a report can point at it.
    [[noreturn]] void unmatched(int openLine = 0, int openColumn = 0) {
        const Token &t = peek();
        compileError(vm_,
                     "\"unmatched ()s\" on line " + std::to_string(t.line) + " character " + std::to_string(t.character),
                     labelText_, openLine > 0 ? openLine : t.line, openLine > 0 ? openColumn : t.character);
    }

    IoObject *message(std::string_view name, int line) { return newMessage(vm_, symbol(vm_, name), label_, line); }

    // Skips line ends and ';', giving the line of an explicit ';' (0 for
    // line ends only), or -1 when there was none.
    int skipTerminators() {
        int line = -1;
        while (peek().kind == Tok::Terminator) {
            const Token &t = take();
            if (t.text == ";") line = t.line;
            else if (line < 0) line = 0;
        }
        return line;
    }

    bool isOperator(IoObject *name) { return OpTable::get(t_.ops, name) || OpTable::get(t_.assigns, name); }

    // The messages of one statement, read as the shuffler asks for them.
    struct Source {
        Reader &r;
        IoObject *cur = nullptr;
        int col = 0;
        explicit Source(Reader &rd) : r(rd) {}
        IoObject *peek() {
            if (!cur) {
                cur = r.message();
                col = r.column_;
            }
            return cur;
        }
        void advance() { cur = nullptr; }
        int column() const { return col; }
    };

    // Statements up to a ')', ',' or the end, joined by ';' messages.
    Chain statements() {
        checkStack(vm_);
        Chain all;
        skipTerminators();
        while (true) {
            const Token &t = peek();
            if (t.kind == Tok::Close || t.kind == Tok::Comma || t.kind == Tok::End) break;
            if (shuffle_) {
                Source src(*this);
                all.appendChain(shuffler_.statement(src));
            } else {
                while (IoObject *m = message()) all.append(m);
            }
            const Token &after = peek();
            if (after.kind != Tok::Terminator) break;
            int line = skipTerminators();
            const Token &next = peek();
            if (next.kind == Tok::Close || next.kind == Tok::Comma || next.kind == Tok::End) break;
            all.append(newMessage(vm_, vm_->sym.semicolon, label_, line));
        }
        return all;
    }

    // The next message of the statement, or null at its end; column_ is
    // its column when it is a name or operator, else 0.
    IoObject *message() {
        column_ = 0;
        if (IoObject *g = pending_) {
            pending_ = nullptr;
            return g;
        }
        const Token &t = peek();
        switch (t.kind) {
        case Tok::Name:
        case Tok::Op: {
            const Token &name = take();
            IoObject *m = message(name.text, name.line);
            int column = name.column;
            if (name.argsFollow) {
                // parentheses right after an operator only group
                if (isOperator(MSG(m)->name)) {
                    IoObject *group = message("", peek().line);
                    parseArgs(group);
                    pending_ = group;
                } else {
                    parseArgs(m);
                }
            } else if (name.kind == Tok::Op && isOperator(MSG(m)->name)) {
                // an operator at a line end continues on the next line
                while (peek().kind == Tok::Terminator && peek().text == "\n") take();
            }
            column_ = column;
            return m;
        }
        case Tok::Number: {
            const Token &n = take();
            IoObject *m = message(n.text, n.line);
            MSG(m)->cached = num(vm_, n.number);
            return m;
        }
        case Tok::String: {
            // named by its text as written, escapes and all
            const Token &s = take();
            IoObject *m = message(s.source, s.line);
            MSG(m)->cached = symbol(vm_, s.text);
            return m;
        }
        case Tok::Open: {
            const char *name = t.bracket == '(' ? "" : t.bracket == '[' ? "squareBrackets" : "curlyBrackets";
            IoObject *m = message(name, t.line);
            parseArgs(m);
            return m;
        }
        default:
            return nullptr;
        }
    }

    void parseArgs(IoObject *m) {
        checkStack(vm_);
        const Token &opener = take();
        char open = opener.bracket;
        int openLine = opener.line, openColumn = opener.column;
        char close = open == '(' ? ')' : open == '[' ? ']' : '}';
        skipTerminators();
        if (peek().kind == Tok::Close) {
            if (peek().bracket != close) unmatched();
            take();
            return;
        }
        // gathered above the enclosing lists' arguments, then stored at their size
        size_t base = args_.size();
        while (true) {
            int line = peek().line, column = peek().column;
            Chain arg = statements();
            const Token &t = peek();
            if (t.kind == Tok::End) unmatched(openLine, openColumn);
            if (arg.empty()) fail("empty argument", line, column);
            args_.push_back(arg.head);
            if (t.kind == Tok::Close && t.bracket != close) unmatched();
            if (take().kind != Tok::Comma) break;
        }
        MSG(m)->args.assign(args_.begin() + base, args_.end());
        args_.resize(base);
    }

    Vm *vm_;
    size_t taken_ = 0;  // tokens taken
    Lexer lx_;
    std::string labelText_;
    IoObject *label_;
    OpTable &t_;
    Shuffler shuffler_;
    bool shuffle_;
    IoObject *pending_ = nullptr;
    int column_ = 0;
    std::vector<IoObject *> args_;  // arguments being read (made messages stay retained)
    Token tok_;
    bool has_ = false;
    bool operandPos_ = true;
};

}  // namespace

IoObject *parseUnshuffled(Vm *vm, std::string_view source, std::string_view label) {
    OpTable t(vm);
    Reader r(vm, source, label, t, false);
    return r.parseAll();
}

namespace {

// Shuffling rewrites messages in place, old ones included.
void rememberTree(Vm *vm, IoObject *m, std::unordered_set<IoObject *> &seen) {
    checkStack(vm);
    for (; m && seen.insert(m).second; m = MSG(m)->next) {
        writeBarrier(m);
        for (IoObject *a : MSG(m)->args) rememberTree(vm, a, seen);
    }
}

}  // namespace

void opShuffle(Vm *vm, IoObject *m) {
    if (!m) return;
    std::unordered_set<IoObject *> seen;
    rememberTree(vm, m, seen);
    OpTable t(vm);
    Shuffler s(vm, t);
    s.chain(m);
}

IoObject *parse(Vm *vm, std::string_view source, std::string_view label) {
    OpTable t(vm);
    Reader r(vm, source, label, t, true);
    return r.parseAll();
}

void initOperatorTable(Vm *vm) {
    struct OpInfo {
        const char *name;
        int level;
    };
    static const OpInfo kOperators[] = {
        {"?", 0},   {"@", 0},   {"@@", 0},   {"**", 1},  {"*", 2},   {"/", 2},   {"%", 2},   {"+", 3},   {"-", 3},
        {"<<", 4},  {">>", 4},  {"<", 5},    {"<=", 5},  {">", 5},   {">=", 5},  {"==", 6},  {"!=", 6},  {"&", 7},
        {"^", 8},   {"|", 9},   {"and", 10}, {"&&", 10}, {"or", 11}, {"||", 11}, {"..", 12}, {"+=", 13}, {"-=", 13},
        {"*=", 13}, {"/=", 13}, {"%=", 13},  {"&=", 13}, {"^=", 13}, {"|=", 13}, {"<<=", 13}, {">>=", 13}, {"return", 14},
    };
    IoObject *table = newObject(vm, vm->objectProto);
    IoObject *ops = newMap(vm);
    for (const OpInfo &op : kOperators) mapPut(ops, symbol(vm, op.name), num(vm, op.level));
    slotSet(table, symbol(vm, "operators"), ops);
    IoObject *assigns = newMap(vm);
    mapPut(assigns, symbol(vm, "::="), symbol(vm, "newSlot"));
    mapPut(assigns, symbol(vm, ":="), symbol(vm, "setSlot"));
    mapPut(assigns, symbol(vm, "="), symbol(vm, "updateSlot"));
    slotSet(table, symbol(vm, "assignOperators"), assigns);
    slotSet(table, vm->sym.type, symbol(vm, "OperatorTable"));
    vm->operatorTable = table;
    slotSet(vm->core, symbol(vm, "OperatorTable"), table);
    if (vm->messageProto) slotSet(vm->messageProto, symbol(vm, "OperatorTable"), table);
}

}  // namespace iovm
