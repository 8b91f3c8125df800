// System: the process around the VM.
#include "vm.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *sys_args(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *l = newList(vm);
    if (MainArgs *a = vm->mainArgs)
        for (int i = 0; i < a->argc; i++) LIST(l)->push_back(newSeq(vm, a->argv[i] ? a->argv[i] : "", true));
    return l;
}

IoObject *sys_platform(IoObject *self, IoObject *, IoObject *) {
#if defined(__linux__)
    return symbol(V(self), "Linux");
#elif defined(__APPLE__)
    return symbol(V(self), "Darwin");
#else
    return symbol(V(self), "Unknown");
#endif
}

IoObject *sys_sleep(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double s = argNum(vm, m, locals, 0);
    if (s > 0 && std::isfinite(s)) std::this_thread::sleep_for(std::chrono::duration<double>(s));
    return self;
}

IoObject *sys_getenv(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    const char *v = std::getenv(name.c_str());
    return v ? newSeq(vm, v, true) : nil(vm);
}

IoObject *sys_setenv(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    IoObject *v = argAt(vm, m, locals, 1);
    int r = v == vm->ioNil ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), asString(vm, v).c_str(), 1);
    if (r != 0) raise(vm, m, "cannot set environment variable '%s'", name.c_str());
    return self;
}

IoObject *sys_version(IoObject *self, IoObject *, IoObject *) { return symbol(V(self), "1.0"); }

IoObject *sys_collect(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    collect(vm);
    return num(vm, double(vm->liveObjects));
}

IoObject *sys_objectCount(IoObject *self, IoObject *, IoObject *) {
    return num(V(self), double(V(self)->liveObjects));
}

}  // namespace

void initSystem(Vm *vm) {
    IoObject *sys = newObject(vm, vm->objectProto);
    vm->systemProto = sys;
    slotSet(sys, vm->sym.type, symbol(vm, "System"));
    addMethods(sys, {
        {"args", sys_args},
        {"platform", sys_platform},
        {"sleep", sys_sleep},
        {"getEnvironmentVariable", sys_getenv},
        {"setEnvironmentVariable", sys_setenv},
        {"version", sys_version},
        {"collectGarbage", sys_collect},
        {"objectCount", sys_objectCount},
    });
    slotSet(sys, symbol(vm, "exit"), lookup(vm->objectProto, symbol(vm, "exit")));
    slotSet(vm->core, symbol(vm, "System"), sys);
}

}  // namespace iovm
