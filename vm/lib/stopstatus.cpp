// Stop statuses: the objects Normal, Break, Continue, Return and Eol, and the
// slots that read and pass them on (stopStatus, setStopStatus,
// relayStopStatus, passStops).
#include "native.hpp"

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

// stopStatus(expr): the status expr left, which then stops nothing more.
IoObject *o_stopStatus(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) > 0) argAt(vm, m, locals, 0);
    int32_t st = vm->stopStatus;
    vm->stopStatus = STOP_NORMAL;
    return statusObject(vm, st);
}

IoObject *c_stopStatus(IoObject *self, IoObject *, IoObject *) {
    return statusObject(V(self), CALL(self)->stopStatus);
}

IoObject *c_setStopStatus(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    int32_t st = statusOf(vm, argAt(vm, m, locals, 0));
    CALL(self)->stopStatus = st;
    return self;
}

IoObject *c_resetStopStatus(IoObject *self, IoObject *, IoObject *) {
    CALL(self)->stopStatus = STOP_NORMAL;
    return self;
}

// The value of expr; the status it left is handed to this call, so the
// activation passes it on to its caller when it ends.
IoObject *c_relayStopStatus(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    CALL(self)->stopStatus = vm->stopStatus;
    vm->stopStatus = STOP_NORMAL;
    return v;
}

IoObject *b_passStops(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), BLOCK(self)->passStops); }

IoObject *b_setPassStops(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    bool on = truthy(vm, argAt(vm, m, locals, 0));
    BLOCK(self)->passStops = on;
    return self;
}

// Return return(v): returns v from the caller's activation as well.
IoObject *return_return(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    if (IoObject *c = callOfLocals(vm, locals)) CALL(c)->stopStatus = STOP_RETURN;
    vm->returnValue = v;
    vm->stopStatus = STOP_RETURN;
    return v;
}

IoObject *makeStatus(Vm *vm, const char *type, IoObject *normal, bool stopLooping, int which) {
    IoObject *o = newObject(vm, vm->objectProto);
    if (normal) appendProto(o, normal);
    slotSet(o, vm->sym.type, symbol(vm, type));
    slotSet(o, symbol(vm, "stopLooping"), boolean(vm, stopLooping));
    slotSet(o, symbol(vm, "isBreak"), boolean(vm, which == STOP_BREAK));
    slotSet(o, symbol(vm, "isContinue"), boolean(vm, which == STOP_CONTINUE));
    slotSet(o, symbol(vm, "isReturn"), boolean(vm, which == STOP_RETURN));
    slotSet(vm->core, symbol(vm, type), o);
    return o;
}

template <Fn F>
constexpr Fn C = typed<F, &TagSet::call>;
template <Fn F>
constexpr Fn B = typed<F, &TagSet::block>;

}  // namespace

IoObject *statusObject(Vm *vm, int32_t status) {
    switch (status) {
    case STOP_BREAK: return vm->ioBreak;
    case STOP_CONTINUE: return vm->ioContinue;
    case STOP_RETURN: return vm->ioReturn;
    case STOP_EOL: return vm->ioEol;
    default: return vm->ioNormal;
    }
}

int32_t statusOf(Vm *vm, IoObject *o) {
    if (o == vm->ioBreak) return STOP_BREAK;
    if (o == vm->ioContinue) return STOP_CONTINUE;
    if (o == vm->ioReturn) return STOP_RETURN;
    if (o == vm->ioEol) return STOP_EOL;
    return STOP_NORMAL;
}

void initStopStatus(Vm *vm) {
    IoObject *normal = makeStatus(vm, "Normal", nullptr, false, STOP_NORMAL);
    vm->ioNormal = normal;
    vm->ioBreak = makeStatus(vm, "Break", normal, true, STOP_BREAK);
    vm->ioContinue = makeStatus(vm, "Continue", normal, false, STOP_CONTINUE);
    vm->ioReturn = makeStatus(vm, "Return", normal, true, STOP_RETURN);
    vm->ioEol = makeStatus(vm, "Eol", normal, false, STOP_EOL);
    slotSet(normal, vm->sym.return_, lookup(vm->objectProto, vm->sym.return_));
    addMethod(vm->ioReturn, "return", return_return);
    addMethod(vm->objectProto, "stopStatus", o_stopStatus);
    addMethods(vm->callProto, {
        {"stopStatus", C<c_stopStatus>},
        {"setStopStatus", C<c_setStopStatus>},
        {"resetStopStatus", C<c_resetStopStatus>},
        {"relayStopStatus", C<c_relayStopStatus>},
    });
    addMethods(vm->blockProto, {{"passStops", B<b_passStops>}, {"setPassStops", B<b_setPassStops>}});
}

}  // namespace iovm
