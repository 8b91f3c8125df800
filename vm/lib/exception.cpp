// Exception: raising, catching and reporting errors.
#include "vm.hpp"

#include <cstdio>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

std::string baseName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string frameLine(const std::string &desc, std::string_view label, int line) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d\n", line);
    std::string d = desc;
    if (d.size() < 36) d.append(36 - d.size(), ' ');
    return "  " + d + " " + baseName(label) + buf;
}

std::string messageFrame(const std::string &desc, IoObject *m) {
    if (!m) return "";
    Msg *md = MSG(m);
    return frameLine(desc, md->label ? sv(md->label) : std::string_view("?"), md->line);
}

// Frames of the running activations, innermost first.
std::string activationFrames(Vm *vm) {
    std::string out;
    size_t n = 0;
    for (auto it = vm->frames.rbegin(); it != vm->frames.rend() && n < 100; ++it, ++n)
        out += messageFrame(typeName(it->target) + " " + std::string(nameOf(it->message)), it->message);
    if (vm->frames.size() > 100) out += "  ...\n";
    return out;
}

[[noreturn]] void throwWith(Vm *vm, IoObject *e, IoObject *m, const std::string &stack) {
    slotSet(e, vm->sym.caughtMessage, m ? m : vm->ioNil);
    slotSet(e, vm->sym.stackLines, newSeq(vm, stack, true));
    vm->inFlight = e;
    throw IoRaise{e};
}

IoObject *newException(Vm *vm, IoObject *proto, const std::string &text) {
    IoObject *e = newObject(vm, proto);
    slotSet(e, vm->sym.error, newSeq(vm, text, true));
    return e;
}

IoObject *e_raise(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *text = argCount(m) > 0 ? argAt(vm, m, locals, 0) : nil(vm);
    IoObject *e = newObject(vm, self);
    slotSet(e, vm->sym.error, text);
    if (argCount(m) > 1) slotSet(e, symbol(vm, "nestedException"), argAt(vm, m, locals, 1));
    raiseException(vm, e, m, typeName(self) + " raise");
}

// Re-raises this exception object as it stands.
IoObject *e_pass(IoObject *self, IoObject *, IoObject *) {
    V(self)->inFlight = self;
    throw IoRaise{self};
}

IoObject *e_catch(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *proto = argCount(m) > 0 ? argAt(vm, m, locals, 0) : vm->exceptionProto;
    if (!isKindOf(self, proto)) return self;
    if (argCount(m) >= 3) {
        slotSet(locals, MSG(MSG(m)->args[1])->name, self);
        argAt(vm, m, locals, 2);
    } else if (argCount(m) == 2) {
        argAt(vm, m, locals, 1);
    }
    return nil(vm);
}

IoObject *e_showStack(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    printText(vm, errorReport(vm, self));
    return self;
}

IoObject *nil_catch(IoObject *self, IoObject *, IoObject *) { return self; }

}  // namespace

namespace {

// The text of an exception's error; an error whose asString raises is shown
// by its type, and the report goes on.
std::string errorText(Vm *vm, IoObject *err) {
    if (!err) return "nil";
    IoObject *outer = vm->inFlight;
    size_t frames = vm->frames.size();
    try {
        return asString(vm, err);
    } catch (IoRaise &) {
        vm->inFlight = outer;
        vm->frames.resize(frames);
        vm->stopStatus = STOP_NORMAL;
        return "<" + typeName(err) + ">";
    }
}

}  // namespace

std::string errorReport(Vm *vm, IoObject *e) {
    std::string text = errorText(vm, lookup(e, vm->sym.error));
    std::string out = "\n  Exception: " + text + "\n  ---------\n";
    IoObject *stack = lookup(e, vm->sym.stackLines);
    if (stack && isSeq(vm, stack)) out += sv(stack);
    out += "\n";
    return out;
}

void raiseException(Vm *vm, IoObject *e, IoObject *m, const std::string &frame) {
    throwWith(vm, e, m, messageFrame(frame, m) + activationFrames(vm));
}

void raiseText(Vm *vm, IoObject *m, const std::string &text, const std::string &frame) {
    IoObject *e = newException(vm, vm->exceptionProto, text);
    raiseException(vm, e, m, frame);
}

void raiseAt(Vm *vm, const std::string &text, const std::string &frame, std::string_view label, int line) {
    IoObject *e = newException(vm, vm->exceptionProto, text);
    throwWith(vm, e, nullptr, frameLine(frame, label, line) + activationFrames(vm));
}

void vraise(Vm *vm, IoObject *m, const char *fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
    if (!m) m = vm->currentMessage;
    raiseText(vm, m, text, m ? std::string(nameOf(m)) : std::string());
}

void raise(Vm *vm, IoObject *m, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vraise(vm, m, fmt, ap);
}

void initException(Vm *vm) {
    IoObject *ep = newObject(vm, vm->objectProto);
    vm->exceptionProto = ep;
    slotSet(ep, vm->sym.type, symbol(vm, "Exception"));
    slotSet(ep, vm->sym.error, vm->ioNil);
    slotSet(ep, vm->sym.caughtMessage, vm->ioNil);
    slotSet(ep, symbol(vm, "nestedException"), vm->ioNil);
    addMethods(ep, {
        {"raise", e_raise},
        {"pass", e_pass},
        {"catch", e_catch},
        {"showStack", e_showStack},
    });
    slotSet(vm->core, symbol(vm, "Exception"), ep);
    IoObject *err = newObject(vm, ep);
    slotSet(err, vm->sym.type, symbol(vm, "Error"));
    vm->errorProto = err;
    slotSet(vm->core, symbol(vm, "Error"), err);
    addMethod(vm->objectProto, "catch", nil_catch);
    addMethod(vm->objectProto, "pass", nil_catch);
}

}  // namespace iovm
