// Object: the methods every object has.
#include "native.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <new>

namespace iovm {

// ---- Object methods -------------------------------------------------------

namespace {

// The answer for names that give a plain object back unchanged, among them self, init and
// raiseIfError. object_clone recognises Object's own init by the address of this function, so init
// must stay bound to it in initObject's table for that shortcut to work.
IoObject *object_self(IoObject *self, IoObject *, IoObject *) { return self; }

IoObject *object_clone(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *c = cloneObject(self);
    // The lookup starts at the new clone, so an init inherited from any proto counts. Whatever
    // init returns is dropped; the clone is the result either way.
    IoObject *init = lookupCached(vm->initLookup, c, vm->sym.init);
    // Object's own init does nothing: not sent
    if (init && !(tagOf(init) == vm->tags.cfunction && CFUNC(init)->f == object_self))
        send(vm, c, vm->sym.init);
    return c;
}

IoObject *object_cloneWithoutInit(IoObject *self, IoObject *, IoObject *) { return cloneObject(self); }

// An activation's locals answer Object's natives themselves; the ones that
// describe an object (slotSummary, isKindOf) describe the locals' self.
IoObject *localsSelf(Vm *vm, IoObject *o) {
    if (!hasFlag(o, IOOBJECT_ISLOCALS)) return o;
    IoObject *s = slotGet(o, vm->sym.self);
    // Locals without a self slot describe themselves.
    return s ? s : o;
}

IoObject *object_proto(IoObject *self, IoObject *, IoObject *) {
    if (hasFlag(self, IOOBJECT_ISLOCALS)) return vmOf(self)->localsProto;  // Protos Core Locals
    IoObject **ps = D(self)->protos;
    // The protos are an array ended by a null pointer. A missing array and an empty one both
    // answer nil.
    return ps && ps[0] ? ps[0] : nil(vmOf(self));
}

std::vector<IoObject *> protoList(IoObject *o);
void replaceProtos(IoObject *o, const std::vector<IoObject *> &ps);

IoObject *object_protos(IoObject *self, IoObject *, IoObject *) { return newList(vmOf(self), protoList(self)); }

IoObject *object_appendProto(IoObject *self, IoObject *locals, IoObject *m) {
    appendProto(self, argAt(vmOf(self), m, locals, 0));
    return self;
}

// Puts the new proto in front by copying the list, extending the copy and rebuilding the object's
// protos from it in that order.
IoObject *object_prependProto(IoObject *self, IoObject *locals, IoObject *m) {
    std::vector<IoObject *> ps = protoList(self);
    ps.insert(ps.begin(), argAt(vmOf(self), m, locals, 0));
    replaceProtos(self, ps);
    return self;
}

IoObject *object_setProto(IoObject *self, IoObject *locals, IoObject *m) {
    setProtos(self, {argAt(vmOf(self), m, locals, 0)});
    return self;
}

IoObject *object_setProtos(IoObject *self, IoObject *locals, IoObject *m) {
    // The argument is evaluated before the old protos are dropped, since evaluating it may still
    // need slots the receiver inherits from them.
    IoObject *l = argList(vmOf(self), m, locals, 0);
    setProtos(self, {});
    for (IoObject *p : *LIST(l)) appendProto(self, p);
    return self;
}

// Copies the null-ended proto array into a vector, so that callers can change the object's protos
// while they go through the result. An object without an array gives an empty vector.
std::vector<IoObject *> protoList(IoObject *o) {
    std::vector<IoObject *> ps;
    if (IoObject **p = D(o)->protos)
        for (; *p; p++) ps.push_back(*p);
    return ps;
}

// Empties the protos and appends those of ps one by one, keeping their order. The list has to be a
// copy, as protoList makes, because the object's own array is cleared first.
void replaceProtos(IoObject *o, const std::vector<IoObject *> &ps) {
    setProtos(o, {});
    for (IoObject *x : ps) appendProto(o, x);
}

// Drops every occurrence of p and keeps the others in order; a p that is not among the protos
// leaves the same list. object_lexicalDo also uses this to take back the proto it added.
void removeProto(IoObject *o, IoObject *p) {
    std::vector<IoObject *> ps = protoList(o);
    ps.erase(std::remove(ps.begin(), ps.end(), p), ps.end());
    replaceProtos(o, ps);
}

IoObject *object_removeProto(IoObject *self, IoObject *locals, IoObject *m) {
    removeProto(self, argAt(vmOf(self), m, locals, 0));
    return self;
}

IoObject *object_removeAllProtos(IoObject *self, IoObject *, IoObject *) {
    setProtos(self, {});
    return self;
}

IoObject *object_slotNames(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> names;
    for (const Slot &x : slotsInOrder(self)) names.push_back(x.key);
    // locals hold call and updateSlot too, though ours make them on demand
    if (hasFlag(self, IOOBJECT_ISLOCALS))
        for (IoObject *n : {vm->sym.call, vm->sym.updateSlot})
            if (!slotGet(self, n)) names.push_back(n);
    return newList(vm, names);
}

IoObject *object_slotValues(IoObject *self, IoObject *, IoObject *) {
    std::vector<IoObject *> values;
    for (const Slot &x : slotsInOrder(self)) values.push_back(x.value);
    return newList(vmOf(self), values);
}

// Searches the receiver and then its protos, and hands back the value without activating it, so a
// method comes back as an object instead of being run. A missing slot and a slot holding nil give
// the same answer; hasSlot tells them apart.
IoObject *object_getSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = lookup(self, argSym(vm, m, locals, 0));
    return v ? v : nil(vm);
}

// Like getSlot, but looks in the receiver alone and never in its protos.
IoObject *object_getLocalSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = slotGet(self, argSym(vm, m, locals, 0));
    return v ? v : nil(vm);
}

IoObject *object_setSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    slotSet(self, name, v);
    return v;
}

// Sets the slot and, for a value with no type slot of its own, names the value after the slot.
// With Foo := Object clone the clone gets the type Foo; a later Bar := Foo finds that type already
// there and leaves it. An inherited type does not count, because slotGet looks only at the value
// itself. Numbers, sequences, nil, true and false are never given a type slot.
IoObject *object_setSlotWithType(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    slotSet(self, name, v);
    if (!slotGet(v, vm->sym.type) && !isNum(vm, v) && !isSeq(vm, v) && v != vm->ioNil && v != vm->ioTrue &&
        v != vm->ioFalse)
        slotSet(v, vm->sym.type, name);
    return v;
}

IoObject *object_updateSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *name = argSym(vm, m, locals, 0);
    return updateSlot(vm, self, name, argAt(vm, m, locals, 1), m);
}

// Sets the slot and also defines a setter for it: color gets setColor, which updates the slot and
// returns the receiver, so setter calls can be chained. The result is the value, not the receiver.
IoObject *object_newSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *v = argAt(vm, m, locals, 1);
    slotSet(self, name, v);
    std::string n(sv(name));
    // An empty name has no first letter to raise, so it gets its slot but no setter.
    if (n.empty()) return v;
    std::string setter = "set" + n;
    // Index 3 is the first letter after "set"; the rest of the name keeps its case. The cast
    // matters because toupper is undefined for negative char values, which bytes above 127 can be.
    setter[3] = char(std::toupper(static_cast<unsigned char>(setter[3])));
    std::string quoted;
    // The name is placed inside a string literal in source text, where a bare quote or backslash
    // would end or change the literal. The name a"b is written as a\"b.
    for (char c : n) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    IoObject *method = doString(vm, "method(updateSlot(\"" + quoted + "\", call evalArgAt(0)); self)", "newSlot", vm->lobby);
    slotSet(self, symbol(vm, setter), method);
    return v;
}

IoObject *object_hasSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, lookup(self, argSym(vm, m, locals, 0)) != nullptr);
}

IoObject *object_hasLocalSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, slotGet(self, argSym(vm, m, locals, 0)) != nullptr);
}

// Takes any number of names. Each one is evaluated just before its own slot is removed, so a later
// argument already sees the earlier removals.
IoObject *object_removeSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    for (int i = 0; i < argCount(m); i++) slotRemove(self, argSym(vm, m, locals, i));
    return self;
}

// Drops the receiver's own slots only; its protos, and what it inherits from them, stay.
IoObject *object_removeAllSlots(IoObject *self, IoObject *, IoObject *) {
    freeSlots(self);
    return self;
}

// Reads the first n arguments of m as parameter names without evaluating them. Each must be one
// bare message: a name followed by another message, a name with arguments, or a message with a
// cached value raises an error. The caller must make sure that m has at least n arguments.
std::vector<IoObject *> argNames(Vm *vm, IoObject *m, int n) {
    std::vector<IoObject *> names;
    for (int i = 0; i < n; i++) {
        Msg *a = MSG(MSG(m)->args[size_t(i)]);
        if (a->next || !a->args.empty() || a->cached)
            raise(vm, m, "argument names must be plain names, not '%s'", messageCode(a->self).c_str());
        names.push_back(a->name);
    }
    return names;
}

// The last argument is the body and those before it are parameter names; none are evaluated here.
// For method(a, b, a + b) n is 3, so the names are a and b and the body is argument 2. A method
// has no scope, which is how methodFrame and blockSummary tell it from a block, and it is marked
// activatable so that reading its slot runs it. Without arguments the body is null.
IoObject *object_method(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    IoObject *body = n > 0 ? MSG(m)->args[size_t(n - 1)] : nullptr;
    IoObject *b = newBlock(vm, body, argNames(vm, m, n > 0 ? n - 1 : 0), nullptr);
    setFlag(b, IOOBJECT_ISACTIVATABLE, true);
    return b;
}

// Built like a method, but it keeps the locals it was written in as its scope and is not marked
// activatable, so reading it from a slot gives the block itself. methodFrame later follows that
// scope back to the enclosing method.
IoObject *object_block(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    IoObject *body = n > 0 ? MSG(m)->args[size_t(n - 1)] : nullptr;
    return newBlock(vm, body, argNames(vm, m, n > 0 ? n - 1 : 0), locals);
}

// Evaluates the code with the receiver as both target and context, so the caller's locals are not
// its context; lexicalDo is the variant that brings them in. The value of the code is dropped.
IoObject *object_do(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) > 0) evalChain(vm, MSG(m)->args[0], self, self);
    return self;
}

IoObject *object_doString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *src = argSeq(vm, m, locals, 0);
    std::string label = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : "doString";
    return doString(vm, sv(src), label, self);
}

// The target is the receiver in any case; the optional second argument replaces only the context
// the message is evaluated in.
IoObject *object_doMessage(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *msg = argMessage(vm, m, locals, 0);
    IoObject *ctx = argCount(m) > 1 ? argAt(vm, m, locals, 1) : self;
    return evalChain(vm, msg, ctx, self);
}

// A Message argument runs as it is, in the caller's locals, and further arguments are then
// ignored. A sequence names the slot to send instead, with the remaining arguments passed on.
IoObject *object_perform(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *first = argAt(vm, m, locals, 0);
    if (tagOf(first) == vm->tags.message) return evalChain(vm, first, locals, self);
    if (!isSeq(vm, first)) raiseAssertion(vm, m, "perform requires a Symbol or Message argument");
    // The new message takes the label and line of the calling one. The label matters beyond
    // reporting: doRelativeFile reads it to find the folder of the calling file.
    IoObject *msg = newMessage(vm, toSymbol(vm, first), MSG(m)->label, MSG(m)->line);
    // Arguments are evaluated here once and wrapped as literals, so the method that receives them
    // gets finished values instead of code to evaluate again.
    for (int i = 1; i < argCount(m); i++) MSG(msg)->args.push_back(literalMessage(vm, argAt(vm, m, locals, i)));
    return perform(vm, self, locals, msg);
}

// The list already holds values, so each is wrapped as a literal and not evaluated as a message,
// even if it is one.
IoObject *object_performWithArgList(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *name = argSym(vm, m, locals, 0);
    IoObject *args = argList(vm, m, locals, 1);
    IoObject *msg = newMessage(vm, name, MSG(m)->label, MSG(m)->line);
    for (IoObject *a : *LIST(args)) MSG(msg)->args.push_back(literalMessage(vm, a));
    return perform(vm, self, locals, msg);
}

IoObject *object_evalArg(IoObject *self, IoObject *locals, IoObject *m) { return argAt(vmOf(self), m, locals, 0); }
IoObject *object_evalArgRequired(IoObject *self, IoObject *locals, IoObject *m) {
    if (argCount(m) == 0) raiseAssertion(vmOf(self), m, "argument required");
    return object_evalArg(self, locals, m);
}

// ---- control flow ----

IoObject *object_if(IoObject *self, IoObject *locals, IoObject *m) { return ifValue(vmOf(self), locals, m); }

// A loop in two stages. whileCompiled is tried first and, when it returns true, has finished the
// loop with its value in result. Otherwise the general loop below takes over from where it left
// off. The value is that of the last body run, or nil when the condition fails at once.
IoObject *object_while(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    bool stepDone = false;
    // With stepDone set, a pass has already been made and its value is in result, so it must be
    // checked for a break or return before the condition is evaluated again.
    if (whileCompiled(vm, m, locals, result, stepDone) || (stepDone && loopEnds(vm, result))) return result;
    while (true) {
        rs.reset();
        retain(vm, result);  // the last body value outlives the next condition
        if (!truthy(vm, argAt(vm, m, locals, 0))) break;
        result = argAt(vm, m, locals, 1);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *object_loop(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    while (true) {
        // Lets go of what the previous pass retained; without this a long loop would hold on to
        // the temporaries of all its passes.
        rs.reset();
        result = argAt(vm, m, locals, 0);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

// Counts in the caller's locals, both ends included. for(i, 1, 3, body) runs with 1, 2 and 3;
// for(i, 10, 1, -3, body) runs with 10, 7, 4 and 1. The bounds and the step are evaluated once,
// before the first pass. The counter slot keeps its last value after the loop. A range that is
// empty in the direction of the step gives nil and leaves the slot untouched.
IoObject *object_for(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    if (n < 4) raise(vm, m, "[Object for] requires 4 arguments");
    IoObject *name = retain(vm, MSG(MSG(m)->args[0])->name);  // the body may replace the message naming it
    double from = argNum(vm, m, locals, 1);
    double to = argNum(vm, m, locals, 2);
    // with more than five arguments the fourth is the step, the fifth the
    // body, and the rest are never evaluated
    double step = n > 4 ? argNum(vm, m, locals, 3) : 1;
    const int body = n > 4 ? 4 : 3;
    IoObject *result = nil(vm);
    // A zero step never runs the body. Without this line the check at the end of the loop would
    // stop it only after one pass.
    if (step == 0) return result;
    RetainScope rs(vm);
    // The count lives in i, not in the slot, so a body that assigns the counter does not change
    // how many passes follow. Doubles run out of precision for large counts: at 1e16 a step of 1
    // rounds back to 1e16, the case the last check in the loop is there for.
    for (double i = from; step > 0 ? i <= to : i >= to; i += step) {
        rs.reset();
        slotSet(locals, name, num(vm, i));
        result = argAt(vm, m, locals, body);
        if (loopEnds(vm, result)) break;
        if (i + step == i) break;  // a step too small to change i ends the loop
    }
    return result;
}

// Nothing unwinds here: break leaves its value and a status in the vm, and the loops find them
// through loopEnds once the body returns. The argument is evaluated before the status is set, so
// its own evaluation does not run with a stop already pending.
IoObject *object_break(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    vm->returnValue = v;
    vm->stopStatus = STOP_BREAK;
    return v;
}

// Sets only the status and leaves returnValue alone, as a continue carries no value.
IoObject *object_continue(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    vm->stopStatus = STOP_CONTINUE;
    return nil(vm);
}

// Works like break with a different status. Loops ask loopEnds after each body, so a return inside
// a loop body also reaches them that way.
IoObject *object_return(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    vm->returnValue = v;
    vm->stopStatus = STOP_RETURN;
    return v;
}

// Runs the code in a coroutine of its own (fiber.cpp).
IoObject *object_try(IoObject *self, IoObject *locals, IoObject *m) { return runTry(vmOf(self), locals, m); }

// A plain object is not nil, so the argument is never evaluated.
IoObject *object_ifNil(IoObject *self, IoObject *, IoObject *) { return self; }
// Evaluates the argument for its effects and still answers the receiver. ifNonNilEval, bound to
// object_evalArg, answers the argument's value instead.
IoObject *object_ifNonNil(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(vmOf(self), m, locals, 0);
    return self;
}
IoObject *object_isNil(IoObject *self, IoObject *, IoObject *) { return vmOf(self)->ioFalse; }
IoObject *object_isTrue(IoObject *self, IoObject *, IoObject *) { return vmOf(self)->ioTrue; }
// Answers nil and not false, which matters to code that compares the result by identity.
IoObject *object_not(IoObject *self, IoObject *, IoObject *) { return vmOf(self)->ioNil; }

// The argument is evaluated only when the receiver is true. The result is a boolean and not one of
// the operands: a true receiver with the argument 7 gives true, not 7. object_or mirrors this.
IoObject *object_and(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (!truthy(vm, self)) return vm->ioFalse;
    return boolean(vm, truthy(vm, argAt(vm, m, locals, 0)));
}

IoObject *object_or(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (truthy(vm, self)) return vm->ioTrue;
    return boolean(vm, truthy(vm, argAt(vm, m, locals, 0)));
}

// ---- printing ----

std::string hexId(IoObject *o);

// An activation's locals print as an Object that appends the Locals proto.
void printLocals(Vm *vm, IoObject *l) {
    printText(vm, "Object_" + hexId(l) + " do(\n  appendProto(Object_" + hexId(vm->localsProto) + ")\n");
}

// Each argument is sent print as soon as it is evaluated, so what its own
// evaluation prints comes between the arguments around it.
IoObject *object_write(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *print = symbol(vm, "print");
    const int n = argCount(m);
    for (int i = 0; i < n; i++) {
        IoObject *v = argAt(vm, m, locals, i);
        if (hasFlag(v, IOOBJECT_ISLOCALS))
            printLocals(vm, v);
        else
            send(vm, v, print);
    }
    return nil(vm);
}

IoObject *object_writeln(IoObject *self, IoObject *locals, IoObject *m) {
    object_write(self, locals, m);
    printText(vmOf(self), "\n");
    return nil(vmOf(self));
}

std::string hexId(IoObject *o);

// The type name and the address joined by an underscore, in the form Object_0x followed by hex
// digits.
std::string simpleString(IoObject *o) { return typeName(o) + "_" + hexId(o); }

IoObject *object_asSimpleString(IoObject *self, IoObject *, IoObject *) { return newSeq(vmOf(self), simpleString(self), true); }

// ---- comparison ----

// Object's own order: the tag's compare callback when both objects share
// it (a bound type tells its equal objects), else identity.
int defaultCompare(IoObject *a, IoObject *b) {
    if (a == b) return 0;
    int (*cmp)(void *, void *) = tagOf(a)->compareFunc;
    // The callback gets both objects as bare pointers, so it is called only when both kinds use
    // the same one; otherwise it could read the data of one kind as another's.
    if (cmp && tagOf(b)->compareFunc == cmp) {
        int c = cmp(a, b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Falls back to the order of addresses. It is never 0 for two different objects, and it says
    // nothing about their contents and may differ from run to run.
    return a < b ? -1 : 1;
}

// Goes straight to defaultCompare, while the ordering operators below go through compareObjects.
IoObject *object_eq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) raiseAssertion(vm, m, "compare requires argument");
    return boolean(vm, defaultCompare(self, argAt(vm, m, locals, 0)) == 0);
}
// The negation of Object's own `==`, whatever `==` a proto defines; without
// an argument it compares with nil.
IoObject *object_ne(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, defaultCompare(self, argAt(vm, m, locals, 0)) != 0);
}
// Numbers and sequences use the general comparison. Any other receiver sorts after a Number, so
// comparing a plain object with 3 gives 1, and the remaining cases fall to defaultCompare.
IoObject *object_compare(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) raiseAssertion(vm, m, "compare requires argument");
    IoObject *other = argAt(vm, m, locals, 0);
    if (isNum(vm, self) || isSeq(vm, self)) return num(vm, compareObjects(vm, self, other));
    if (isNum(vm, other)) return num(vm, 1);  // Numbers order first
    return num(vm, defaultCompare(self, other));
}
// Evaluates the argument once and returns a signed result. The four operators below differ only in
// how they test its sign.
int cmpArg(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return compareObjects(vm, self, argAt(vm, m, locals, 0));
}
IoObject *object_lt(IoObject *s, IoObject *l, IoObject *m) { return boolean(vmOf(s), cmpArg(s, l, m) < 0); }
IoObject *object_gt(IoObject *s, IoObject *l, IoObject *m) { return boolean(vmOf(s), cmpArg(s, l, m) > 0); }
IoObject *object_le(IoObject *s, IoObject *l, IoObject *m) { return boolean(vmOf(s), cmpArg(s, l, m) <= 0); }
IoObject *object_ge(IoObject *s, IoObject *l, IoObject *m) { return boolean(vmOf(s), cmpArg(s, l, m) >= 0); }

IoObject *object_isKindOf(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, isKindOf(localsSelf(vm, self), argAt(vm, m, locals, 0)));
}

std::string hexId(IoObject *o) {
    // A 64-bit address needs 19 characters at most: 2 for the prefix, 16 digits and the ending
    // null.
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(o));
    return buf;
}

IoObject *object_uniqueId(IoObject *self, IoObject *, IoObject *) { return newSeq(vmOf(self), hexId(self), true); }

IoObject *object_list(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> items;
    for (int i = 0; i < argCount(m); i++) items.push_back(argAt(vm, m, locals, i));
    return newList(vm, items);
}

// Returns the argument's message itself, unevaluated and not copied. It is part of the calling
// code, so a change made to it shows the next time that code runs.
IoObject *object_message(IoObject *self, IoObject *, IoObject *m) {
    return argCount(m) > 0 ? MSG(m)->args[0] : nil(vmOf(self));
}

IoObject *object_thisContext(IoObject *self, IoObject *, IoObject *) { return self; }

// Sends the argument only if its first name is found in the receiver or its protos, and otherwise
// answers nil without evaluating anything in it. Later messages in the chain are not checked: in
// obj ?foo bar only foo is looked up beforehand.
IoObject *object_question(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) return nil(vm);
    IoObject *arg = MSG(m)->args[0];
    if (!lookup(self, MSG(arg)->name)) return nil(vm);
    return evalChain(vm, arg, locals, self);
}

// The exit code is 0 without an argument. When the host has set exitCallback, the process is left
// running: if the callback returns, so does this method, with nil.
IoObject *object_exit(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int code = argCount(m) > 0 ? int(argNum(vm, m, locals, 0)) : 0;
    if (vm->exitCallback) {
        vm->exitCallback(vm->callbackContext, code);
        return nil(vm);
    }
    std::fflush(stdout);
    std::exit(code);
}

// Walks the protos depth first and lists each object once, the receiver first. If the receiver has
// protos A and B, and A has proto C, the result is the receiver, A, C, B. The last proto is pushed
// first so that the first one is popped next.
IoObject *object_ancestors(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> out, stack{self};
    std::vector<IoObject *> seen;
    while (!stack.empty()) {
        IoObject *y = stack.back();
        stack.pop_back();
        // The flag marks objects already listed. Without it a cycle of protos would never end, and
        // a proto reached by two paths would appear twice.
        if (hasFlag(y, IOOBJECT_HASDONELOOKUP)) continue;
        setFlag(y, IOOBJECT_HASDONELOOKUP, true);
        seen.push_back(y);
        out.push_back(y);
        size_t n = protoCount(y);
        while (n > 0) stack.push_back(D(y)->protos[--n]);
    }
    // The marks must go before returning: lookupAbove passes over protos that carry this flag, and
    // a second ancestors call would leave the objects out.
    for (IoObject *y : seen) setFlag(y, IOOBJECT_HASDONELOOKUP, false);
    return newList(vm, out);
}

std::vector<Slot> sortedSlots(Vm *vm, IoObject *o);

// The first two arguments are only names and are not evaluated; the third is the body, run in the
// caller's locals with the name and value slots set for each pass. It goes through a sorted copy,
// so the body may add or remove slots without disturbing the loop.
IoObject *object_foreachSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) < 3) raise(vm, m, "foreachSlot requires 3 arguments");
    IoObject *kName = retain(vm, MSG(MSG(m)->args[0])->name), *vName = retain(vm, MSG(MSG(m)->args[1])->name);
    // Taken before the RetainScope opens, so that the reset in each pass does not release the list
    // that keeps these slots alive.
    std::vector<Slot> slots = sortedSlots(vm, self);
    IoObject *result = nil(vm);
    RetainScope rs(vm);
    for (const Slot &kv : slots) {
        rs.reset();
        slotSet(locals, kName, kv.key);
        slotSet(locals, vName, kv.value);
        result = argAt(vm, m, locals, 2);
        if (loopEnds(vm, result)) break;
    }
    return result;
}

IoObject *object_isActivatable(IoObject *self, IoObject *, IoObject *) {
    return boolean(vmOf(self), hasFlag(self, IOOBJECT_ISACTIVATABLE));
}

IoObject *object_setIsActivatable(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    setFlag(self, IOOBJECT_ISACTIVATABLE, truthy(vm, argAt(vm, m, locals, 0)));
    return self;
}

// Arguments are pairs of a key and a value, tried in order, and only the matching value is
// evaluated. For 2 switch(1, "a", 2, "b", "c") n is 5: key 0 fails, key 2 matches and argument 3
// gives "b". Without a match an odd count makes the last argument the default, here "c"; an even
// count gives nil.
IoObject *object_switch(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    int n = argCount(m);
    for (int i = 0; i + 1 < n; i += 2)
        if (equalObjects(vm, self, argAt(vm, m, locals, i))) return argAt(vm, m, locals, i + 1);
    return n % 2 ? argAt(vm, m, locals, n - 1) : nil(vm);
}

// The minus sign with one argument: negates the argument and ignores the receiver.
IoObject *object_negative(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return num(vm, -argNum(vm, m, locals, 0));
}

IoObject *object_isLocals(IoObject *self, IoObject *, IoObject *) {
    return boolean(vmOf(self), hasFlag(self, IOOBJECT_ISLOCALS));
}

// Asks about the receiver itself, even when it is an activation's locals, where isKindOf asks
// about their self.
IoObject *object_hasProto(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, isKindOf(self, argAt(vm, m, locals, 0)));
}

// Copies the other object's own slots, not those it inherits. Slots of the same name are
// overwritten, the rest stay, and the values themselves are shared.
IoObject *object_setSlotsFrom(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *other = argAt(vm, m, locals, 0);
    for (const Slot &s : slotsInOrder(other)) slotSet(self, s.key, s.value);
    return self;
}

// ---- descriptions ----

std::string describe(Vm *vm, IoObject *v);

// Having a scope is what makes a block. Two parameters a and b give method(a, b, ...) and no
// parameters give method(...).
std::string blockSummary(IoObject *b) {
    std::string s = BLOCK(b)->scope ? "block(" : "method(";
    for (IoObject *n : BLOCK(b)->argNames) s += std::string(sv(n)) + ", ";
    return s + "...)";
}

// The short text of a value in slot summaries: methods by their arguments,
// text quoted, anything else by its asSimpleString.
std::string describe(Vm *vm, IoObject *v) {
    if (tagOf(v) == vm->tags.block) return blockSummary(v);
    if (isSeq(vm, v)) return std::string("\"").append(sv(v)) + "\"";
    if (isNum(vm, v)) return formatNumber(NUM(v));
    // This may run script code that changes the object being described, which is why callers go
    // through the rooted copy from sortedSlots. An answer that is not text is replaced by
    // simpleString.
    IoObject *s = send(vm, v, symbol(vm, "asSimpleString"));
    return isSeq(vm, s) ? std::string(sv(s)) : simpleString(v);
}

// The receiver's slots sorted by name, rooted by a list while code runs.
std::vector<Slot> sortedSlots(Vm *vm, IoObject *o) {
    std::vector<Slot> slots = slotsInOrder(o);
    // Names sort by character code, so capitals come before small letters: Zed precedes apple.
    std::sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) { return sv(a.key) < sv(b.key); });
    // The list is retained in the scope open at the time of the call. A caller that resets a
    // RetainScope of its own has to call this before opening it.
    IoObject *keep = retain(vm, newList(vm));
    for (const Slot &x : slots) {
        LIST(keep)->push_back(x.key);
        LIST(keep)->push_back(x.value);
    }
    return slots;
}

// Also bound as asString. A block answers its signature; any other object gives a heading and one
// line for each of its own slots. The optional argument keeps only slots whose name contains it.
// The empty default is found in every name, so it filters out nothing.
IoObject *object_slotSummary(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    self = localsSelf(vm, self);
    if (tagOf(self) == vm->tags.block) return newSeq(vm, blockSummary(self), true);
    std::string keyword = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : "";
    std::string out = std::string(" ").append(simpleString(self)) + ":\n";
    std::vector<Slot> slots = sortedSlots(vm, self);  // rooted outside the scope below
    RetainScope rs(vm);
    for (const Slot &x : slots) {
        std::string name(sv(x.key));
        if (name.find(keyword) == std::string::npos) continue;
        rs.reset();
        // Pads short names so that the equals signs line up: x gets 15 spaces. Names of 16
        // characters or more are kept whole.
        if (name.size() < 16) name.resize(16, ' ');
        out += "  " + name + " = " + describe(vm, x.value) + "\n";
    }
    return newSeq(vm, out);
}

IoObject *object_slotDescriptionMap(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *map = newMap(vm);
    std::vector<Slot> slots = sortedSlots(vm, self);  // rooted outside the scope below
    RetainScope rs(vm);
    for (const Slot &x : slots) {
        rs.reset();
        mapPut(map, x.key, newSeq(vm, describe(vm, x.value), true));
    }
    return map;
}

IoObject *object_uniqueHexId(IoObject *self, IoObject *, IoObject *) { return newSeq(vmOf(self), hexId(self), true); }

// An object whose protos name no type is named by its kind (Number, List...).
IoObject *object_type(IoObject *self, IoObject *, IoObject *) {
    // Locals answer as a plain object whatever their own tag, and a tag without a name counts as
    // Object.
    IoTag *t = hasFlag(self, IOOBJECT_ISLOCALS) ? vmOf(self)->tags.object : tagOf(self);
    return symbol(vmOf(self), t->name ? t->name : "Object");
}

IoObject *object_isIdenticalTo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, self == argAt(vm, m, locals, 0));
}

IoObject *object_dotdot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    // The receiver is turned into text after the argument has been evaluated, so changes the
    // argument makes to it show in the result.
    std::string out = asString(vm, self);
    out += asString(vm, v);
    return newSeq(vm, out);
}

IoObject *object_false(IoObject *self, IoObject *, IoObject *) { return vmOf(self)->ioFalse; }

IoObject *object_argIsCall(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, tagOf(argAt(vm, m, locals, 0)) == vm->tags.call);
}

IoObject *object_evalArgAndReturnSelf(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(vmOf(self), m, locals, 0);
    return self;
}

IoObject *object_evalArgAndReturnNil(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(vmOf(self), m, locals, 0);
    return nil(vmOf(self));
}

// Adds or overwrites and removes nothing, so a caller that wants an exact copy must start from an
// object without slots, as both callers below do.
void copySlots(IoObject *to, IoObject *from) {
    for (const Slot &s : slotsInOrder(from)) slotSet(to, s.key, s.value);
}

// A plain object takes over the slots, protos and kind of a plain object or
// a Number; kinds whose data cannot be shared are refused.
IoObject *object_become(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *o = argAt(vm, m, locals, 0);
    // Becoming itself has to stop here, as freeing the receiver's slots would wipe out the very
    // slots to be copied.
    if (o == self) return self;
    if (tagOf(self) != vm->tags.object || (tagOf(o) != vm->tags.object && !isNum(vm, o)))
        raise(vm, m, "become: a %s cannot become a %s", typeName(self).c_str(), typeName(o).c_str());
    freeSlots(self);
    copySlots(self, o);
    replaceProtos(self, protoList(o));
    // The tag decides how the data is read, so the two must change together.
    D(self)->tag = tagOf(o);
    D(self)->data = D(o)->data;
    return self;
}

// Makes a sibling and not a child: the copy has the receiver's protos and slot values but not the
// receiver as a proto, and init is not sent. The values are shared by both objects.
IoObject *object_shallowCopy(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    if (tagOf(self) != vm->tags.object) raiseAssertion(vm, m, "shallowCopy doesn't work on primitives");
    IoObject *c = allocObject(vm, vm->tags.object);
    replaceProtos(c, protoList(self));
    copySlots(c, self);
    return c;
}

IoObject *object_ownsSlots(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), D(self)->slots != nullptr); }

// Counts the cell, the proto array and the slot table, but not the values in the slots or the
// object's own data. The extra pointer is the null that ends the array: two protos take 3
// pointers, 24 bytes on a 64-bit platform. The table counts by capacity, not by slots in use.
IoObject *object_memorySize(IoObject *self, IoObject *, IoObject *) {
    size_t n = sizeof(Cell) + (protoCount(self) + 1) * sizeof(IoObject *);
    if (PHash *h = D(self)->slots) n += sizeof(PHash) + h->capacity * sizeof(Slot);
    return num(vmOf(self), double(n));
}

// Runs code in the receiver with the caller's context as a further proto.
IoObject *object_lexicalDo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) return self;
    appendProto(self, locals);
    // The destructor takes the proto back off even if the evaluation leaves by a C++ exception;
    // otherwise the receiver would go on inheriting from the caller's locals.
    struct Undo {
        IoObject *self, *locals;
        ~Undo() { removeProto(self, locals); }
    } undo{self, locals};
    evalChain(vm, MSG(m)->args[0], self, self);
    return self;
}

// The locals may outlive the activation: its Call goes with them.
IoObject *object_thisLocalContext(IoObject *self, IoObject *locals, IoObject *) {
    if (hasFlag(locals, IOOBJECT_ISLOCALS)) callOfLocals(vmOf(self), locals);
    return locals;
}
IoObject *object_thisMessage(IoObject *, IoObject *, IoObject *m) { return m; }

// A receiver other than nil becomes the return value, as with object_return; nil just passes
// through and the caller goes on.
IoObject *object_returnIfNonNil(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    if (self == vm->ioNil) return self;
    vm->returnValue = self;
    vm->stopStatus = STOP_RETURN;
    return self;
}

// The activation of the method whose body (or a block made in it) runs with
// these locals; the scratch locals of an iterating method's body lead to the
// locals they inherit from.
bool methodFrame(Vm *vm, IoObject *locals, Frame &out) {
    // The bound ends the search if scopes or protos form a cycle. With three frames on the stack
    // hops runs from 0 to 10, after which the answer is false.
    for (size_t hops = 0; hops <= 2 * vm->frames.size() + 4; hops++) {
        // Searched from the newest frame back, so that the most recent activation with these
        // locals is taken.
        auto it = std::find_if(vm->frames.rbegin(), vm->frames.rend(), [&](const Frame &f) { return f.locals == locals; });
        if (it == vm->frames.rend()) {
            // No active frame has these locals, so the search goes on with their first proto, as
            // scratch locals need. Locals without a proto end it.
            IoObject **protos = D(locals)->protos;
            if (!protos || !*protos) return false;
            locals = *protos;
            continue;
        }
        IoObject *scope = BLOCK(it->block)->scope;
        if (!scope) {
            // A copy, not a pointer into vm->frames, so it stays valid when later activations
            // change the stack.
            out = *it;
            return true;
        }
        // A block's frame is not the answer; the search continues with the locals the block was
        // made in, through nested blocks if need be.
        locals = scope;
    }
    return false;
}

// The slot `name` looked up from the protos of `holder`, never in holder
// itself.
IoObject *lookupAbove(IoObject *holder, IoObject *name, IoObject **context) {
    // The mark keeps a proto path that leads back to holder from finding the slot in holder
    // itself. It has to be cleared below whatever the outcome, or ancestors would leave holder out
    // of its walk.
    setFlag(holder, IOOBJECT_HASDONELOOKUP, true);
    IoObject *found = nullptr;
    for (IoObject *p : protoList(holder))
        if (!hasFlag(p, IOOBJECT_HASDONELOOKUP) && (found = lookup(p, name, context))) break;
    setFlag(holder, IOOBJECT_HASDONELOOKUP, false);
    return found;
}

// Sends m on behalf of the method in frame f, found above the object holding
// that method; its arguments are evaluated in `sender`.
IoObject *sendAbove(Vm *vm, const Frame &f, IoObject *m, IoObject *sender, const char *what) {
    IoObject *context = nullptr;
    IoObject *v = lookupAbove(f.context, MSG(m)->name, &context);
    if (!v)
        raise(vm, m, "%s %s slot %s not found", typeName(f.target).c_str(), what, std::string(nameOf(m)).c_str());
    if (!hasFlag(v, IOOBJECT_ISACTIVATABLE)) return v;
    // The target stays the original receiver, so self does not change, while the new context lets
    // a super inside the found method search further up.
    return activate(vm, v, f.target, sender, m, context);
}

IoObject *object_super(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) raise(vm, m, "%s super requires an argument", typeName(self).c_str());
    Frame f;
    if (!methodFrame(vm, locals, f)) raise(vm, m, "super must be called from a method");
    return sendAbove(vm, f, MSG(m)->args[0], locals, "super");
}

// Sends the frame's own message again with its original sender, so the arguments are evaluated a
// second time, in the caller's locals and with their side effects.
IoObject *object_resend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    Frame f;
    if (!methodFrame(vm, locals, f)) raise(vm, m, "resend must be called from a method");
    return sendAbove(vm, f, f.message, f.sender, "resend");
}

// Answers the object that holds the slot, not the slot's value, and searches only above the
// receiver. contextWithSlot starts at the receiver and so may answer the receiver itself.
IoObject *object_ancestorWithSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *context = nullptr;
    return lookupAbove(self, argSym(vm, m, locals, 0), &context) ? context : nil(vm);
}

IoObject *object_contextWithSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *context = nullptr;
    return lookup(self, argSym(vm, m, locals, 0), &context) ? context : nil(vm);
}

// A message made activatable runs in the receiver, with no locals of its own.
void *messageActivate(void *value, void *target, void *, void *, void *) {
    IoObject *msg = static_cast<IoObject *>(value), *t = static_cast<IoObject *>(target);
    Vm *vm = vmOf(msg);
    retain(vm, msg);  // it runs even if the slot holding it is replaced
    return evalChain(vm, msg, t, t);
}

// Flags the argument's own message, with no copy made, and returns it to be stored in a slot. The
// activate function belongs to the message tag and so to all messages of this vm; the flag is what
// singles out those meant to run. Setting the function again on later calls changes nothing.
IoObject *object_inlineMethod(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) == 0) return nil(vm);
    vm->tags.message->activateFunc = messageActivate;
    IoObject *code = MSG(m)->args[0];
    setFlag(code, IOOBJECT_ISACTIVATABLE, true);
    return code;
}

// doFile with the path taken from the folder of the calling file.
IoObject *object_doRelativeFile(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string path(sv(argSeq(vm, m, locals, 0)));
    std::string from = MSG(m)->label ? std::string(sv(MSG(m)->label)) : "";
    size_t slash = from.rfind('/');
    // With the label lib/a/main.io and the path util.io the last slash is at 5, so the result is
    // lib/a/util.io. Empty paths, absolute paths and labels without a slash leave the path as
    // given.
    if (!path.empty() && path[0] != '/' && slash != std::string::npos) path = from.substr(0, slash + 1) + path;
    return doFile(vm, path, self, m, false);
}

// An activatable plain object read from a slot runs its `activate` slot as a
// method of the message's receiver (in a method body, its locals).
void *objectActivate(void *value, void *target, void *locals, void *m, void *) {
    IoObject *o = static_cast<IoObject *>(value);
    Vm *vm = vmOf(o);
    IoObject *context = nullptr;
    IoObject *act = lookup(o, vm->sym.activate, &context);
    // Without an activatable activate slot the object behaves like any other value and is returned
    // as it is.
    if (!act || !hasFlag(act, IOOBJECT_ISACTIVATABLE)) return o;
    // The context is the object the activate slot was found in, so that super inside it searches
    // above that object.
    return activate(vm, act, static_cast<IoObject *>(target), static_cast<IoObject *>(locals),
                    static_cast<IoObject *>(m), context);
}

}  // namespace

// Binds the natives to Object's proto. Several names may share one function, so a change to
// object_self, object_false or object_evalArg reaches all names bound to it. The last step
// installs objectActivate on the tag of plain objects, which makes an activatable object run its
// activate slot.
void initObject(Vm *vm) {
    IoObject *o = vm->objectProto;
    addMethods(o, {
        {"", object_evalArg, Intrinsic::Parens},
        {"!=", object_ne},
        {"&&", object_and},
        {"-", object_negative},
        {"..", object_dotdot},
        {"<", object_lt},
        {"<=", object_le},
        {"==", object_eq},
        {">", object_gt},
        {">=", object_ge},
        {"?", object_question},
        {"ancestorWithSlot", object_ancestorWithSlot},
        {"ancestors", object_ancestors},
        {"and", object_and},
        {"appendProto", object_appendProto},
        {"argIsActivationRecord", object_false},
        {"argIsCall", object_argIsCall},
        {"asSimpleString", object_asSimpleString},
        {"asString", object_slotSummary},
        {"become", object_become},
        {"block", object_block},
        {"break", object_break},
        {"clone", object_clone},
        {"cloneWithoutInit", object_cloneWithoutInit},
        {"compare", object_compare},
        {"contextWithSlot", object_contextWithSlot},
        {"continue", object_continue},
        {"do", object_do},
        {"doFile", object_doFile},
        {"doMessage", object_doMessage},
        {"doRelativeFile", object_doRelativeFile},
        {"doString", object_doString},
        {"evalArg", object_evalArgRequired},
        {"evalArgAndReturnNil", object_evalArgAndReturnNil},
        {"evalArgAndReturnSelf", object_evalArgAndReturnSelf},
        {"exit", object_exit},
        {"for", object_for},
        {"foreachSlot", object_foreachSlot},
        {"getLocalSlot", object_getLocalSlot},
        {"getSlot", object_getSlot},
        {"hasDirtySlot", object_false},
        {"hasLocalSlot", object_hasLocalSlot},
        {"hasProto", object_hasProto},
        {"hasSlot", object_hasSlot},
        {"if", object_if, Intrinsic::If},
        {"ifError", object_self},
        {"ifNil", object_ifNil},
        {"ifNilEval", object_self},
        {"ifNonNil", object_ifNonNil},
        {"ifNonNilEval", object_evalArg},
        {"init", object_self},
        {"inlineMethod", object_inlineMethod},
        {"isActivatable", object_isActivatable},
        {"isIdenticalTo", object_isIdenticalTo},
        {"isKindOf", object_isKindOf},
        {"isLocals", object_isLocals},
        {"isNil", object_isNil},
        {"isTrue", object_isTrue},
        {"lexicalDo", object_lexicalDo},
        {"list", object_list},
        {"loop", object_loop},
        {"markClean", object_self},
        {"memorySize", object_memorySize},
        {"message", object_message},
        {"method", object_method},
        {"newSlot", object_newSlot},
        {"not", object_not},
        {"or", object_or},
        {"ownsSlots", object_ownsSlots},
        {"perform", object_perform},
        {"performWithArgList", object_performWithArgList},
        {"prependProto", object_prependProto},
        {"proto", object_proto},
        {"protos", object_protos},
        {"raiseIfError", object_self},
        {"relativeDoFile", object_doRelativeFile},
        {"removeAllProtos", object_removeAllProtos},
        {"removeAllSlots", object_removeAllSlots},
        {"removeProto", object_removeProto},
        {"removeSlot", object_removeSlot},
        {"resend", object_resend},
        {"return", object_return},
        {"returnIfError", object_self},
        {"returnIfNonNil", object_returnIfNonNil},
        {"self", object_self},
        {"setIsActivatable", object_setIsActivatable},
        {"setProto", object_setProto},
        {"setProtos", object_setProtos},
        {"setSlot", object_setSlot, Intrinsic::SetSlot},
        {"setSlotWithType", object_setSlotWithType},
        {"setSlotsFrom", object_setSlotsFrom},
        {"shallowCopy", object_shallowCopy},
        {"slotDescriptionMap", object_slotDescriptionMap},
        {"slotNames", object_slotNames},
        {"slotSummary", object_slotSummary},
        {"slotValues", object_slotValues},
        {"super", object_super},
        {"switch", object_switch},
        {"thisContext", object_thisContext},
        {"thisLocalContext", object_thisLocalContext},
        {"thisMessage", object_thisMessage},
        {"try", object_try},
        {"type", object_type},
        {"uniqueHexId", object_uniqueHexId},
        {"uniqueId", object_uniqueId},
        {"updateSlot", object_updateSlot, Intrinsic::UpdateSlot},
        {"while", object_while},
        {"write", object_write},
        {"writeln", object_writeln},
        {"||", object_or},
    });
    vm->tags.object->activateFunc = objectActivate;
}

// Protos Core Locals, which holds Object's natives, becomes the proto locals
// show and find those natives in.
void adoptLocalsProto(Vm *vm) {
    IoObject *core = slotGet(vm->protos, symbol(vm, "Core"));
    IoObject *l = core ? slotGet(core, symbol(vm, "Locals")) : nullptr;
    // Without Core or its Locals the current localsProto stays in place, so this has to be called
    // after both have been set up.
    if (!l) return;
    vm->localsProto = l;
    usedAsProto(l);  // its changes change what locals find
    // Comes after the new proto is in place, so that caches filled from here on are filled with
    // it.
    protoShapes.fetch_add(1, std::memory_order_relaxed);  // caches filled without it
}

}  // namespace iovm
