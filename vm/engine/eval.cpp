// The evaluator: message chains, sends, activation of methods and blocks.
// It is the reference semantics: the compiled chains (fastpath.cpp) must
// agree with it, as the script tests and fuzzers check.
//
// Its speed rests on how the compiler builds a few functions, and the build
// lets this unit grow by inlining so that they stay so:
//  - activateBlock and dispatchBlock hold only checks and tail calls, so the
//    common path saves no registers;
//  - evalName reads a value in the locals' own slot with no call made and no
//    register saved;
//  - performFound and performInline are inlined where a chain's messages are
//    sent; performIntrinsic stays out of line so that they stay small;
//  - sendOne and evalName do what evalChainT does for one message, without
//    its loop.
#include "send.hpp"

#include <chrono>

namespace iovm {

namespace {

template <bool Statements>
inline IoObject *evalChainT(Vm *vm, IoObject *m, IoObject *locals, IoObject *target);

// activateBlock with its locals made before the body runs.
[[gnu::noinline]] IoObject *activateMade(Vm *vm, IoObject *blk, IoObject *target, IoObject *sender, IoObject *m,
                                         IoObject *context) {
    BlockData *b = BLOCK(blk);
    size_t n = b->argNames.size();
    RetainScope rs(vm);
    retain(vm, blk);  // its body runs even if the slot holding it is replaced
    IoObject *scope = b->scope ? b->scope : target;
    IoObject *self = b->scope ? selfOf(vm, scope) : target;
    IoObject *locals = newLocals(vm, scope, self, b->plainArgs ? uint32_t(b->needsCall + n) : 0);
    IoObject *call = nullptr;
    if (b->needsCall) slotSet(locals, vm->sym.call, call = newCall(vm, sender, m, target, context, blk));
    // Until its frame is pushed no script can reach the locals: the
    // arguments go straight into the table sized for them, unless one
    // renamed them (setArgumentNames): then under the names as they stand.
    uint32_t version = b->namesVersion;
    for (size_t i = 0; i < b->argNames.size(); i++) {
        IoObject *a = argInline(vm, m, sender, int(i));
        if (b->namesVersion == version && b->plainArgs)
            addNewSlot(locals, b->argNames[i], a);
        else if (i < b->argNames.size())
            slotSet(locals, b->argNames[i], a);
    }
    return runBody(vm, b, Frame{target, m, locals, sender, context, blk, call});
}

// activateBlock past its stack check.
[[gnu::always_inline]] inline IoObject *dispatchBlock(Vm *vm, IoObject *blk, IoObject *target, IoObject *sender,
                                                      IoObject *m, IoObject *context) {
    if (vm->profileBlocks && !beingTimed(blk)) [[unlikely]] return activateTimed(vm, blk, target, sender, m, context);
    BlockData *b = BLOCK(blk);
    if (Msg *body = b->body ? MSG(b->body) : nullptr; body && body->unmade && body->fastEpoch == vm->messageEpoch &&
                                                      b->plainArgs && !b->needsCall &&
                                                      b->argNames.size() <= kUnmadeArgs)
        return activateUnmade(vm, blk, target, sender, m, context);
    return activateMade(vm, blk, target, sender, m, context);
}

// activateBlock once the stack ran low: raises, or goes on where it may.
[[gnu::noinline, gnu::cold]] IoObject *activateLowOnStack(Vm *vm, IoObject *blk, IoObject *target, IoObject *sender,
                                                          IoObject *m, IoObject *context) {
    char probe;
    stackOrBudget(vm, &probe);
    return dispatchBlock(vm, blk, target, sender, m, context);
}

[[gnu::noinline]] IoObject *activateBlock(Vm *vm, IoObject *blk, IoObject *target, IoObject *sender, IoObject *m,
                                          IoObject *context) {
    char probe;
    if (&probe < vm->stackLimit) [[unlikely]] return activateLowOnStack(vm, blk, target, sender, m, context);
    return dispatchBlock(vm, blk, target, sender, m, context);
}

// The Call of an activation whose body does not name `call` is made when
// something asks its locals for it.
[[gnu::noinline, gnu::cold]] IoObject *lateCall(Vm *vm, IoObject *locals) {
    for (auto it = vm->frames.rbegin(); it != vm->frames.rend(); ++it) {
        if (it->locals != locals) continue;
        if (it->call) return it->call;
        IoObject *c = newCall(vm, it->sender, it->message, it->target, it->context, it->block);
        it->call = c;  // allocation runs no code: the frame is still there
        slotSet(locals, vm->sym.call, c);
        return c;
    }
    return nullptr;
}

// Without a forward on the way: the VM's own text, framed at the message.
[[noreturn, gnu::noinline, gnu::cold]] void notFound(Vm *vm, IoObject *target, IoObject *m) {
    std::string name(nameOf(m));
    // appended, not "'" + a temporary: GCC 12 warns falsely (-Wrestrict) on that
    raiseText(vm, m, std::string("'").append(typeName(target)).append("' does not respond to message '").append(name) + "'",
              name);
}

// setSlot or updateSlot of a literal name, as `x := v` and `x = v` send
// them: the native's work without its call and its general argument reads.
inline IoObject *assignSlot(Vm *vm, Intrinsic op, IoObject *target, IoObject *locals, IoObject *m, IoObject *name) {
    IoObject *v = argInline(vm, m, locals, 1);
    if (op == Intrinsic::UpdateSlot) return updateSlot(vm, target, name, v, m);
    slotSet(target, name, v);
    return v;
}

// A native method's activation.
[[gnu::noinline]] IoObject *callNative(Vm *vm, IoObject *fn, IoObject *target, IoObject *locals, IoObject *m) {
    checkStack(vm);  // natives may recurse without evaluating a chain
    if (vm->profileNatives && !beingTimed(fn)) [[unlikely]] return activateTimed(vm, fn, target, locals, m, nullptr);
    CFuncData *cf = CFUNC(fn);
    if (cf->receiverTag && tagOf(target) != cf->receiverTag) [[unlikely]]
        raise(vm, m, "CFunction defined for type %s but called on type %s", cf->receiverTag->name, tagOf(target)->name);
    RetainScope rs(vm);
    CurrentMessage cm(vm, m);
    Intrinsic k = cf->intrinsic;
    if ((k == Intrinsic::SetSlot || k == Intrinsic::UpdateSlot) && argCount(m) == 2)
        if (IoObject *name = literalNameArg(m, 0)) return assignSlot(vm, k, target, locals, m, name);
    try {
        return cf->f(target, locals, m);
    } catch (std::bad_alloc &) {
        outOfMemory(vm, m);
    }
}

inline int numberOpOf(Vm *vm, IoObject *target, Msg *md) {
    return plainNumber(vm, target) ? numberOpNamed(vm, md) : 0;
}

// Number arithmetic that md sends with a literal Number argument, as in
// `* 2`; 0 for any other message.
inline int foldableOp(Vm *vm, Msg *md) {
    if (md->args.size() != 1 || md->cached) return 0;
    Msg *lit = MSG(md->args[0]);
    if (lit->next || !lit->cached || tagOf(lit->cached) != vm->tags.number) return 0;
    int op = numberOpNamed(vm, md);
    return op && isArithmetic(op) ? op : 0;
}

// The argument of the Number operator m, evaluated as argAt would. A name
// or literal followed by arithmetic with literal Numbers, as in `i * 2 % 7`,
// computes on doubles without making the Numbers between: the answer is
// null and the value is in b. Where the chain stops being such, it runs on
// as evalChain would.
IoObject *numberArg(Vm *vm, IoObject *m, IoObject *locals, double &b) {
    const std::vector<IoObject *> &args = MSG(m)->args;
    if (args.size() != 1) return argInline(vm, m, locals, 0);
    IoObject *a = args[0];
    Msg *am = MSG(a);
    IoObject *next = am->next;
    if (!next) return am->cached ? am->cached : argInline(vm, m, locals, 0);
    if (!am->args.empty() || am->name == vm->sym.semicolon || !foldableOp(vm, MSG(next)))
        return argInline(vm, m, locals, 0);
    IoObject *v = am->cached ? am->cached : evalName(vm, a, locals);
    if (vm->stopStatus != STOP_NORMAL) return v;
    if (!plainNumber(vm, v)) return evalChainT<false>(vm, next, locals, v);
    double d = NUM(v);
    for (; next; next = MSG(next)->next) {
        Msg *nd = MSG(next);
        int op = foldableOp(vm, nd);
        if (!op) return evalChainT<false>(vm, next, locals, num(vm, d));
        checkStack(vm);
        arithmetic(op, d, NUM(MSG(nd->args[0])->cached), d);
        // a result num() would share is that Number, which may have slots
        if (IoObject *shared = sharedNumber(vm, d)) {
            if (!plainNumber(vm, shared)) return evalChainT<false>(vm, nd->next, locals, shared);
            d = NUM(shared);
        }
    }
    b = d;
    return nullptr;
}

// Number's own arithmetic and comparison, sent to a Number: the native's
// work without its activation. Error texts and frames stay those of the
// native.
[[gnu::noinline]] IoObject *numberSend(Vm *vm, int op, IoObject *target, IoObject *locals, IoObject *m) {
    checkStack(vm);
    // no RetainScope: what this roots stays until the statement, or the
    // loop step running it, drops the chain's roots
    CurrentMessage cm(vm, m);
    double b = 0;
    if (IoObject *arg = numberArg(vm, m, locals, b)) {
        if (tagOf(arg) != vm->tags.number) return numberResult(vm, op, NUM(target), arg, m);
        b = NUM(arg);
    }
    return numberOpValues(vm, op, NUM(target), b);
}

// Object's if, as its native runs it, without the native's activation.
[[gnu::noinline]] IoObject *runIf(Vm *vm, IoObject *locals, IoObject *m) {
    RetainScope rs(vm);
    CurrentMessage cm(vm, m);
    return ifValue(vm, locals, m);
}

// A native whose intrinsic a send runs, sent: the evaluator does its work,
// else it runs as a native.
[[gnu::always_inline]] inline IoObject *performIntrinsic(Vm *vm, IoObject *target, IoObject *locals, IoObject *m, IoObject *v,
                                             IoObject *context) {
    switch (Intrinsic k = activeIntrinsic(vm, CFUNC(v))) {
    case Intrinsic::None:  // while natives are timed
        break;
    case Intrinsic::If:
        return runIf(vm, locals, m);
    case Intrinsic::BlockCall:
        if (tagOf(target) == vm->tags.block) {
            // what Block's call does, without its own activation
            CurrentMessage cm(vm, m);
            IoObject *scope = BLOCK(target)->scope ? BLOCK(target)->scope : locals;
            return activateBlock(vm, target, scope, locals, m, scope);
        }
        break;
    default:
        if (tagOf(target) == vm->tags.number) return numberSend(vm, numberOpOf(k), target, locals, m);
        break;
    }
    return callNative(vm, v, activationTarget(vm, target, v, context), locals, m);
}

// What perform does once the lookup found v in context; a method or block
// runs without activate's dispatch.
[[gnu::always_inline]] inline IoObject *performFound(Vm *vm, IoObject *target, IoObject *locals, IoObject *m, IoObject *v,
                              IoObject *context) {
    if (!hasFlag(v, IOOBJECT_ISACTIVATABLE)) return v;
    if (tagOf(v) == vm->tags.cfunction) {
        if (sentIntrinsic(CFUNC(v)->intrinsic)) return performIntrinsic(vm, target, locals, m, v, context);
        return callNative(vm, v, activationTarget(vm, target, v, context), locals, m);
    } else if (tagOf(v) == vm->tags.block) {
        return activateBlock(vm, v, activationTarget(vm, target, v, context), locals, m, context);
    }
    return activate(vm, v, activationTarget(vm, target, v, context), locals, m, context);
}

// A send whose name nothing on the way holds: a late Call, forward, or the
// error.
[[gnu::noinline]] IoObject *performMissing(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) {
    if (MSG(m)->name == vm->sym.call && hasFlag(target, IOOBJECT_ISLOCALS))
        if (IoObject *c = lateCall(vm, target)) return c;
    IoObject *context = nullptr;
    IoObject *fwd = lookup(target, vm->sym.forward, &context);
    if (fwd && hasFlag(fwd, IOOBJECT_ISACTIVATABLE))
        return activate(vm, fwd, activationTarget(vm, target, fwd, context), locals, m, context);
    notFound(vm, target, m);
}

// perform, where the evaluator sends a chain's messages
[[gnu::always_inline]] inline IoObject *performInline(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) {
    IoObject *context = nullptr;
    IoObject *v = cachedLookup(MSG(m), target, context);
    if (!v) [[unlikely]] return performMissing(vm, target, locals, m);
    return performFound(vm, target, locals, m, v, context);
}

template <bool Statements>
inline IoObject *evalChainT(Vm *vm, IoObject *m, IoObject *locals, IoObject *target) {
    checkStack(vm);
    // Two roots: the message being sent (the code it runs may unlink it from
    // the chain that held it) and the last result, the next one's target. The
    // result stays rooted there after the chain ends.
    size_t at = vm->retained.size();
    retain(vm, m);
    retain(vm, target);
    size_t mark = at + 2;
    IoObject *result = target;
    IoObject *cur = target;
    for (; m; m = MSG(m)->next) {
        Msg *md = MSG(m);
        if (md->name == vm->sym.semicolon) {
            dropRetained(vm, mark);
            cur = locals;
            continue;
        }
        pollInterrupt(vm, m);
        if (md->cached) {
            result = md->cached;
            vm->retained[at + 1] = result;
        } else {
            vm->retained[at] = m;
            int op;
            if (tagOf(cur) == vm->tags.number && (op = numberOpOf(vm, cur, md)))
                result = numberSend(vm, op, cur, locals, m);
            else
                result = performInline(vm, cur, locals, m);
            vm->retained[at + 1] = result;
            if (vm->stopStatus != STOP_NORMAL) {
                if constexpr (!Statements) return result;
                // a return from inside an argument (if, a loop, do) ends the
                // script; a bare return statement ends only its statement
                bool ends = vm->stopStatus == STOP_RETURN && md->name != vm->sym.return_;
                vm->stopStatus = STOP_NORMAL;
                if (ends) return result;
                while (MSG(m)->next && MSG(MSG(m)->next)->name != vm->sym.semicolon) m = MSG(m)->next;
            }
        }
        cur = result;
    }
    return result;
}

// evalName past its fast path.
[[gnu::noinline]] IoObject *evalNameSlow(Vm *vm, IoObject *m, IoObject *locals) {
    checkStack(vm);
    IoObject *context = nullptr;
    IoObject *v = cachedLookup(MSG(m), locals, context);
    if (v && !hasFlag(v, IOOBJECT_ISACTIVATABLE)) {  // a value: no code runs
        retain(vm, v);
        return v;
    }
    size_t at = vm->retained.size();
    retain(vm, m);
    retain(vm, locals);
    v = v ? performFound(vm, locals, locals, m, v, context) : perform(vm, locals, locals, m);
    vm->retained[at + 1] = v;
    return v;
}

// A chain of one message that sends, as the C interface and the natives
// mostly send them.
[[gnu::noinline]] IoObject *sendOne(Vm *vm, IoObject *m, IoObject *locals, IoObject *target) {
    checkStack(vm);
    size_t at = vm->retained.size();
    retain(vm, m);
    retain(vm, target);
    pollInterrupt(vm, m);
    int op;
    IoObject *result = tagOf(target) == vm->tags.number && (op = numberOpOf(vm, target, MSG(m)))
                           ? numberSend(vm, op, target, locals, m)
                           : performInline(vm, target, locals, m);
    vm->retained[at + 1] = result;
    return result;
}

// A message made by native code, placed where the running native was sent.
IoObject *nativeMessage(Vm *vm, IoObject *name) {
    IoObject *at = vm->currentMessage;
    return newMessage(vm, name, at ? MSG(at)->label : nullptr, at ? MSG(at)->line : 0);
}

}  // namespace

IoObject *evalName(Vm *vm, IoObject *m, IoObject *locals) {
    char probe;
    std::vector<IoObject *> &r = vm->retained;
    if (&probe >= vm->stackLimit && r.size() != r.capacity())
        if (IoObject *v = slotGet(locals, MSG(m)->name); v && !hasFlag(v, IOOBJECT_ISACTIVATABLE)) {
            if (r.size() >= r.capacity()) __builtin_unreachable();
            r.push_back(v);
            return v;
        }
    return evalNameSlow(vm, m, locals);
}

// ---- lookup caches -----------------------------------------------------------

void fillCache(Msg *md, IoObject *proto, IoObject *v, IoObject *context, uint64_t shapes) {
    LookupCache *ic = md->ic.get();
    if (!ic) md->ic.reset(ic = new LookupCache);
    *ic = cacheOf(proto, context, md->name, shapes);
    if (ic->value && hasFlag(v, IOOBJECT_ISACTIVATABLE) && tagOf(v) == vmOf(v)->tags.cfunction)
        if (int op = numberOpOf(activeIntrinsic(vmOf(v), CFUNC(v)))) {
            ic->numberFn = v;
            ic->numberOp = op;
        }
}

[[gnu::noinline]] IoObject *lookupAndCache(Msg *md, IoObject *target, IoObject *&context, uint64_t shapes) {
    IoObject *v = lookup(target, md->name, &context);
    if (v && sameFromLocals(vmOf(target), md->name, v, context)) fillCache(md, D(target)->protos[0], v, context, shapes);
    return v;
}

[[gnu::noinline]] IoObject *lookupAboveAndCache(Msg *md, IoObject *proto, IoObject *&context, uint64_t shapes) {
    if (!(D(proto)->markerCount & kUsedAsProto)) usedAsProto(proto);
    IoObject *v = lookupAboveLocals(proto, md->name, &context);
    if (v && sameFromLocals(vmOf(proto), md->name, v, context)) fillCache(md, proto, v, context, shapes);
    return v;
}

// ---- the evaluator's entry points ------------------------------------------------

void stackOrBudget(Vm *vm, char *probe) {
    if (Vm::Budget &b = vm->budget; b.active) {
        if (!b.exhausted && b.messagesLeft > 0 && --b.messagesLeft < 1) b.exhausted = true;
        if (!b.exhausted && b.deadline > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() > b.deadline)
            b.exhausted = true;
        if (b.exhausted) raise(vm, vm->currentMessage, "Sandbox limit reached");
        if (probe >= vm->realStackLimit) return;
    }
    if (onCoroutineStack(probe)) return;
    raise(vm, vm->currentMessage, "Stack overflow: the call stack is too deep");
}

void interrupted(Vm *vm, IoObject *m) {
    // 2 (a stop) stays set until the run from outside the VM ends
    if (__atomic_load_n(&vm->receivedSignal, __ATOMIC_RELAXED) < kStopSignal)
        __atomic_store_n(&vm->receivedSignal, 0, __ATOMIC_RELAXED);
    raise(vm, m, "Interrupted");
}

IoObject *callOfLocals(Vm *vm, IoObject *locals) { return lateCall(vm, locals); }

IoObject *activate(Vm *vm, IoObject *value, IoObject *target, IoObject *locals, IoObject *m, IoObject *context) {
    IoTag *t = tagOf(value);
    if (t == vm->tags.cfunction) return callNative(vm, value, target, locals, m);
    if (t == vm->tags.block) return activateBlock(vm, value, target, locals, m, context);
    if (t->activateFunc)
        return static_cast<IoObject *>(t->activateFunc(value, target, locals, m, context));
    return value;
}

IoObject *perform(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) { return performInline(vm, target, locals, m); }

IoObject *evalChain(Vm *vm, IoObject *m, IoObject *locals, IoObject *target) {
    if (Msg *md = MSG(m); !md->next && !md->cached && md->name != vm->sym.semicolon)
        return sendOne(vm, m, locals, target);
    return evalChainT<false>(vm, m, locals, target);
}

IoObject *evalStatements(Vm *vm, IoObject *m, IoObject *locals) { return evalChainT<true>(vm, m, locals, locals); }

IoObject *argAt(Vm *vm, IoObject *m, IoObject *locals, int i) { return argInline(vm, m, locals, i); }

IoObject *ifValue(Vm *vm, IoObject *locals, IoObject *m) {
    bool c = truthy(vm, argInline(vm, m, locals, 0));
    int branch = c ? 1 : 2;
    if (argCount(m) > branch) return argInline(vm, m, locals, branch);
    return boolean(vm, c);
}

IoObject *literalMessage(Vm *vm, IoObject *value) {
    IoObject *m = nativeMessage(vm, vm->sym.nil);
    MSG(m)->cached = value;
    return m;
}

IoObject *send(Vm *vm, IoObject *target, IoObject *sym) {
    IoObject *m = nativeMessage(vm, sym);
    return retain(vm, perform(vm, target, target, m));
}

IoObject *sendWith(Vm *vm, IoObject *target, IoObject *sym, std::initializer_list<IoObject *> args,
                   IoObject *argName) {
    IoObject *m = nativeMessage(vm, sym);
    for (IoObject *a : args) {
        IoObject *am = literalMessage(vm, a);
        if (argName) MSG(am)->name = argName;
        MSG(m)->args.push_back(am);
    }
    return retain(vm, perform(vm, target, target, m));
}

IoObject *callBlock(Vm *vm, IoObject *block, std::initializer_list<IoObject *> args) {
    IoObject *m = nativeMessage(vm, vm->sym.call);
    for (IoObject *a : args) MSG(m)->args.push_back(literalMessage(vm, a));
    BlockData *b = BLOCK(block);
    IoObject *target = b->scope ? b->scope : vm->lobby;
    return retain(vm, activateBlock(vm, block, target, target, m, target));
}

}  // namespace iovm

// Natives read their arguments through this: the evaluator's fast paths inline.
IoObject *IoMessage_locals_valueArgAt_(IoMessage *self, IoObject *locals, int n) {
    return iovm::argInline(iovm::vmOf(self), self, locals, n);
}
