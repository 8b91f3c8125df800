// DynLib, a shared library opened with dlopen whose C functions scripts call,
// and the native half of AddonLoader: the folders it searches by default.
// The rest of both is in addons.io.
#include "native.hpp"

#include <cmath>
#include <dlfcn.h>
#include <filesystem>

namespace iovm {

namespace {

// A handle stays open until `close`: freeing a DynLib leaves the library
// loaded, since objects made by its code (tags, methods) may outlive it.
struct LibData {
    void *handle = nullptr;
};

LibData *LD(IoObject *o) { return static_cast<LibData *>(dataPtr(o)); }

void *libClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    IoObject *o = allocObject(vmOf(proto), tagOf(proto));
    setProtos(o, {proto});
    setDataPtr(o, new LibData);
    return o;
}

std::string libPath(Vm *vm, IoObject *self) {
    IoObject *p = send(vm, self, symbol(vm, "path"));
    return isSeq(vm, p) ? std::string(sv(p)) : std::string();
}

// open([path]): self, or the loader's error.
IoObject *dynlib_open(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (argCount(m) > 0) sendWith(vm, self, symbol(vm, "setPath"), {argSeq(vm, m, locals, 0)});
    LibData *d = LD(self);
    if (d->handle) return self;
    std::string path = libPath(vm, self);
    d->handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!d->handle) {
        const char *why = ::dlerror();
        raise(vm, m, "Error loading object '%s': '%s'", path.c_str(), why ? why : "unknown error");
    }
    return self;
}

IoObject *dynlib_close(IoObject *self, IoObject *, IoObject *) {
    LibData *d = LD(self);
    if (d->handle) ::dlclose(std::exchange(d->handle, nullptr));
    return self;
}

IoObject *dynlib_isOpen(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), LD(self)->handle != nullptr); }

constexpr int kMaxCallArgs = 8;

// The function `name` of the library called with the message's arguments
// from `first` on: Numbers as integers, Sequences as their bytes, nil as 0,
// anything else as the object's pointer. Answers its int result.
int callFunction(Vm *vm, IoObject *self, IoObject *locals, IoObject *m, const std::string &name, int first) {
    int n = argCount(m) - first;
    if (n > kMaxCallArgs) raise(vm, m, "Error, too many arguments (%d) to call '%s'.", n, name.c_str());
    void *handle = LD(self)->handle;
    if (!handle) raise(vm, m, "DynLib '%s' is not open: call '%s'", libPath(vm, self).c_str(), name.c_str());
    void *f = ::dlsym(handle, name.c_str());
    if (!f) raise(vm, m, "Error resolving call '%s'.", name.c_str());
    intptr_t a[kMaxCallArgs] = {};
    for (int i = 0; i < n; i++) {
        IoObject *v = retain(vm, argAt(vm, m, locals, first + i));
        if (isNum(vm, v)) a[i] = std::fabs(NUM(v)) < 9.2e18 ? static_cast<intptr_t>(NUM(v)) : 0;  // NaN too
        else if (isSeq(vm, v)) a[i] = reinterpret_cast<intptr_t>(UA(v)->bytes);
        else if (v == vm->ioNil) a[i] = 0;
        else a[i] = reinterpret_cast<intptr_t>(v);
    }
    // A C function taking fewer integer or pointer arguments ignores the
    // rest (its caller clears them): eight serve any that takes up to eight.
    using Any = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    intptr_t r = reinterpret_cast<Any>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
    return static_cast<int>(r);
}

IoObject *dynlib_call(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    return num(vm, callFunction(vm, self, locals, m, name, 1));
}

IoObject *dynlib_voidCall(IoObject *self, IoObject *locals, IoObject *m) {
    dynlib_call(self, locals, m);
    return vmOf(self)->ioNil;
}

// callPluginInit(name): name(IoState *, lobby), answering its int result.
IoObject *dynlib_callPluginInit(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    void *handle = LD(self)->handle;
    void *f = handle ? ::dlsym(handle, name.c_str()) : nullptr;
    if (!f) raise(vm, m, "Error resolving call '%s'.", name.c_str());
    return num(vm, reinterpret_cast<int (*)(IoState *, IoObject *)>(f)(vm, vm->lobby));
}

// lib f(args) is lib call("f", args).
IoObject *dynlib_forward(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return num(vm, callFunction(vm, self, locals, m, std::string(nameOf(m)), 0));
}

// The addon folders beside the running program (bin/../lib/io/addons) and
// under the configured install prefix, each once.
std::vector<std::string> defaultAddonFolders() {
    std::vector<std::string> out;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) out.push_back((exe.parent_path().parent_path() / "lib/io/addons").lexically_normal().string());
    std::string prefixed = (std::filesystem::path(IO_INSTALL_PREFIX) / "lib/io/addons").lexically_normal().string();
    if (out.empty() || out[0] != prefixed) out.push_back(prefixed);
    return out;
}

}  // namespace

void initAddons(Vm *vm) {
    IoObject *lib = newProto(vm, newTag(vm, "DynLib", libClone, freeData<LibData>, nullptr), new LibData);
    addMethodsOfKind(lib, {
        {"open", dynlib_open},
        {"close", dynlib_close},
        {"isOpen", dynlib_isOpen},
        {"call", dynlib_call},
        {"voidCall", dynlib_voidCall},
        {"callPluginInit", dynlib_callPluginInit},
        {"forward", dynlib_forward},
    });
    slotSet(vm->core, symbol(vm, "DynLib"), lib);

    IoObject *loader = newObject(vm, vm->objectProto);
    slotSet(loader, vm->sym.type, symbol(vm, "AddonLoader"));
    std::vector<IoObject *> paths{newSeq(vm, "io/addons")};
    for (const std::string &p : defaultAddonFolders()) paths.push_back(newSeq(vm, p));
    slotSet(loader, symbol(vm, "searchPaths"), newList(vm, paths));
    slotSet(vm->core, symbol(vm, "AddonLoader"), loader);
}

}  // namespace iovm
