// Stop statuses: the objects Normal, Break, Continue, Return and Eol, and the
// slots that read and pass them on (stopStatus, setStopStatus,
// relayStopStatus, passStops).
#include "native.hpp"

namespace iovm {

namespace {

// stopStatus(expr): the status expr left, which then stops nothing more.
IoObject *object_stopStatus(IoObject *self, IoObject *locals, IoObject *m) {
    // The argument is evaluated only for the status it leaves; its value is dropped. Without an
    // argument, the status already pending in the VM is reported and cleared.
    Vm *vm = vmOf(self);
    if (argCount(m) > 0) argAt(vm, m, locals, 0);
    int32_t st = vm->stopStatus;
    vm->stopStatus = STOP_NORMAL;
    return statusObject(vm, st);
}

// Reads the status kept in the call object and leaves it in place, unlike the Object method of the
// same slot name, which clears the VM's status as it reads it.
IoObject *call_stopStatus(IoObject *self, IoObject *, IoObject *) {
    return statusObject(vmOf(self), CALL(self)->stopStatus);
}

// An argument that is none of the Break, Continue, Return or Eol objects is stored as STOP_NORMAL,
// so a wrong object clears the status instead of raising.
IoObject *call_setStopStatus(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int32_t st = statusOf(vm, argAt(vm, m, locals, 0));
    CALL(self)->stopStatus = st;
    return self;
}

IoObject *call_resetStopStatus(IoObject *self, IoObject *, IoObject *) {
    CALL(self)->stopStatus = STOP_NORMAL;
    return self;
}

// The value of expr; the status it left is handed to this call, so the
// activation passes it on to its caller when it ends.
IoObject *call_relayStopStatus(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    // Evaluating the argument is what sets vm->stopStatus, so the copy comes after argAt and
    // before the reset. Without the reset, the status would stay pending here as well as in the
    // call.
    CALL(self)->stopStatus = vm->stopStatus;
    vm->stopStatus = STOP_NORMAL;
    return v;
}

IoObject *block_passStops(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), BLOCK(self)->passStops); }

IoObject *block_setPassStops(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    bool on = truthy(vm, argAt(vm, m, locals, 0));
    BLOCK(self)->passStops = on;
    return self;
}

// Return return(v): returns v from the caller's activation as well.
IoObject *status_return(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    // Two statuses are set: the one in the call is handed to the caller when this activation ends,
    // the one in the VM stops this activation now. Where locals have no call, only the second
    // applies.
    if (IoObject *c = callOfLocals(vm, locals)) CALL(c)->stopStatus = STOP_RETURN;
    vm->returnValue = v;
    vm->stopStatus = STOP_RETURN;
    return v;
}

// Builds one status object and publishes it in core under its type name. normal is null only while
// Normal itself is made; the others get it as an extra proto. Eol matches none of the three flags,
// so it reads as false for each.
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

// Inverse of statusOf. A number outside the four named cases gives Normal, so the result is one of
// the five shared objects.
IoObject *statusObject(Vm *vm, int32_t status) {
    switch (status) {
    case STOP_BREAK: return vm->ioBreak;
    case STOP_CONTINUE: return vm->ioContinue;
    case STOP_RETURN: return vm->ioReturn;
    case STOP_EOL: return vm->ioEol;
    default: return vm->ioNormal;
    }
}

// Compares identity, not type: a clone of Break is not vm->ioBreak and counts as STOP_NORMAL.
int32_t statusOf(Vm *vm, IoObject *o) {
    if (o == vm->ioBreak) return STOP_BREAK;
    if (o == vm->ioContinue) return STOP_CONTINUE;
    if (o == vm->ioReturn) return STOP_RETURN;
    if (o == vm->ioEol) return STOP_EOL;
    return STOP_NORMAL;
}

void initStopStatus(Vm *vm) {
    // Normal comes first because the other four take it as a proto.
    IoObject *normal = makeStatus(vm, "Normal", nullptr, false, STOP_NORMAL);
    vm->ioNormal = normal;
    vm->ioBreak = makeStatus(vm, "Break", normal, true, STOP_BREAK);
    vm->ioContinue = makeStatus(vm, "Continue", normal, false, STOP_CONTINUE);
    vm->ioReturn = makeStatus(vm, "Return", normal, true, STOP_RETURN);
    vm->ioEol = makeStatus(vm, "Eol", normal, false, STOP_EOL);
    // The value is looked up once, so Object must have its return slot by now, and a later change
    // to that slot does not reach Normal's own.
    slotSet(normal, vm->sym.return_, lookup(vm->objectProto, vm->sym.return_));
    addMethod(vm->ioReturn, "return", status_return);
    addMethod(vm->objectProto, "stopStatus", object_stopStatus);
    addMethods(vm->callProto, {
        {"relayStopStatus", C<call_relayStopStatus>},
        {"resetStopStatus", C<call_resetStopStatus>},
        {"setStopStatus", C<call_setStopStatus>},
        {"stopStatus", C<call_stopStatus>},
    });
    addMethods(vm->blockProto, {
        {"passStops", B<block_passStops>},
        {"setPassStops", B<block_setPassStops>},
    });
}

}  // namespace iovm
