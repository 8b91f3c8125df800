// Exception: the methods that raise, pass and catch exceptions.
#include "native.hpp"

namespace iovm {

namespace {

// A clone of the receiver holding `error` and `nestedException` from
// arguments `first` and `first + 1`.
IoObject *raisedClone(Vm *vm, IoObject *self, IoObject *locals, IoObject *m, int first) {
    IoObject *text = argAt(vm, m, locals, first);
    IoObject *nested = argAt(vm, m, locals, first + 1);
    IoObject *e = newObject(vm, self);
    slotSet(e, vm->sym.error, text);
    slotSet(e, vm->coro->sym.nested, nested);
    return e;
}

// Raised from Io code: no caught message.
IoObject *exception_raise(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    TryRun *direct = tryAround(vm, m);
    IoObject *e = raisedClone(vm, self, locals, m, 0);
    stamp(vm, e, nullptr, messageFrame(typeName(self) + " raise", m) + activationFrames(vm));
    return deliver(vm, direct, e);
}

// The stack of a raiseFrom: the call's message first.
std::string callerFrames(Vm *vm, IoObject *self, IoObject *call, IoObject *m) {
    CallData *c = CALL(call);
    std::string stack;
    // The caller's message heads the report and is also passed as skip, so it isn't listed twice.
    // With no message the heading line is dropped and no frame is left out.
    if (c->message) {
        std::string target = c->target ? typeName(c->target) : "nil";
        stack = messageFrame(target + " " + std::string(nameOf(c->message)), c->message);
    }
    return stack + messageFrame(typeName(self) + " raiseFrom", m) + activationFrames(vm, c->message);
}

// Blames the caller: the report starts at the call's message.
IoObject *exception_raiseFrom(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    TryRun *direct = tryAround(vm, m);
    IoObject *call = argAt(vm, m, locals, 0);
    if (tagOf(call) != vm->tags.call) argTypeError(vm, m, 0, "Call", call);
    IoObject *e = raisedClone(vm, self, locals, m, 1);
    slotSet(e, vm->coro->sym.originalCall, call);
    stamp(vm, e, nullptr, callerFrames(vm, self, call, m));
    return deliver(vm, direct, e);
}

// Re-raises this exception object as it stands.
IoObject *exception_pass(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    return deliver(vm, tryAround(vm, m), self);
}

IoObject *exception_catch(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) return self;
    IoObject *proto = argAt(vm, m, locals, 0);
    if (!isKindOf(self, proto)) return self;
    if (argCount(m) >= 3) {
        slotSet(locals, MSG(MSG(m)->args[1])->name, self);
        argAt(vm, m, locals, 2);
    } else if (argCount(m) == 2) {
        argAt(vm, m, locals, 1);
    }
    return nil(vm);
}

IoObject *exception_showStack(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    printText(vm, errorReport(vm, self));
    return self;
}

// The stack lines recorded when this was raised, or nil.
IoObject *exception_stackTrace(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *stack = lookup(self, vm->traceKey);
    return stack ? stack : nil(vm);
}

IoObject *object_catch(IoObject *self, IoObject *, IoObject *) { return self; }

}  // namespace

void initException(Vm *vm) {
    IoObject *ep = newObject(vm, vm->objectProto);
    vm->exceptionProto = ep;
    vm->traceKey = newSeq(vm, "stackTrace", true);
    slotSet(ep, vm->sym.type, symbol(vm, "Exception"));
    for (const char *name : {"error", "caughtMessage", "nestedException", "originalCall", "coroutine"})
        slotSet(ep, symbol(vm, name), vm->ioNil);
    addMethods(ep, {
        {"catch", exception_catch},
        {"pass", exception_pass},
        {"raise", exception_raise},
        {"raiseFrom", exception_raiseFrom},
        {"showStack", exception_showStack},
        {"stackTrace", exception_stackTrace},
    });
    slotSet(vm->core, symbol(vm, "Exception"), ep);
    // Error is no Exception: errors returned as values (lib/exception.io)
    IoObject *err = newObject(vm, vm->objectProto);
    slotSet(err, vm->sym.type, symbol(vm, "Error"));
    vm->errorProto = err;
    slotSet(vm->core, symbol(vm, "Error"), err);
    addMethod(vm->objectProto, "catch", object_catch);
    addMethod(vm->objectProto, "pass", object_catch);
}

}  // namespace iovm
