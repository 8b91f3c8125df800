// Call: what a method knows about its activation.
#include "native.hpp"

namespace iovm {

namespace {

// Reads one CallData member through a member pointer, so the six accessors below share one rule:
// nil when the object has no CallData or the member is null. The bare Call proto takes this path,
// since initCall gives it null members.
IoObject *field(IoObject *self, IoObject *CallData::*f) {
    CallData *c = CALL(self);
    IoObject *o = c ? c->*f : nullptr;
    return o ? o : nil(vmOf(self));
}

IoObject *call_sender(IoObject *self, IoObject *, IoObject *) { return field(self, &CallData::sender); }
IoObject *call_message(IoObject *self, IoObject *, IoObject *) { return field(self, &CallData::message); }
IoObject *call_target(IoObject *self, IoObject *, IoObject *) { return field(self, &CallData::target); }
IoObject *call_slotContext(IoObject *self, IoObject *, IoObject *) { return field(self, &CallData::slotContext); }
IoObject *call_activated(IoObject *self, IoObject *, IoObject *) { return field(self, &CallData::activated); }
IoObject *call_coroutine(IoObject *self, IoObject *, IoObject *) { return field(self, &CallData::coroutine); }

// The arguments of the activation's message; none on the bare Call proto.
const std::vector<IoObject *> *callArgs(IoObject *self) {
    CallData *c = CALL(self);
    return c && c->message ? &MSG(c->message)->args : nullptr;
}

// Hands out the argument as an unevaluated message, while evalArgAt runs it. The message is the
// one in the call's own tree, not a copy, so a change to it shows in the calling code.
IoObject *call_argAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    const std::vector<IoObject *> *args = callArgs(self);
    // Written as a negated range test so that NaN, which fails both comparisons, also ends in nil.
    // It has to come before the cast, which is undefined for NaN and negative values. Fractions
    // truncate: with two arguments, 1.5 passes and picks index 1, while 2 gives nil.
    if (!args || !(i >= 0 && i < double(args->size()))) return nil(vm);
    return (*args)[size_t(i)];
}

IoObject *call_evalArgAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    const std::vector<IoObject *> *args = callArgs(self);
    if (!args || !(i >= 0 && i < double(args->size()))) return nil(vm);
    CallData *c = CALL(self);
    // The argument belongs to the caller's code, so it runs in the sender, or in the lobby if
    // there is none. The value is not kept here, and asking twice evaluates twice.
    return argAt(vm, c->message, c->sender ? c->sender : vm->lobby, int(i));
}

IoObject *call_argCount(IoObject *self, IoObject *, IoObject *) {
    const std::vector<IoObject *> *args = callArgs(self);
    return num(vmOf(self), args ? double(args->size()) : 0);
}

// Evaluates the arguments from left to right. A call without a message gives an empty list, not
// nil.
IoObject *call_evalArgs(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *l = newList(vm);
    CallData *c = CALL(self);
    // the message's argument list may change while arguments run
    for (size_t i = 0; callArgs(self) && i < callArgs(self)->size(); i++)
        LIST(l)->push_back(argAt(vm, c->message, c->sender ? c->sender : vm->lobby, int(i)));
    return l;
}

IoObject *call_hasArgs(IoObject *self, IoObject *, IoObject *) {
    const std::vector<IoObject *> *args = callArgs(self);
    return boolean(vmOf(self), args && !args->empty());
}

IoObject *call_description(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    CallData *c = CALL(self);
    if (!c || !c->message) return nil(vm);
    // A missing target is shown as the text "nil"; only a missing message makes the whole
    // description nil.
    std::string who = c->target ? typeName(c->target) : "nil";
    return newSeq(vm, padRight(who + " " + std::string(nameOf(c->message)), kFrameWidth) + " " + placeOf(c->message), true);
}

// Sends a copy of the call message, without what follows it, to target from
// the original sender or altSender, under the same or another name. The
// status the send leaves (a return or break in the arguments) is relayed,
// as relayStopStatus does, to this call's caller.
IoObject *delegate(IoObject *self, IoObject *locals, IoObject *m, bool renamed) {
    Vm *vm = vmOf(self);
    IoObject *target = argAt(vm, m, locals, 0);
    // The second argument has two meanings: the new name in the renamed form, an alternate sender
    // otherwise. These arguments are evaluated in locals before the check for a message, so their
    // side effects happen even if the result is nil.
    IoObject *name = renamed ? argSym(vm, m, locals, 1) : nullptr;
    IoObject *sender = !renamed && argCount(m) > 1 ? argAt(vm, m, locals, 1) : nullptr;
    CallData *c = CALL(self);
    if (!c || !c->message) return nil(vm);
    // Only an omitted alternate sender is null here. One that evaluates to nil is an object and is
    // used as given.
    if (!sender) sender = c->sender ? c->sender : vm->lobby;
    Msg *src = MSG(c->message);
    // The label and line of the original go into the copy, so a place reported for it is still the
    // original call site.
    IoObject *copy = newMessage(vm, name ? name : src->name, src->label, src->line);
    // The list is copied but the argument messages in it are shared with the original: adding to
    // one list leaves the other alone, editing an argument changes both.
    MSG(copy)->args = MSG(CALL(self)->message)->args;
    IoObject *v = perform(vm, target, sender, copy);
    // The status is moved, not copied: it is saved in the call first, then cleared in the VM. Left
    // in the VM, it would also stop the rest of the method that is delegating.
    CALL(self)->stopStatus = vm->stopStatus;
    vm->stopStatus = STOP_NORMAL;
    return v;
}

IoObject *call_delegateTo(IoObject *self, IoObject *locals, IoObject *m) { return delegate(self, locals, m, false); }
IoObject *call_delegateToMethod(IoObject *self, IoObject *locals, IoObject *m) { return delegate(self, locals, m, true); }

}  // namespace

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::call>;

void initCall(Vm *vm) {
    vm->tags.call = newCallTag(vm);
    // The proto has CallData with null members, so the methods above test both the data and the
    // message before using them.
    IoObject *cp = newProto(vm, vm->tags.call, new CallData{nullptr, nullptr, nullptr, nullptr, nullptr, 0});
    vm->callProto = cp;
    addMethods(cp, {
        {"activated", T<call_activated>},
        {"argAt", T<call_argAt>},
        {"argCount", T<call_argCount>},
        {"coroutine", T<call_coroutine>},
        {"delegateTo", T<call_delegateTo>},
        {"delegateToMethod", T<call_delegateToMethod>},
        {"description", T<call_description>},
        {"evalArgAt", T<call_evalArgAt>},
        {"evalArgs", T<call_evalArgs>},
        {"hasArgs", T<call_hasArgs>},
        {"message", T<call_message>},
        {"sender", T<call_sender>},
        {"slotContext", T<call_slotContext>},
        {"target", T<call_target>},
    });
    slotSet(vm->core, symbol(vm, "Call"), cp);
}

}  // namespace iovm
