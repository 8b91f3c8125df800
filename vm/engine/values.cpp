// Numbers, Messages and CFunctions as the engine makes them: new values,
// their tags, Number's operators and printing, a message chain's code and
// place.
#include "parser.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace iovm {

// ---- numbers -----------------------------------------------------------------

static void *numberClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *n = allocObject(vm, vm->tags.number);
    // The clone inherits from the very Number it was cloned from, not from vm->numberProto, so it
    // sees slots set on that Number. For the same reason kPlainNumber stays clear here, and
    // setFreshProto marks the original as a proto.
    setFreshProto(n, proto);
    D(n)->data.d = NUM(proto);
    return n;
}

double modulo(double a, double b) {
    // exact non-negative integers: the same remainder without the library call
    constexpr double kExact = 9007199254740992.0;  // 2^53
    // Below 2^53 both casts to int64_t are defined, and b > 0 rules out an integer division by
    // zero. The round trip then rejects fractions: 7 and 3 give 1 here, while 5.5 and 2 go on to
    // fmod. NaN fails the comparisons and goes there too.
    if (a >= 0 && b > 0 && a < kExact && b < kExact) {
        auto ia = int64_t(a), ib = int64_t(b);
        if (double(ia) == a && double(ib) == b) return double(ia % ib);
    }
    return std::fmod(a, b);
}

static IoObject *setUpNumber(Vm *vm, IoObject *n, double d) {
    // This skips marking the proto as used, so vm->numberProto must carry kUsedAsProto already;
    // otherwise changes to its slots would not invalidate cached lookups.
    setFreshUsedProto(n, vm->numberProto);
    D(n)->markerCount |= kPlainNumber;
    D(n)->data.d = d;
    return n;
}
[[gnu::noinline]] static IoObject *newNumberSlow(Vm *vm, double d) { return setUpNumber(vm, allocSlow(vm, vm->tags.number), d); }

IoObject *newNumber(Vm *vm, double d) {
    // the fast path makes no call: the slow one is a tail call
    if (IoObject *n = allocFast(vm, vm->tags.number)) [[likely]] return setUpNumber(vm, n, d);
    return newNumberSlow(vm, d);
}

// Whole values in int range print as integers, larger ones in exponent form, and the rest with up
// to 16 decimals. The buffer holds the longest case: the most negative double takes 309 digits, a
// sign, a point and 16 decimals.
std::string formatNumber(double d) {
    char buf[400];
    if (d == std::trunc(d) && d >= INT_MIN && d <= INT_MAX) {
        // as "%d" prints it, without the formatter's cost
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, int(d)).ptr);
    }
    // Only the positive side switches to exponents: 3000000000 gives "3.000000e+09", but
    // -3000000000 goes on to the fixed form and gives "-3000000000".
    if (d > INT_MAX) {
        std::snprintf(buf, sizeof buf, "%e", d);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.16f", d);
    std::string s = buf;
    // "nan" and "-inf" have no point and stay as they are. Elsewhere the point stops the loop, so
    // zeros of the integer part survive: "0.5000000000000000" becomes "0.5".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -1e-20 rounds to "-0.0000000000000000", which the stripping leaves
    // as "-0".
    if (s == "-0") s = "0";
    return s;
}

// Against other kinds a Number comes first; null when op needs a Number and
// arg is not one.
static IoObject *numberOp(Vm *vm, int op, double a, IoObject *arg) {
    if (isNum(vm, arg)) return numberOpValues(vm, op, a, NUM(arg));
    // Comparing -1 with 0 stands in for "Number before the rest": <, <= and != answer true, and
    // ==, > and >= answer false, whatever a is.
    return isArithmetic(op) ? nullptr : numberOpValues(vm, op, -1, 0);
}

IoObject *numberResult(Vm *vm, int op, double a, IoObject *arg, IoObject *m) {
    if (IoObject *r = numberOp(vm, op, a, arg)) return r;
    // argTypeError does not return, so no value is needed after it.
    argTypeError(vm, m, 0, "Number", arg);
}

// The double lives in the object's own body, so there is nothing to free or mark.
IoTag *newNumberTag(Vm *vm) { return newTag(vm, "Number", numberClone, nullptr, nullptr); }

IoObject *sendNumberOp(Vm *vm, int op, IoObject *self, IoObject *locals, IoObject *m) {
    return numberResult(vm, op, NUM(self), argAt(vm, m, locals, 0), m);
}

// ---- messages ----------------------------------------------------------------

static void messageFree(void *p) { delete MSG(static_cast<IoObject *>(p)); }

static void messageMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Msg *m = MSG(o);
    // The object exists before its Msg is attached, so a collection in between finds null here.
    if (!m) return;
    Vm *vm = vmOf(o);
    markNullable(vm, m->name);
    markNullable(vm, m->next);
    markNullable(vm, m->cached);
    markNullable(vm, m->label);
    // Marking previous as well as next keeps the whole chain alive from any message in it. The
    // lookup cache needs no marking: every collection changes protoShapes, which makes it stale.
    markNullable(vm, m->previous);
    for (IoObject *a : m->args) markObject(vm, a);
}

using CopyMemo = std::unordered_map<IoObject *, IoObject *>;

// A copy of the chain from m with copied arguments; shared and looping
// messages stay shared and looping in the copy.
static IoObject *copyChain(Vm *vm, IoObject *m, CopyMemo &memo) {
    checkStack(vm);
    IoObject *head = nullptr, *prev = nullptr, *last = nullptr;
    forEachInChain(m, [&](IoObject *x) {
        // The walk cannot be broken off from inside, so once a message already copied is reached,
        // the remaining steps do nothing; its copy brings its own successors.
        if (last) return;
        IoObject *c;
        if (auto it = memo.find(x); it != memo.end()) {
            c = it->second;
            last = x;
        } else {
            Msg *src = MSG(x);
            // The copy starts without the source's lookup cache or compiled chain. Allocation
            // roots it, so the bare pointers in memo stay valid while later copies allocate.
            c = newMessage(vm, src->name, src->label, src->line);
            // Recorded before the arguments are copied, so an argument leading back to x finds
            // this copy instead of recursing without end.
            memo[x] = c;
            MSG(c)->cached = src->cached;
            MSG(c)->character = src->character;
            for (size_t i = 0; i < MSG(x)->args.size(); i++) {
                IoObject *a = copyChain(vm, MSG(x)->args[i], memo);
                MSG(c)->args.push_back(a);
            }
        }
        if (prev) {
            MSG(prev)->next = c;
            MSG(c)->previous = prev;
        } else {
            head = c;
        }
        prev = c;
    });
    // a chain that loops back: close the loop in the copy
    if (!last && prev) {
        // For A, B, C with C leading back to B, the length is 3: two steps reach C, whose next is
        // B, so the copy of C is linked to the copy of B.
        IoObject *x = m;
        for (size_t n = chainLength(m); n > 1; n--) x = MSG(x)->next;
        if (IoObject *n = MSG(x)->next) MSG(prev)->next = memo.at(n);
    }
    return head;
}

static void *messageClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    CopyMemo memo;
    // Cloning copies everything that follows the message too, and newMessage gives each copy the
    // Message proto rather than the message cloned.
    return copyChain(vmOf(proto), proto, memo);
}

// Appends the chain's source form, recursing into arguments, each of which has its own head and
// spacing. The chain a(b, c) d ; e comes out as "a(b, c) d ;", a newline, then "e".
static void code(IoObject *m, std::string &out) {
    Vm *vm = vmOf(m);
    checkStack(vm);
    bool first = true;
    const IoObject *head = m;
    forEachInChain(m, [&](IoObject *x) {
        Msg *md = MSG(x);
        if (md->name == vm->sym.semicolon) {
            out += x == head ? ";\n" : " ;\n";  // a chain that starts at ; prints it first
            first = true;
            return;
        }
        if (!first) out += ' ';
        first = false;
        out += sv(md->name);
        if (md->args.empty() && sv(md->name).empty()) out += "()";  // an empty group reads back as one
        if (!md->args.empty()) {
            out += '(';
            for (size_t i = 0; i < md->args.size(); i++) {
                if (i) out += ", ";
                code(md->args[i], out);
            }
            out += ')';
        }
    });
}

std::string labelText(IoObject *m) {
    IoObject *l = MSG(m)->label;
    return l ? std::string(sv(l)) : "[unlabeled]";
}

std::string placeOf(IoObject *m) { return baseName(labelText(m)) + " " + std::to_string(MSG(m)->line); }

// Width counts bytes, not characters; text already that long is returned uncut.
std::string padRight(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string messageCode(IoObject *m) {
    std::string out;
    code(m, out);
    return out;
}

// The allocation may collect, so name and label must be reachable from elsewhere until the new
// message holds them.
IoObject *newMessage(Vm *vm, IoObject *name, IoObject *label, int line) {
    IoObject *m = allocObject(vm, vm->tags.message);
    // Messages made before the Message proto exists inherit from Object instead.
    setProtos(m, {vm->messageProto ? vm->messageProto : vm->objectProto});
    Msg *d = new Msg{m, name, {}, nullptr, nullptr, label, line};
    setDataPtr(m, d);
    return m;
}

IoTag *newMessageTag(Vm *vm) { return newTag(vm, "Message", messageClone, messageFree, messageMark); }

// ---- native methods ----------------------------------------------------------

static void cfuncFree(void *p) { delete CFUNC(static_cast<IoObject *>(p)); }

static void cfuncMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    CFuncData *d = CFUNC(o);
    if (!d) return;
    markNullable(vmOf(o), d->uniqueName);
    markNullable(vmOf(o), d->typeName);
}

static void *cfuncClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *c = allocObject(vm, vm->tags.cfunction);
    setProtos(c, {proto});
    // Copies the function, its names and the evaluator's shortcut fields alike; only the profiler
    // time starts afresh.
    setDataPtr(c, new CFuncData(*CFUNC(proto)));
    CFUNC(c)->profilerTime = 0;
    // A new object has no flags set, so a clone runs when looked up only if its original did.
    setFlag(c, IOOBJECT_ISACTIVATABLE, hasFlag(proto, IOOBJECT_ISACTIVATABLE));
    return c;
}

// Stands in as the CFunction proto's own function, so activating the proto itself answers nil.
static IoObject *cfunction_none(IoObject *self, IoObject *, IoObject *) { return nil(vmOf(self)); }

IoObject *cfunctionProto(Vm *vm) {
    // Made on first request, since newCFunction may be the first to need it. The tag must exist by
    // then; its functions are set before any object made here carries CFuncData.
    if (!vm->cfunctionProto) {
        IoTag *t = vm->tags.cfunction;
        t->freeFunc = cfuncFree;
        t->markFunc = cfuncMark;
        t->cloneFunc = cfuncClone;
        IoObject *cp = newProto(vm, t, new CFuncData{cfunction_none, nullptr, nullptr});
        vm->cfunctionProto = cp;
    }
    return vm->cfunctionProto;
}

IoObject *newCFunction(Vm *vm, Fn f, IoObject *name, IoObject *owner) {
    // Rooted first because making the proto, the type symbol and the object can each trigger a
    // collection, and nothing marks name until it is in cf's data.
    if (name) retain(vm, name);
    IoObject *proto = cfunctionProto(vm);
    IoTag *ot = owner ? tagOf(owner) : nullptr;
    // An owner tagged Number yields the symbol "Number"; no owner, or one with the plain Object or
    // CFunction tag, leaves null, meaning no receiver type is named.
    IoObject *typeName = ot && ot != vm->tags.object && ot != vm->tags.cfunction ? retain(vm, symbol(vm, ot->name)) : nullptr;
    IoObject *cf = allocObject(vm, vm->tags.cfunction);
    setProtos(cf, {proto});
    setDataPtr(cf, new CFuncData{f, name, typeName});
    setFlag(cf, IOOBJECT_ISACTIVATABLE, true);
    return cf;
}

}  // namespace iovm
