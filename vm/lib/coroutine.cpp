// Coroutine's native slots (switching, stacks) and the actor sends @ and @@;
// the scheduling methods are in scheduler.io.
#include "coroutine.hpp"

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

Coro *coroArg(Vm *vm, IoObject *self, IoObject *m) {
    if (!isCoroutine(vm, self)) raise(vm, m, "%s is not a Coroutine", typeName(self).c_str());
    return CORO(self);
}

IoObject *c_currentCoroutine(IoObject *self, IoObject *, IoObject *) { return V(self)->coro->current->self; }

IoObject *c_isCurrent(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    return boolean(vm, vm->coro->current->self == self);
}

// Switches to the receiver now; a finished one answers at once.
IoObject *c_rawResume(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    Coro *c = coroArg(vm, self, m);
    retain(vm, self);
    switchTo(vm, c);
    return self;
}

// Starts the receiver over from its run message.
IoObject *c_rawRun(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    Coro *c = coroArg(vm, self, m);
    if (c == vm->coro->current) return nil(vm);
    retain(vm, self);
    freeStack(vm, c);
    c->status = Coro::Fresh;
    switchTo(vm, c);
    IoObject *r = slotGet(self, symbol(vm, "result"));
    return r ? r : nil(vm);
}

IoObject *c_freeStack(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    freeStack(vm, coroArg(vm, self, m));
    return self;
}

IoObject *c_ioStack(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    Coro *c = coroArg(vm, self, m);
    std::vector<IoObject *> items = c == vm->coro->current ? vm->retained : c->retained;
    return newList(vm, items);
}

IoObject *c_implementation(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), "fibers"); }

// A copy of the first message of the argument with its arguments evaluated
// now, in the sender; the messages after it stay as written.
IoObject *frozenMessage(Vm *vm, IoObject *m, IoObject *locals) {
    if (argCount(m) < 1) raise(vm, m, "%s needs a message", std::string(nameOf(m)).c_str());
    IoObject *first = MSG(m)->args[0];
    IoObject *copy = retain(vm, newMessage(vm, MSG(first)->name, MSG(first)->label, MSG(first)->line));
    for (int i = 0; i < argCount(first); i++) {
        IoObject *v = argAt(vm, first, locals, i);
        IoObject *arg = literalMessage(vm, v);
        MSG(copy)->args.push_back(arg);
    }
    MSG(copy)->next = MSG(first)->next;
    return copy;
}

IoObject *o_futureSend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *msg = frozenMessage(vm, m, locals);
    return sendWith(vm, self, symbol(vm, "actorSend"), {msg, vm->ioTrue});
}

IoObject *o_asyncSend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *msg = frozenMessage(vm, m, locals);
    sendWith(vm, self, symbol(vm, "actorSend"), {msg, vm->ioFalse});
    return nil(vm);
}

}  // namespace

void addCoroutineMethods(Vm *vm, IoObject *proto) {
    addMethods(proto, {
        {"currentCoroutine", c_currentCoroutine}, {"isCurrent", c_isCurrent}, {"rawResume", c_rawResume},
        {"rawRun", c_rawRun}, {"freeStack", c_freeStack}, {"ioStack", c_ioStack},
        {"implementation", c_implementation},
    });
    slotSet(proto, vm->sym.type, symbol(vm, "Coroutine"));
    addMethods(vm->objectProto, {
        {"@", o_futureSend}, {"@@", o_asyncSend},
    });
    slotSet(vm->objectProto, symbol(vm, "futureSend"), slotGet(vm->objectProto, symbol(vm, "@")));
    slotSet(vm->objectProto, symbol(vm, "asyncSend"), slotGet(vm->objectProto, symbol(vm, "@@")));
}

}  // namespace iovm
