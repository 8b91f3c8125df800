// Collector: the garbage collector seen from Io; WeakLink: a reference the
// collector does not follow.
#include "native.hpp"

#include <cstdio>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

CollectorTuning &tuning(Vm *vm) { return vm->gcTuning; }
using Tuning = CollectorTuning;

IoObject *gc_allObjects(IoObject *self, IoObject *, IoObject *) {
    return liveObjectsWhere(V(self), [](IoObject *) { return true; });
}

IoObject *gc_collect(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    size_t before = vm->liveObjects;
    collect(vm);
    size_t after = vm->liveObjects;
    return num(vm, before > after ? double(before - after) : 0);
}

IoObject *gc_dirtyObjects(IoObject *self, IoObject *, IoObject *) {
    return liveObjectsWhere(V(self), [](IoObject *o) { return hasFlag(o, IOOBJECT_ISDIRTY); });
}

IoObject *gc_cleanAllObjects(IoObject *self, IoObject *, IoObject *) {
    forEachLiveObject(V(self), [](IoObject *o) { setFlag(o, IOOBJECT_ISDIRTY, false); });
    return self;
}

IoObject *gc_self(IoObject *self, IoObject *, IoObject *) { return self; }

IoObject *gc_objectWithUniqueId(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double id = argNum(vm, m, locals, 0);
    IoObject *found = nil(vm);
    forEachLiveObject(vm, [&](IoObject *o) {
        if (double(reinterpret_cast<uintptr_t>(o)) == id) found = o;
    });
    return found;
}

template <double Tuning::*F>
IoObject *gc_get(IoObject *self, IoObject *, IoObject *) {
    return num(V(self), tuning(V(self)).*F);
}

template <double Tuning::*F>
IoObject *gc_set(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    tuning(vm).*F = argNum(vm, m, locals, 0);
    return self;
}

IoObject *gc_setAllocatedStep(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    tuning(vm).allocatedStep = double(float(argNum(vm, m, locals, 0)));
    return self;
}

IoObject *gc_resetMaxAllocatedBytes(IoObject *self, IoObject *, IoObject *) {
    tuning(V(self)).maxAllocatedBytes = 0;
    return self;
}

IoObject *gc_setDebug(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    tuning(vm).debug = truthy(vm, argAt(vm, m, locals, 0));
    return self;
}

IoObject *gc_setSafeModeOn(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(V(self), m, locals, 0);
    return self;
}

IoObject *gc_showStats(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    const Tuning &t = tuning(vm);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%-20s%g\n%-20s%g\n", "marksPerAlloc", t.marksPerAlloc, "allocatedStep",
                  double(float(t.allocatedStep)));
    printText(vm, buf);
    return self;
}

IoObject *gc_timeUsed(IoObject *self, IoObject *, IoObject *) { return num(V(self), V(self)->collectSeconds); }

// ---- WeakLink ----

void *weakClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *l = allocObject(vm, tagOf(proto));
    setProtos(l, {proto});
    vm->weakLinks.insert(l);
    return l;
}

void weakFree(void *p) {
    IoObject *l = static_cast<IoObject *>(p);
    vmOf(l)->weakLinks.erase(l);
}

IoObject *wl_link(IoObject *self, IoObject *, IoObject *) {
    IoObject *t = weakTarget(self);
    return t ? t : nil(V(self));
}

IoObject *wl_setLink(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    weakTarget(self) = v == vm->ioNil ? nullptr : v;
    return self;
}

}  // namespace

void initCollector(Vm *vm) {
    IoObject *gc = newObject(vm, vm->objectProto);
    slotSet(gc, vm->sym.type, symbol(vm, "Collector"));
    addMethods(gc, {
        {"allObjects", gc_allObjects},
        {"collect", gc_collect},
        {"dirtyObjects", gc_dirtyObjects},
        {"cleanAllObjects", gc_cleanAllObjects},
        {"check", gc_self},
        {"checkObjectPointers", gc_self},
        {"checkMemory", gc_self},
        {"objectWithUniqueId", gc_objectWithUniqueId},
        {"allocatedStep", gc_get<&Tuning::allocatedStep>},
        {"setAllocatedStep", gc_setAllocatedStep},
        {"allocsPerSweep", gc_get<&Tuning::allocsPerSweep>},
        {"setAllocsPerSweep", gc_set<&Tuning::allocsPerSweep>},
        {"marksPerAlloc", gc_get<&Tuning::marksPerAlloc>},
        {"setMarksPerAlloc", gc_set<&Tuning::marksPerAlloc>},
        {"maxAllocatedBytes", gc_get<&Tuning::maxAllocatedBytes>},
        {"resetMaxAllocatedBytes", gc_resetMaxAllocatedBytes},
        {"setDebug", gc_setDebug},
        {"setSafeModeOn", gc_setSafeModeOn},
        {"showStats", gc_showStats},
        {"timeUsed", gc_timeUsed},
    });
    slotSet(vm->core, symbol(vm, "Collector"), gc);

    IoTag *tag = newTag(vm, "WeakLink", weakClone, weakFree, nullptr);
    IoObject *wl = allocObject(vm, tag);
    setProtos(wl, {vm->objectProto});
    vm->weakLinks.insert(wl);
    addMethods(wl, {{"link", wl_link}, {"setLink", wl_setLink}});
    slotSet(vm->core, symbol(vm, "WeakLink"), wl);
}

}  // namespace iovm
