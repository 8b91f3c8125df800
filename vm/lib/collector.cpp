// Collector: the garbage collector seen from Io; WeakLink: a reference the
// collector does not follow.
#include "native.hpp"

#include <cstdio>

namespace iovm {

namespace {

// Returned by reference, so the setters below write the VM's own settings.
CollectorTuning &tuning(Vm *vm) { return vm->gcTuning; }
using Tuning = CollectorTuning;

IoObject *collector_allObjects(IoObject *self, IoObject *, IoObject *) {
    return liveObjectsWhere(vmOf(self), [](IoObject *) { return true; });
}

IoObject *collector_collect(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    // Taken before the first of up to two collections, so the result covers both.
    size_t before = vm->liveObjects;
    collect(vm);
    // what the unreachable coroutines it found held goes once they are unwound
    if (unwindUnreachableCoroutines(vm)) collect(vm);
    size_t after = vm->liveObjects;
    // Unwinding coroutines can run code that allocates, so the count may have grown. The sizes are
    // unsigned and a plain difference would wrap: 1000 before and 940 after gives 60, but 1000 and
    // 1010 gives 0.
    return num(vm, before > after ? double(before - after) : 0);
}

IoObject *collector_dirtyObjects(IoObject *self, IoObject *, IoObject *) {
    return liveObjectsWhere(vmOf(self), [](IoObject *o) { return hasFlag(o, IOOBJECT_ISDIRTY); });
}

IoObject *collector_cleanAllObjects(IoObject *self, IoObject *, IoObject *) {
    // Clears the flag that dirtyObjects selects by, so a later dirtyObjects lists only objects
    // flagged since.
    forEachLiveObject(vmOf(self), [](IoObject *o) { setFlag(o, IOOBJECT_ISDIRTY, false); });
    return self;
}

// Serves the three check methods, which do no work and return the receiver.
IoObject *collector_self(IoObject *self, IoObject *, IoObject *) { return self; }

IoObject *collector_objectWithUniqueId(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double id = argNum(vm, m, locals, 0);
    // The id is searched for among the live objects and never turned into a pointer, so a stale or
    // made-up number gives nil.
    IoObject *found = nil(vm);
    forEachLiveObject(vm, [&](IoObject *o) {
        // An id is the object's address as a double, which is exact up to 2 to the 53rd. Both
        // sides are compared as doubles so that they round alike.
        if (double(reinterpret_cast<uintptr_t>(o)) == id) found = o;
    });
    return found;
}

// The tuning slots: kept for scripts, steering nothing (CollectorTuning).
template <double Tuning::*F>
IoObject *collector_get(IoObject *self, IoObject *, IoObject *) {
    return num(vmOf(self), tuning(vmOf(self)).*F);
}

// The member is a template argument, so one body serves several slots. It returns the receiver,
// which lets scripts chain setters.
template <double Tuning::*F>
IoObject *collector_set(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    tuning(vm).*F = argNum(vm, m, locals, 0);
    return self;
}

IoObject *collector_setAllocatedStep(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Rounded to float precision before it is stored, unlike the other numeric settings: setting
    // 0.1 reads back as about 0.100000001.
    tuning(vm).allocatedStep = double(float(argNum(vm, m, locals, 0)));
    return self;
}

IoObject *collector_resetMaxAllocatedBytes(IoObject *self, IoObject *, IoObject *) {
    tuning(vmOf(self)).maxAllocatedBytes = 0;
    return self;
}

IoObject *collector_setDebug(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    tuning(vm).debug = truthy(vm, argAt(vm, m, locals, 0));
    return self;
}

IoObject *collector_setSafeModeOn(IoObject *self, IoObject *locals, IoObject *m) {
    // Evaluated only for its side effects and errors; the value is dropped.
    argAt(vmOf(self), m, locals, 0);
    return self;
}

IoObject *collector_showStats(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    const Tuning &t = tuning(vm);
    char buf[128];
    // Names are padded to 20 columns so the values line up. %g prints at most 13 characters for a
    // double, so the two lines need at most 68 and fit the buffer.
    std::snprintf(buf, sizeof buf, "%-20s%g\n%-20s%g\n", "marksPerAlloc", t.marksPerAlloc, "allocatedStep",
                  double(float(t.allocatedStep)));
    printText(vm, buf);
    return self;
}

IoObject *collector_timeUsed(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), vmOf(self)->collectSeconds); }

// ---- WeakLink ----

void *weakClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    // Uses the tag of the proto, because the WeakLink tag is local to initCollector and is not
    // kept in vm->tags.
    IoObject *l = allocObject(vm, tagOf(proto));
    setProtos(l, {proto});
    // Each WeakLink is entered in this set when it is made and taken out by weakFree. The proto's
    // target is not copied here.
    vm->weakLinks.insert(l);
    return l;
}

void weakFree(void *p) {
    IoObject *l = static_cast<IoObject *>(p);
    // Without this the set would keep a pointer to a freed object.
    vmOf(l)->weakLinks.erase(l);
}

IoObject *weakLink_link(IoObject *self, IoObject *, IoObject *) {
    IoObject *t = weakTarget(self);
    return t ? t : nil(vmOf(self));
}

IoObject *weakLink_setLink(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    // Nil is stored as null, which weakLink_link turns back into nil, so setLink(nil) clears the
    // link.
    weakTarget(self) = v == vm->ioNil ? nullptr : v;
    return self;
}

}  // namespace

void initCollector(Vm *vm) {
    IoObject *gc = newObject(vm, vm->objectProto);
    slotSet(gc, vm->sym.type, symbol(vm, "Collector"));
    addMethods(gc, {
        {"allObjects", collector_allObjects},
        {"allocatedStep", collector_get<&Tuning::allocatedStep>},
        {"allocsPerSweep", collector_get<&Tuning::allocsPerSweep>},
        {"check", collector_self},
        {"checkMemory", collector_self},
        {"checkObjectPointers", collector_self},
        {"cleanAllObjects", collector_cleanAllObjects},
        {"collect", collector_collect},
        {"dirtyObjects", collector_dirtyObjects},
        {"marksPerAlloc", collector_get<&Tuning::marksPerAlloc>},
        {"maxAllocatedBytes", collector_get<&Tuning::maxAllocatedBytes>},
        {"objectWithUniqueId", collector_objectWithUniqueId},
        {"resetMaxAllocatedBytes", collector_resetMaxAllocatedBytes},
        {"setAllocatedStep", collector_setAllocatedStep},
        {"setAllocsPerSweep", collector_set<&Tuning::allocsPerSweep>},
        {"setDebug", collector_setDebug},
        {"setMarksPerAlloc", collector_set<&Tuning::marksPerAlloc>},
        {"setSafeModeOn", collector_setSafeModeOn},
        {"showStats", collector_showStats},
        {"timeUsed", collector_timeUsed},
    });
    slotSet(vm->core, symbol(vm, "Collector"), gc);

    // The null in the last place is the mark callback: with none, marking a WeakLink does not
    // reach its target.
    IoTag *tag = newTag(vm, "WeakLink", weakClone, weakFree, nullptr);
    IoObject *wl = newProto(vm, tag);
    // The proto is not made by weakClone, so it has to be entered in the set by hand.
    vm->weakLinks.insert(wl);
    addMethodsOfKind(wl, {
        {"link", weakLink_link},
        {"setLink", weakLink_setLink},
    });
    slotSet(vm->core, symbol(vm, "WeakLink"), wl);
}

}  // namespace iovm
