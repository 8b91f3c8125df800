// What the evaluator (eval.cpp) and its fast path (fastpath.cpp) share: the
// lookups through the messages' caches and Number's operators found there,
// an activation's target, frame and locals, running a block's body, and
// evaluating an argument.
#pragma once

#include "fastpath.hpp"

namespace iovm {

// Sets the message whose native method is running, for the scope.
struct CurrentMessage {
    Vm *vm;
    IoObject *saved;
    CurrentMessage(Vm *v, IoObject *m) : vm(v), saved(v->currentMessage) { v->currentMessage = m; }
    ~CurrentMessage() { vm->currentMessage = saved; }
};

// A method found through a locals object runs on the locals' self; Object's
// native methods (setSlot, thisContext, if, ...) run on the locals.
inline IoObject *activationTarget(Vm *vm, IoObject *target, IoObject *v, IoObject *context) {
    if (!hasFlag(target, IOOBJECT_ISLOCALS) || context == target) return target;
    if ((context == vm->objectProto || context == vm->localsProto) && tagOf(v) == vm->tags.cfunction) return target;
    IoObject *s = slotGet(target, vm->sym.self);
    return s ? s : target;
}

// Remembers in md's cache that a receiver without the slot whose one proto
// is proto finds v in context.
void fillCache(Msg *md, IoObject *proto, IoObject *v, IoObject *context, uint64_t shapes);

// lookup(), remembered in the message's cache when found.
[[gnu::noinline]] IoObject *lookupAndCache(Msg *md, IoObject *target, IoObject *&context, uint64_t shapes);

// lookup() through the message's cache: a receiver without the slot and with
// one proto finds it where the last such receiver with that proto did, while
// no proto's slots or protos changed since.
[[gnu::always_inline]] inline IoObject *cachedLookup(Msg *md, IoObject *target, IoObject *&context) {
    IoObject *name = md->name;
    if (IoObject *v = slotGet(target, name)) {
        context = target;
        return v;
    }
    IoObject **ps = D(target)->protos;
    if (!ps || !ps[0] || ps[1]) return lookup(target, name, &context);
    uint64_t shapes = protoShapes.load(std::memory_order_relaxed);
    if (IoObject *v = cacheFind(md->ic.get(), ps[0], shapes, context)) return v;
    return lookupAndCache(md, target, context, shapes);
}

// cachedLookup for a receiver without the slot whose one proto is proto, as
// the locals of an activation that has not made them: cached as their
// lookups are, under proto, which counts as a proto from then on (making
// them would have made it one).
[[gnu::noinline]] IoObject *lookupAboveAndCache(Msg *md, IoObject *proto, IoObject *&context, uint64_t shapes);

inline IoObject *cachedLookupAbove(Msg *md, IoObject *proto, IoObject *&context) {
    uint64_t shapes = protoShapes.load(std::memory_order_relaxed);
    if (IoObject *v = cacheFind(md->ic.get(), proto, shapes, context)) return v;
    return lookupAboveAndCache(md, proto, context, shapes);
}

// Whether o is a Number without slots whose one proto is Number, as
// newNumber made it.
inline bool plainNumber(Vm *, IoObject *o) { return D(o)->markerCount & kPlainNumber; }

// Number's own operator that md names, sent to a plain Number, while the
// message's cache holds the lookup; 0 otherwise, and perform finds it the
// long way.
inline int numberOpNamed(Vm *vm, Msg *md) {
    const LookupCache *ic = md->ic.get();
    if (!ic || ic->proto != vm->numberProto || ic->shapes != protoShapes.load(std::memory_order_relaxed)) return 0;
    return *ic->value == ic->numberFn ? ic->numberOp : 0;
}

// Pops a frame on every way out of an activation.
struct FrameGuard {
    Vm *vm;
    explicit FrameGuard(Vm *v, const Frame &f) : vm(v) { vm->frames.push_back(f); }
    ~FrameGuard() { vm->frames.pop_back(); }
};

// The self of code run in scope: the self of locals, else scope itself.
inline IoObject *selfOf(Vm *vm, IoObject *scope) {
    if (hasFlag(scope, IOOBJECT_ISLOCALS))
        if (IoObject *s = slotGet(scope, vm->sym.self)) return s;
    return scope;
}

// An activation's locals: scope as proto, self, and room for slots more.
[[gnu::always_inline]] inline IoObject *newLocals(Vm *vm, IoObject *scope, IoObject *self, uint32_t slots) {
    IoObject *locals = allocObject(vm, vm->tags.locals);
    setFreshProto(locals, scope);
    setFlag(locals, IOOBJECT_ISLOCALS, true);
    setDataPtr(locals, scope);
    startSlots(locals, slots + 1, vm->sym.self, self);
    return locals;
}

// A chain of one message without arguments, a name such as a variable: what
// evalChainT does for it.
[[gnu::noinline]] IoObject *evalName(Vm *vm, IoObject *m, IoObject *locals);

// A chain of arguments or a body, run compiled when it can be, else sent.
inline IoObject *evalCompiled(Vm *vm, IoObject *m, IoObject *locals) {
    if (!MSG(m)->sentOnly)
        if (IoObject *r = runFast(vm, m, locals)) return r;
    return evalChain(vm, m, locals, locals);
}

// argAt, where a block's arguments are evaluated
[[gnu::always_inline]] inline IoObject *argInline(Vm *vm, IoObject *m, IoObject *locals, int i) {
    Msg *md = MSG(m);
    if (i < 0 || size_t(i) >= md->args.size()) return vm->ioNil;
    IoObject *a = md->args[size_t(i)];
    Msg *am = MSG(a);
    if (!am->next) {
        if (am->cached) return am->cached;
        if (am->args.empty() && am->name != vm->sym.semicolon) return evalName(vm, a, locals);
    }
    return evalCompiled(vm, a, locals);  // rooted there
}

// A block's body run in the frame f, whose locals hold the arguments; the
// stops it leaves are handled. Sent only: its compiled form just failed.
// A branch: the body is an if whose condition chose that argument, which
// runs as Object's if would run it.
[[gnu::always_inline]] inline IoObject *runBody(Vm *vm, BlockData *b, const Frame &f, bool sentOnly = false,
                                                int branch = 0) {
    FrameGuard fg(vm, f);
    // the body as it stands once the arguments ran; evalChain roots it
    IoObject *result;
    if (!b->body) {
        result = vm->ioNil;
    } else if (branch) [[unlikely]] {
        CurrentMessage cm(vm, b->body);
        result = argInline(vm, b->body, f.locals, branch);
    } else {
        result = sentOnly ? evalChain(vm, b->body, f.locals, f.locals) : evalCompiled(vm, b->body, f.locals);
    }
    if (b->passStops) return result;
    if (vm->stopStatus == STOP_RETURN) result = static_cast<IoObject *>(vm->returnValue);
    vm->stopStatus = STOP_NORMAL;
    // a status set on the Call (setStopStatus, relayStopStatus) goes on to the caller
    if (IoObject *c = vm->frames.back().call) [[unlikely]] {
        int32_t st = CALL(c)->stopStatus;
        if (st != STOP_NORMAL && st != STOP_EOL) {
            vm->stopStatus = st;
            vm->returnValue = result;
        }
    }
    return result;
}

}  // namespace iovm
