// The evaluator's fast path: compiled chains and loops, and activations that
// run without their locals. Every value it answers is the one the sends of
// eval.cpp would give; where its checks fail, the chain is sent.
//
// Compiled chains. A chain of statements that only read names, compute with
// Number's operators and assign the results, as `s = s + i * 2; i = i + 1`,
// `n < 2` or `x + k`, runs without sends. Its shape is compiled once per
// message; each run checks what the sends would find (a value under each
// name, Number's own operators on plain Numbers, Object's setSlot or
// updateSlot) and computes on doubles, making only the Number it answers or
// assigns. A statement whose check fails runs the usual way from its first
// message on: nothing before the check had an effect.
//
// Compiled loops. A loop whose condition and body are compiled chains runs
// no code of its own between its steps, so what its lookups find cannot
// change while it runs: each name's slot, the setSlot or updateSlot its
// assignments find and the operators are looked up once, when it begins.
// Values are still checked at every step; a check that fails ends this, and
// the loop goes on the usual way.
//
// Activations without locals. A body of one compiled statement assigning
// nothing reads its arguments and self where the activation holds them; the
// locals are made only when a check fails.
//
// Its speed rests on how the compiler builds it; the build lets this unit
// grow by inlining so that it stays so:
//  - runCode and runStmt are inlined into each entry, once per way of reading
//    names (the Names classes), so that their loop's switch is the only
//    dispatch;
//  - runBinary does what runCode does for one or two instructions, without
//    the loop and stack, which cost more than the work there;
//  - activateUnmade reads its arguments and runs the body inline (send.hpp),
//    as activateBlock's other path does in eval.cpp;
//  - whileCompiled runs the statements of its condition and body inline, not
//    one call each per step.
#include "send.hpp"

namespace iovm {

// ---- compiled chains -------------------------------------------------------

enum FastKind : uint8_t {
    kFastParens,   // check that md, sent to the locals, runs Object's "": its argument's code follows
    kFastLiteral,  // push md's literal
    kFastName,     // push the value of md's name in the locals
    kFastGet,      // the value of md's name in the object on top, in its place
    kFastOp,       // the operator md on the two values on top
    kFastOpLit,    // the operator md with the literal Number lit, on the top value
    kFastOpName,   // the operator md with the value of name's name in the locals, on the top value
    kFastNameOpLit,  // push the value of name's name in the locals, then kFastOpLit
    kFastIf,       // check that md, sent to the locals, runs Object's if: the code of its condition follows
    kFastJumpUnless,  // pop a value; unless it is true, go `to` instructions on
    kFastJump,     // go `to` instructions on
    kFastFail,     // a branch of an if that does not compile: taken, the check fails
    kFastFalse,    // push false, as if(c, a) answers when c is not true
};
struct FastIns {
    Msg *md;
    double lit;
    FastKind kind;
    uint32_t to = 0;      // the distance of a jump
    Msg *name = nullptr;  // the name of kFastOpName and kFastNameOpLit
};
constexpr size_t kFastDepth = 8;  // values a statement's code holds at once
constexpr size_t kFastLength = 256;  // messages a compiled chain holds at most; also ends a cycle of messages

struct FastStmt {
    IoObject *m;         // its first message
    IoObject *name;      // the assigned name, or null
    Intrinsic slotOp;    // SetSlot or UpdateSlot when assigning
    uint32_t begin, end; // its value's code in the chain's, in postfix order
};

struct FastChain {
    std::vector<FastStmt> stmts;
    std::vector<FastIns> code;
    uint32_t misses = 0;
    // One statement assigning nothing, a name and an operator with a
    // literal or a name, as `n - 1` or `i < n`: it runs without the loops.
    bool binary = false;
    bool topIf = false;  // one statement assigning nothing, an if and nothing after it
    bool name = false;   // one statement assigning nothing, one name: a getter's body
};
void FastChainDelete::operator()(FastChain *c) const { delete c; }

namespace {

// Whether Number's own slot of this name is one of its operators.
bool isNumberOpName(Vm *vm, IoObject *name) {
    IoObject *f = vm->numberProto ? slotGet(vm->numberProto, name) : nullptr;
    return f && tagOf(f) == vm->tags.cfunction && numberOpOf(CFUNC(f)->intrinsic);
}

bool compileValue(Vm *vm, IoObject *m, IoObject *stop, std::vector<FastIns> &code, size_t depth);

// if(c, a) or if(c, a, b), as Object's if runs it: the condition's code,
// then one branch's. A branch that does not compile fails the check when it
// is taken; false when neither compiles.
bool compileIf(Vm *vm, Msg *h, std::vector<FastIns> &code, size_t depth) {
    code.push_back({h, 0, kFastIf});
    if (!compileValue(vm, h->args[0], nullptr, code, depth + 1)) return false;
    size_t unless = code.size();
    code.push_back({h, 0, kFastJumpUnless});
    int compiled = 0;
    // the branch of argument i; a kFastFail's lit is that i
    auto branch = [&](size_t i) {
        size_t at = code.size();
        if (i >= h->args.size()) return code.push_back({h, 0, kFastFalse});
        if (compileValue(vm, h->args[i], nullptr, code, depth + 1)) return void(compiled++);
        code.resize(at);
        code.push_back({h, double(i), kFastFail});
    };
    branch(1);
    size_t jump = code.size();
    code.push_back({h, 0, kFastJump});
    code[unless].to = uint32_t(code.size() - unless);
    branch(2);
    code[jump].to = uint32_t(code.size() - jump);
    return compiled > 0;
}

// Compiles the value chain from m up to stop: a literal, a name,
// parentheses or an if, then names read in the value so far and operators
// with one argument each; false for any other chain.
bool compileValue(Vm *vm, IoObject *m, IoObject *stop, std::vector<FastIns> &code, size_t depth) {
    if (depth >= kFastDepth) return false;
    Msg *h = MSG(m);
    if (!h->cached && h->args.size() == 1 && symbolText(h->name).empty()) {
        // (a + b): the argument's value
        code.push_back({h, 0, kFastParens});
        if (!compileValue(vm, h->args[0], nullptr, code, depth + 1)) return false;
    } else if (!h->cached && (h->args.size() == 2 || h->args.size() == 3) && symbolText(h->name) == "if") {
        if (!compileIf(vm, h, code, depth)) return false;
    } else {
        if (!h->args.empty() || h->name == vm->sym.semicolon) return false;
        code.push_back({h, 0, h->cached ? kFastLiteral : kFastName});
    }
    for (IoObject *x = h->next; x != stop; x = MSG(x)->next) {
        Msg *xd = MSG(x);
        if (xd->cached || code.size() >= kFastLength) return false;
        if (xd->args.empty() && xd->name != vm->sym.semicolon && !isNumberOpName(vm, xd->name)) {
            code.push_back({xd, 0, kFastGet});  // p x
            continue;
        }
        if (xd->args.size() != 1 || !isNumberOpName(vm, xd->name)) return false;
        Msg *a = MSG(xd->args[0]);
        if (!a->next && a->cached && isNum(vm, a->cached)) {
            code.push_back({xd, NUM(a->cached), kFastOpLit});
            continue;
        }
        if (!compileValue(vm, xd->args[0], nullptr, code, depth + 1)) return false;
        code.push_back({xd, 0, kFastOp});
    }
    return true;
}

inline bool isJump(const FastIns &in) { return in.kind == kFastJump || in.kind == kFastJumpUnless; }

// Fuses a name read into the operator that follows it: a kFastName is
// always the start of a value, so one right before a kFastOp is that
// operator's whole argument. An instruction a jump lands on starts a value
// of its own and is not fused; jumps are moved to where theirs land.
void fuseNames(std::vector<FastIns> &code, size_t from) {
    size_t n = code.size() - from;
    std::vector<uint8_t> landing(n + 1, 0);
    std::vector<uint32_t> moved(n + 1);  // new place of each instruction, and of the end
    for (size_t i = 0; i < n; i++)
        if (isJump(code[from + i])) landing[i + code[from + i].to] = 1;
    size_t out = from;
    for (size_t i = from; i < code.size(); i++) {
        moved[i - from] = uint32_t(out);
        FastIns in = code[i];
        if (isJump(in)) in.to += uint32_t(i - from);  // where it lands, for now
        if (in.kind == kFastName && i + 1 < code.size() && !landing[i + 1 - from]) {
            FastIns &op = code[i + 1];
            if (op.kind == kFastOp || op.kind == kFastOpLit) {
                in = {op.md, op.lit, op.kind == kFastOp ? kFastOpName : kFastNameOpLit, 0, in.md};
                moved[++i - from] = uint32_t(out);
            }
        }
        code[out++] = in;
    }
    moved[n] = uint32_t(out);
    code.resize(out);
    for (size_t i = from; i < code.size(); i++)
        if (isJump(code[i])) code[i].to = moved[code[i].to] - uint32_t(i);
}

bool compileStmt(Vm *vm, IoObject *m, IoObject *stop, FastChain &c) {
    FastStmt st{m, nullptr, Intrinsic::None, uint32_t(c.code.size()), 0};
    Msg *md = MSG(m);
    bool ok;
    if ((md->name == vm->sym.updateSlot || md->name == vm->sym.setSlot) && md->args.size() == 2 && md->next == stop) {
        st.name = literalNameArg(m, 0);
        st.slotOp = md->name == vm->sym.updateSlot ? Intrinsic::UpdateSlot : Intrinsic::SetSlot;
        ok = st.name && compileValue(vm, md->args[1], nullptr, c.code, 0);
    } else {
        ok = compileValue(vm, m, stop, c.code, 0);
    }
    fuseNames(c.code, st.begin);
    st.end = uint32_t(c.code.size());
    c.stmts.push_back(st);
    return ok;
}

// The chain from m as statements, or null.
FastChain *compileChain(Vm *vm, IoObject *m) {
    auto c = std::make_unique<FastChain>();
    size_t length = 0;
    while (m) {
        IoObject *stop = m;
        while (stop && MSG(stop)->name != vm->sym.semicolon) {
            if (++length > kFastLength) return nullptr;
            stop = MSG(stop)->next;
        }
        if (stop == m) return nullptr;  // an empty statement
        if (!compileStmt(vm, m, stop, *c)) return nullptr;
        m = stop ? MSG(stop)->next : nullptr;
    }
    if (c->stmts.empty()) return nullptr;
    const std::vector<FastIns> &code = c->code;
    c->topIf = c->stmts.size() == 1 && !c->stmts[0].name && code[0].kind == kFastIf && !MSG(c->stmts[0].m)->next;
    c->name = c->stmts.size() == 1 && !c->stmts[0].name && code.size() == 1 && code[0].kind == kFastName;
    c->binary = c->stmts.size() == 1 && !c->stmts[0].name &&
                ((code.size() == 1 && code[0].kind == kFastNameOpLit) ||
                 (code.size() == 2 && code[0].kind == kFastName && code[1].kind == kFastOpName));
    return c.release();
}

// The value md's name reads in o when reading it runs no code; null
// otherwise.
inline IoObject *plainValue(Msg *md, IoObject *o) {
    IoObject *context = nullptr;
    IoObject *v = cachedLookup(md, o, context);
    return v && !hasFlag(v, IOOBJECT_ISACTIVATABLE) ? v : nullptr;
}

// f when it is a native method, else null.
inline IoObject *asNative(Vm *vm, IoObject *f) {
    return f && hasFlag(f, IOOBJECT_ISACTIVATABLE) && tagOf(f) == vm->tags.cfunction ? f : nullptr;
}
// The native method md's name finds in locals, or null.
inline IoObject *nativeFound(Vm *vm, Msg *md, IoObject *locals, IoObject *&context) {
    return asNative(vm, cachedLookup(md, locals, context));
}
// The data of a native asNative answered, or null.
inline CFuncData *nativeOf(IoObject *f) { return f ? CFUNC(f) : nullptr; }

// A value of a statement's code: an object, or a Number not made yet.
struct FastVal {
    IoObject *o;  // null: the Number d, which num() would make
    double d;
};

// numberOpNamed once md's cache is filled again for a plain Number, as its
// send would: every collection, and every change to a proto, leaves the
// caches stale.
[[gnu::noinline]] int numberOpLookedUp(Vm *vm, Msg *md) {
    IoObject *context = nullptr;
    uint64_t shapes = protoShapes.load(std::memory_order_relaxed);
    if (IoObject *v = lookup(vm->numberProto, md->name, &context)) fillCache(md, vm->numberProto, v, context, shapes);
    return numberOpNamed(vm, md);
}
// Number's own operator that md names, through md's cache, filled when stale.
inline int numberOpOfMessage(Vm *vm, Msg *md) {
    int op = numberOpNamed(vm, md);
    if (!op) [[unlikely]] op = numberOpLookedUp(vm, md);
    return op;
}

// Number's operator md on a and y, into a; false when a check fails. A loop
// passes the operator it found when it began; op 0 asks md's cache.
inline bool fastOp(Vm *vm, Msg *md, int op, FastVal &a, double y) {
    double x = a.d;
    if (a.o) {
        if (!plainNumber(vm, a.o)) return false;
        x = NUM(a.o);
    }
    if (!op && !(op = numberOpOfMessage(vm, md))) return false;
    if (double r; arithmetic(op, x, y, r)) {
        // num(r) answers the shared Number of r when there is one, which
        // may have slots: the result is that object
        a = {sharedNumber(vm, r), r};
    } else {
        a = {numberOpValues(vm, op, x, y), 0};
    }
    return true;
}

// What a loop looked up for an instruction when it began: the slot a name
// reads, or the operator.
struct LoopIns {
    IoObject **slot;
    int op;
};

// Where a statement's code reads names: value() is what a name reads when
// reading it runs no code, or null; parens() and runsIf() check that
// Object's "" and if run. In the locals, the lookups done:
struct InLocals {
    static constexpr bool resolved = false;
    IoObject *locals;
    IoObject *value(Msg *md, const LoopIns *) const { return plainValue(md, locals); }
    [[gnu::always_inline]] CFuncData *native(Vm *vm, Msg *md) const {
        IoObject *context = nullptr;
        return nativeOf(nativeFound(vm, md, locals, context));
    }
    bool parens(Vm *vm, Msg *md) const {
        CFuncData *f = native(vm, md);
        return f && f->intrinsic == Intrinsic::Parens;
    }
    bool runsIf(Vm *vm, Msg *md) const {
        CFuncData *f = native(vm, md);
        return f && activeIntrinsic(vm, f) == Intrinsic::If;
    }
};
// in the slots a loop found when it began, one per instruction:
struct InLoopSlots {
    static constexpr bool resolved = true;
    IoObject *value(Msg *, const LoopIns *ri) const {
        IoObject *v = *ri->slot;  // a statement may have assigned a method
        return hasFlag(v, IOOBJECT_ISACTIVATABLE) ? nullptr : v;
    }
    bool parens(Vm *, Msg *) const { return true; }  // checked when the loop began
    bool runsIf(Vm *, Msg *) const { return true; }
};
// in the locals of an activation that has not made them: its arguments,
// self, then what the locals' one proto, the scope, finds.
struct InUnmadeLocals {
    static constexpr bool resolved = false;
    Vm *vm;
    const IoObject *const *names;
    IoObject *const *args;
    size_t count;
    IoObject *self, *scope;
    IoObject *value(Msg *md, const LoopIns *) const {
        IoObject *name = md->name, *v = nullptr;
        for (size_t i = 0; i < count && !v; i++)
            if (names[i] == name) v = args[i];
        if (!v && name == vm->sym.self) v = self;
        IoObject *context = nullptr;
        if (!v && !(v = cachedLookupAbove(md, scope, context))) return nullptr;
        return hasFlag(v, IOOBJECT_ISACTIVATABLE) ? nullptr : v;
    }
    bool parens(Vm *, Msg *md) const {  // "" names no argument
        IoObject *context = nullptr;
        IoObject *f = asNative(vm, cachedLookupAbove(md, scope, context));
        return f && CFUNC(f)->intrinsic == Intrinsic::Parens;
    }
    // looked up as the made locals would: the scope seldom has an if of
    // its own, and the Lobby, a common one, has many slots to search
    bool runsIf(Vm *, Msg *md) const {
        for (size_t i = 0; i < count; i++)
            if (names[i] == md->name) return false;  // an argument named if
        IoObject *context = nullptr;
        IoObject *f = asNative(vm, cachedLookupAbove(md, scope, context));
        return f && activeIntrinsic(vm, CFUNC(f)) == Intrinsic::If;
    }
};

// The value of a statement's code; false when a check fails. Resolved code
// reads ri, one entry per instruction.
template <class Names>
[[gnu::always_inline]] inline bool runCode(Vm *vm, const FastIns *in, const FastIns *end, const Names &names,
                                           FastVal &out, const LoopIns *ri, const FastIns **failed = nullptr) {
    constexpr bool Resolved = Names::resolved;
    FastVal stack[kFastDepth + 1];
    FastVal *sp = stack;
    for (; in != end; in++, ri += Resolved) {
        Msg *md = in->md;
        double y = 0;  // an operator's argument; every operator ends at the one fastOp below
        switch (in->kind) {
        case kFastParens:
            if (!names.parens(vm, md)) return false;
            continue;
        case kFastIf:
            if (!names.runsIf(vm, md)) return false;
            continue;
        case kFastJumpUnless:
            --sp;
            if (!sp->o || truthy(vm, sp->o)) continue;  // a Number not made yet is true
            [[fallthrough]];
        case kFastJump:
            // the loop's step adds the last one
            ri += Resolved ? in->to - 1 : 0;
            in += in->to - 1;
            continue;
        case kFastFail:
            if (failed) *failed = in;
            return false;
        case kFastFalse:
            *sp++ = {vm->ioFalse, 0};
            continue;
        case kFastLiteral:
            *sp++ = {md->cached, 0};
            continue;
        case kFastName: {
            IoObject *v = names.value(md, ri);
            if (!v) return false;
            *sp++ = {v, 0};
            continue;
        }
        case kFastGet: {
            IoObject *o = sp[-1].o;
            if (!o) return false;  // a Number not made yet
            IoObject *v = plainValue(md, o);
            if (!v) return false;
            sp[-1] = {v, 0};
            continue;
        }
        case kFastOpLit:
            y = in->lit;
            break;
        case kFastNameOpLit: {
            IoObject *v = names.value(in->name, ri);
            if (!v) return false;
            *sp++ = {v, 0};
            y = in->lit;
            break;
        }
        case kFastOpName: {
            IoObject *b = names.value(in->name, ri);
            if (!b || tagOf(b) != vm->tags.number) return false;
            y = NUM(b);
            break;
        }
        case kFastOp: {
            FastVal b = *--sp;
            if (b.o) {
                if (tagOf(b.o) != vm->tags.number) return false;
                b.d = NUM(b.o);
            }
            y = b.d;
            break;
        }
        default:
            __builtin_unreachable();
        }
        if (!fastOp(vm, md, Resolved ? ri->op : 0, sp[-1], y)) return false;
    }
    out = stack[0];
    return true;
}

// The object of a statement's value: a Number not made yet is made where
// the send of the statement's last instruction, an operator, would make it;
// rooted either way.
inline IoObject *fastResult(Vm *vm, const FastVal &v, const FastIns &last) {
    if (v.o) return retain(vm, v.o);
    CurrentMessage cm(vm, last.md->self);
    return num(vm, v.d);
}

// A statement's value, assigned if it assigns; null when a check fails.
// Resolved statements read ri and assign into the slot a loop found.
template <bool Resolved>
[[gnu::always_inline]] inline IoObject *runStmt(Vm *vm, const FastChain &c, const FastStmt &st, IoObject *locals,
                                                const LoopIns *ri = nullptr, const SlotPlace *to = nullptr) {
    IoObject *target = locals;
    if (st.name && !Resolved) {
        IoObject *context = nullptr;
        IoObject *f = nativeFound(vm, MSG(st.m), locals, context);
        if (!f || CFUNC(f)->intrinsic != st.slotOp) return nullptr;
        target = activationTarget(vm, locals, f, context);
    }
    FastVal v;
    const FastIns *code = c.code.data();
    bool ran;
    if constexpr (Resolved)
        ran = runCode(vm, code + st.begin, code + st.end, InLoopSlots{}, v, ri + st.begin);
    else
        ran = runCode(vm, code + st.begin, code + st.end, InLocals{locals}, v, nullptr);
    if (!ran) return nullptr;
    IoObject *r = fastResult(vm, v, code[st.end - 1]);
    if (!st.name) return r;
    if constexpr (Resolved) {
        writeBarrier(to->owner);
        return *to->slot = r;
    }
    if (st.slotOp == Intrinsic::UpdateSlot) return updateSlot(vm, target, st.name, r, st.m);
    slotSet(target, st.name, r);
    return r;
}

// Failed checks, less two for each run that passed, after which a chain is
// always sent: one whose if takes a branch that does not compile half of
// the time stays compiled.
constexpr uint32_t kFastMisses = 256;

// The value of a binary chain's statement; null when a check fails.
template <class Names>
inline IoObject *runBinary(Vm *vm, const FastChain &c, const Names &names) {
    const FastIns &op = c.code.back();
    FastVal a{names.value(op.kind == kFastNameOpLit ? op.name : c.code[0].md, nullptr), 0};
    if (!a.o) return nullptr;
    double y = op.lit;
    if (op.kind == kFastOpName) {
        IoObject *b = names.value(op.name, nullptr);
        if (!b || tagOf(b) != vm->tags.number) return nullptr;
        y = NUM(b);
    }
    if (!fastOp(vm, op.md, 0, a, y)) return nullptr;
    return fastResult(vm, a, op);
}

// compiledChain when m was never compiled, or a message changed since.
// While natives are timed, chains have no compiled form: they send, so that
// each native runs and is timed; switching the timing on changed the epoch.
[[gnu::noinline]] FastChain *recompiledChain(Vm *vm, IoObject *m) {
    Msg *md = MSG(m);
    if (vm->profileNatives) [[unlikely]] {
        md->fast.reset();
        md->fastEpoch = 0;  // matches no epoch: compiled again once the timing is off
        md->unmade = false;
        return nullptr;
    }
    FastChain *c = compileChain(vm, m);
    md->fast.reset(c);
    md->fastEpoch = vm->messageEpoch;
    md->sentOnly = !c;
    md->unmade = c && c->stmts.size() == 1 && !c->stmts[0].name;
    return c;
}
// m's compiled chain, compiled again when a message changed since; null when
// it has none.
inline FastChain *compiledChain(Vm *vm, IoObject *m) {
    Msg *md = MSG(m);
    if (md->fastEpoch != vm->messageEpoch) [[unlikely]] return recompiledChain(vm, m);
    return md->fast.get();
}

inline IoObject *noteHit(FastChain *c, IoObject *r) {
    if (c->misses) [[unlikely]] c->misses -= c->misses > 1 ? 2 : 1;
    return r;
}

// Counts a failed check of m's chain; enough of them and it is always sent.
inline void noteMiss(FastChain *c, IoObject *m) {
    if (++c->misses == kFastMisses) {
        MSG(m)->sentOnly = true;
        MSG(m)->unmade = false;
    }
}

// The compiled body of one statement assigning nothing that m starts, or
// null.
inline FastChain *unmadeChain(Vm *vm, IoObject *m) {
    if (vm->budget.active) return nullptr;  // a Sandbox's message count counts sends
    FastChain *c = compiledChain(vm, m);
    return c && MSG(m)->unmade ? c : nullptr;
}

// runUnmade past a binary chain. When the body's if chose a branch that
// does not compile, that branch runs with the locals made, the condition
// not run again: its argument number is put in branch.
[[gnu::noinline]] IoObject *runUnmadeCode(Vm *vm, const FastChain &c, const InUnmadeLocals &names, int &branch) {
    const FastIns *failed = nullptr;
    if (FastVal v; runCode(vm, c.code.data(), c.code.data() + c.code.size(), names, v, nullptr, &failed))
        return fastResult(vm, v, c.code.back());
    if (failed && c.topIf && failed->md == MSG(c.stmts[0].m)) branch = int(failed->lit);
    return nullptr;
}

// ---- compiled loops ----------------------------------------------------------

// A chain's code with its lookups done in locals; kept on the stack, so
// bigger chains run the usual way.
constexpr size_t kLoopCode = 48, kLoopStmts = 8;
struct LoopChain {
    const FastChain *c = nullptr;
    LoopIns ins[kLoopCode];          // one per instruction
    SlotPlace targets[kLoopStmts];   // one per statement: the slot it assigns
};

// The slot of md's name where lookup from locals finds a value that runs no
// code; null otherwise.
IoObject **valueSlot(Msg *md, IoObject *locals) {
    IoObject *context = nullptr;
    IoObject *v = lookup(locals, md->name, &context);
    return v && !hasFlag(v, IOOBJECT_ISACTIVATABLE) ? slotRef(context, md->name) : nullptr;
}

// The slot an assignment of name that found f in context stores into: the
// one setSlot or updateSlot update; a null slot for a setSlot that would add
// one, or an updateSlot that would look further.
SlotPlace assignedSlot(Vm *vm, IoObject *locals, IoObject *f, IoObject *context, IoObject *name, Intrinsic slotOp) {
    IoObject *target = activationTarget(vm, locals, f, context);
    if (slotOp == Intrinsic::UpdateSlot) return updatedSlot(target, name);
    return {target, slotRef(target, name)};
}

// m's compiled chain with its lookups done in locals; false when it has no
// compiled form or a lookup finds what a check refuses.
bool resolveChain(Vm *vm, IoObject *m, IoObject *locals, LoopChain &lc) {
    if (MSG(m)->sentOnly) return false;
    const FastChain *c = compiledChain(vm, m);
    if (!c || c->code.size() > kLoopCode || c->stmts.size() > kLoopStmts) return false;
    lc.c = c;
    for (size_t i = 0; i < c->code.size(); i++) {
        const FastIns &in = c->code[i];
        LoopIns &r = lc.ins[i] = {};
        switch (in.kind) {
        case kFastParens:
            if (!InLocals{locals}.parens(vm, in.md)) return false;
            continue;
        case kFastIf:
            if (!InLocals{locals}.runsIf(vm, in.md)) return false;
            continue;
        case kFastLiteral:
        case kFastGet:
        case kFastJumpUnless:
        case kFastJump:
        case kFastFail:
        case kFastFalse:
            continue;
        case kFastName:
            if (!(r.slot = valueSlot(in.md, locals))) return false;
            continue;
        case kFastOpName:
        case kFastNameOpLit:
            if (!(r.slot = valueSlot(in.name, locals))) return false;
            break;
        case kFastOp:
        case kFastOpLit:
            break;
        }
        if (!(r.op = numberOpOfMessage(vm, in.md))) return false;
    }
    for (size_t i = 0; i < c->stmts.size(); i++) {
        const FastStmt &st = c->stmts[i];
        lc.targets[i] = {};
        if (!st.name) continue;
        IoObject *context = nullptr;
        IoObject *f = nativeFound(vm, MSG(st.m), locals, context);
        if (!f || CFUNC(f)->intrinsic != st.slotOp) return false;
        lc.targets[i] = assignedSlot(vm, locals, f, context, st.name, st.slotOp);
        if (!lc.targets[i].slot) return false;
    }
    return true;
}

[[gnu::always_inline]] inline IoObject *runResolved(Vm *vm, const LoopChain &lc, size_t i, IoObject *locals) {
    return runStmt<true>(vm, *lc.c, lc.c->stmts[i], locals, lc.ins, &lc.targets[i]);
}

// An activation's body m run without its locals, which would hold self and
// the arguments under names; null when m is no unmadeChain or a check fails.
IoObject *runUnmade(Vm *vm, IoObject *m, IoObject *const *argNames, IoObject *const *args, size_t count, IoObject *self,
                    IoObject *scope, int &branch) {
    InUnmadeLocals names{vm, argNames, args, count, self, scope};
    FastChain *c = unmadeChain(vm, m);
    if (!c) return nullptr;
    pollInterrupt(vm, m);
    IoObject *r;
    if (c->binary) {
        r = runBinary(vm, *c, names);
    } else if (c->name) {
        r = names.value(c->code[0].md, nullptr);
        if (r) retain(vm, r);
    } else {
        r = runUnmadeCode(vm, *c, names, branch);
    }
    if (r) return noteHit(c, r);
    if (!branch) noteMiss(c, m);
    return nullptr;
}

}  // namespace

IoObject *runFast(Vm *vm, IoObject *m, IoObject *locals) {
    if (vm->budget.active) return nullptr;  // a Sandbox's message count counts sends
    FastChain *c = compiledChain(vm, m);
    if (!c) return nullptr;
    pollInterrupt(vm, m);
    if (c->binary) {
        if (IoObject *r = runBinary(vm, *c, InLocals{locals})) return noteHit(c, r);
        noteMiss(c, m);
        return nullptr;
    }
    checkStack(vm);
    size_t mark = vm->retained.size();
    const FastStmt *st = c->stmts.data(), *end = st + c->stmts.size();
    IoObject *r;
    while (true) {
        r = runStmt<false>(vm, *c, *st, locals);
        if (!r || ++st == end) break;
        dropRetained(vm, mark);  // as `;` does
    }
    if (r) [[likely]] return noteHit(c, r);
    noteMiss(c, m);
    return st != c->stmts.data() ? evalChain(vm, st->m, locals, locals) : nullptr;
}

IoObject *activateUnmade(Vm *vm, IoObject *blk, IoObject *target, IoObject *sender, IoObject *m,
                          IoObject *context) {
    BlockData *b = BLOCK(blk);
    RetainScope rs(vm);
    retain(vm, blk);  // its body runs even if the slot holding it is replaced
    IoObject *scope = b->scope ? b->scope : target;
    IoObject *self = b->scope ? selfOf(vm, scope) : target;
    IoObject *args[kUnmadeArgs], *names[kUnmadeArgs], *locals;
    size_t n = b->argNames.size();
    uint32_t version = b->namesVersion;
    for (size_t i = 0; i < n; i++) {
        names[i] = retain(vm, b->argNames[i]);  // an argument may rename the block: nothing else would hold it
        args[i] = argInline(vm, m, sender, int(i));
        if (b->namesVersion == version) continue;
        // renamed (setArgumentNames): the arguments so far, then the rest
        // under the names as they stand
        locals = newLocals(vm, scope, self, uint32_t(i));
        for (size_t k = 0; k < i; k++) addNewSlot(locals, names[k], args[k]);
        for (size_t k = i; k < b->argNames.size(); k++) {
            IoObject *a = k == i ? args[i] : argInline(vm, m, sender, int(k));
            if (k < b->argNames.size()) slotSet(locals, b->argNames[k], a);
        }
        return runBody(vm, b, Frame{target, m, locals, sender, context, blk, nullptr});
    }
    bool tried = b->body && vm->stopStatus == STOP_NORMAL;
    int branch = 0;
    if (tried) {
        FrameGuard fg(vm, Frame{target, m, nullptr, sender, context, blk, nullptr});
        if (IoObject *r = runUnmade(vm, b->body, names, args, n, self, scope, branch)) return r;
    }
    locals = newLocals(vm, scope, self, uint32_t(n));
    for (size_t i = 0; i < n; i++) addNewSlot(locals, names[i], args[i]);
    // a failed check would fail again with the locals made: the body is sent
    return runBody(vm, b, Frame{target, m, locals, sender, context, blk, nullptr}, tried, branch);
}

bool whileCompiled(Vm *vm, IoObject *m, IoObject *locals, IoObject *&result, bool &stepDone) {
    stepDone = false;
    if (vm->budget.active || argCount(m) != 2) return false;  // a Sandbox counts the sends
    IoObject *condM = MSG(m)->args[0], *bodyM = MSG(m)->args[1];
    LoopChain cond, body;
    if (!resolveChain(vm, condM, locals, cond) || cond.c->stmts.size() != 1) return false;
    if (!resolveChain(vm, bodyM, locals, body)) return false;
    size_t mark = vm->retained.size();
    while (true) {
        dropRetained(vm, mark);
        retain(vm, result);  // the last body value outlives the next condition
        pollInterrupt(vm, condM);
        IoObject *c = runResolved(vm, cond, 0, locals);
        if (!c) return false;  // nothing of this step ran
        if (!truthy(vm, c)) return true;
        size_t stepMark = vm->retained.size();
        for (size_t i = 0; i < body.c->stmts.size(); i++) {
            if (i) dropRetained(vm, stepMark);  // as `;` does
            IoObject *r = runResolved(vm, body, i, locals);
            if (!r) {  // the rest of the step runs the usual way
                result = evalChain(vm, body.c->stmts[i].m, locals, locals);
                stepDone = true;
                return false;
            }
            result = r;
        }
    }
}

}  // namespace iovm
