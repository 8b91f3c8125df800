// Importer: a capitalised name nobody answers loads <Name>.io from the
// search path (lib/importer.io holds the importers themselves).
#include "native.hpp"

#include <cctype>

namespace iovm {

namespace {

bool capitalised(std::string_view name) { return !name.empty() && std::isupper(static_cast<unsigned char>(name[0])); }

// Tries each of Importer's importers on name; the Lobby's slot once one
// loaded it, null when none did.
IoObject *importName(Vm *vm, IoObject *importer, IoObject *name, IoObject *m) {
    IoObject *importers = send(vm, importer, symbol(vm, "importers"));
    if (!isList(vm, importers)) return nullptr;
    IoObject *loader = nullptr;
    IoObject *importSym = symbol(vm, "import");
    forEachItem(vm, importers, [&](size_t, IoObject *i) {
        return truthy(vm, sendWith(vm, i, importSym, {name})) && (loader = i);
    });
    if (!loader) return nullptr;
    IoObject *v = lookup(vm->lobby, name);
    if (!v) {
        IoObject *from = send(vm, loader, symbol(vm, "importsFrom"));
        raise(vm, m, "Importer slot '%s' missing after %s load", std::string(sv(name)).c_str(),
              isSeq(vm, from) ? std::string(sv(from)).c_str() : "file");
    }
    return v;
}

// import(call): the object the call's name loads, else the usual error.
IoObject *importer_import(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *call = argAt(vm, m, locals, 0);
    if (tagOf(call) != vm->tags.call || !CALL(call)->message) raise(vm, m, "nil does not respond to 'name'");
    CallData c = *CALL(call);
    for (IoObject *o : {c.message, c.target, c.sender}) if (o) retain(vm, o);
    if (capitalised(nameOf(c.message)))
        if (IoObject *v = importName(vm, self, MSG(c.message)->name, m)) return v;
    raiseNotFound(vm, c.target ? c.target : nil(vm), c.sender ? c.sender : vm->lobby, c.message);
}

// The Lobby's forward: runs on the receiver of the unanswered message.
IoObject *importer_forward(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    if (!capitalised(nameOf(m))) raiseNotFound(vm, self, locals, m);
    IoObject *importer = lookup(vm->core, symbol(vm, "Importer"));
    if (!importer) raiseNotFound(vm, self, locals, m);
    IoObject *call = newCall(vm, locals, m, self, self, nullptr);
    return sendWith(vm, importer, symbol(vm, "import"), {call});
}

// p made absolute against the working directory.
IoObject *importer_absolutePath(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string p(sv(argSeq(vm, m, locals, 0)));
    if (!p.empty() && p[0] == '/') return newSeq(vm, p);
    std::string cwd = workingDirectory();
    return newSeq(vm, p.empty() ? cwd : cwd + "/" + p);
}

}  // namespace

void initImporter(Vm *vm) {
    IoObject *imp = newObject(vm, vm->objectProto);
    slotSet(imp, vm->sym.type, symbol(vm, "Importer"));
    addMethods(imp, {
        {"absolutePath", importer_absolutePath},
        {"autoImportingForward", importer_forward},
        {"import", importer_import},
    });
    slotSet(vm->core, symbol(vm, "Importer"), imp);
}

}  // namespace iovm
