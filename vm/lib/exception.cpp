// Exception: raising, catching and reporting errors.
#include "coroutine.hpp"

#include <cstdio>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

std::string baseName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// `<type> <name>` padded to 36, a space, the place. A frame of the
// failing message alone (a native raised) has no space after the padding.
std::string frameLine(const std::string &desc, std::string_view label, int line, bool alone = false) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d\n", line);
    std::string d = desc;
    if (d.size() < 36) d.append(36 - d.size(), ' ');
    return "  " + d + (alone ? "" : " ") + baseName(label) + buf;
}

std::string messageFrame(const std::string &desc, IoObject *m, bool alone = false) {
    if (!m) return "";
    Msg *md = MSG(m);
    return frameLine(desc, md->label ? sv(md->label) : std::string_view("?"), md->line, alone);
}

// Frames of the running coroutine's activations, innermost first; the
// activation of `skip`, when given, is left out (it was reported first).
std::string activationFrames(Vm *vm, IoObject *skip = nullptr) {
    std::string out;
    size_t n = 0;
    size_t own = vm->frames.size() - std::min(vm->frameBase, vm->frames.size());
    for (auto it = vm->frames.rbegin(); it != vm->frames.rbegin() + long(own) && n < 100; ++it, ++n) {
        if (skip && it->message == skip) {
            skip = nullptr;
            continue;
        }
        out += messageFrame(typeName(it->target) + " " + std::string(nameOf(it->message)), it->message);
    }
    if (own > 100) out += "  ...\n";
    return out;
}

// Records where e was raised: the caught message and the stack's lines.
// Done before the throw, so that no text lives across it.
void stamp(Vm *vm, IoObject *e, IoObject *m, const std::string &stack) {
    slotSet(e, vm->sym.caughtMessage, m ? m : vm->ioNil);
    slotSet(e, vm->sym.stackLines, newSeq(vm, stack, true));
}

[[noreturn]] inline void throwRaise(Vm *vm, IoObject *e) {
    vm->inFlight = e;
    throw IoRaise{e};
}

// Hands e to the try around the raise when there is one (tryAround), else
// throws it.
inline IoObject *deliver(Vm *vm, TryRun *direct, IoObject *e) {
    if (!direct) throwRaise(vm, e);
    direct->raised = e;
    vm->stopStatus = STOP_RAISED;
    return e;
}

IoObject *newException(Vm *vm, IoObject *proto, const std::string &text) {
    IoObject *e = newObject(vm, proto);
    slotSet(e, vm->sym.error, newSeq(vm, text, true));
    return e;
}

// A clone of the receiver holding `error` and `nestedException` from
// arguments `first` and `first + 1`.
IoObject *raisedClone(Vm *vm, IoObject *self, IoObject *locals, IoObject *m, int first) {
    IoObject *text = argAt(vm, m, locals, first);
    IoObject *nested = argAt(vm, m, locals, first + 1);
    IoObject *e = newObject(vm, self);
    slotSet(e, vm->sym.error, text);
    slotSet(e, vm->coro->nestedSym, nested);
    return e;
}

// Raised from Io code: no caught message.
IoObject *e_raise(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    TryRun *direct = tryAround(vm, m);
    IoObject *e = raisedClone(vm, self, locals, m, 0);
    stamp(vm, e, nullptr, messageFrame(typeName(self) + " raise", m) + activationFrames(vm));
    return deliver(vm, direct, e);
}

// The stack of a raiseFrom: the call's message first.
std::string callerFrames(Vm *vm, IoObject *self, IoObject *call, IoObject *m) {
    CallData *c = CALL(call);
    std::string stack;
    if (c->message) {
        std::string target = c->target ? typeName(c->target) : "nil";
        stack = messageFrame(target + " " + std::string(nameOf(c->message)), c->message);
    }
    return stack + messageFrame(typeName(self) + " raiseFrom", m) + activationFrames(vm, c->message);
}

// Blames the caller: the report starts at the call's message.
IoObject *e_raiseFrom(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    TryRun *direct = tryAround(vm, m);
    IoObject *call = argAt(vm, m, locals, 0);
    if (tagOf(call) != vm->tags.call) argTypeError(vm, m, 0, "Call", call);
    IoObject *e = raisedClone(vm, self, locals, m, 1);
    slotSet(e, vm->coro->originalCallSym, call);
    stamp(vm, e, nullptr, callerFrames(vm, self, call, m));
    return deliver(vm, direct, e);
}

// Re-raises this exception object as it stands.
IoObject *e_pass(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    return deliver(vm, tryAround(vm, m), self);
}

IoObject *e_catch(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    if (argCount(m) == 0) return self;
    IoObject *proto = argAt(vm, m, locals, 0);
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

// The text of o's asString; an asString that raises gives the type, and
// the report goes on.
std::string safeText(Vm *vm, IoObject *o) {
    IoObject *outer = vm->inFlight;
    size_t frames = vm->frames.size();
    RetainScope rs(vm);
    try {
        return asString(vm, o);
    } catch (IoRaise &) {
        vm->inFlight = outer;
        vm->frames.resize(frames);
        vm->stopStatus = STOP_NORMAL;
        return "<" + typeName(o) + ">";
    }
}

std::string oneReport(Vm *vm, IoObject *e) {
    IoObject *err = lookup(e, vm->sym.error);
    std::string text = err ? safeText(vm, err) : "nil";
    std::string out = "\n  " + typeName(e) + ": " + text + "\n  ---------\n";
    IoObject *stack = lookup(e, vm->sym.stackLines);
    if (stack && isSeq(vm, stack) && !sv(stack).empty()) {
        out += sv(stack);
    } else if (IoObject *cm = lookup(e, vm->sym.caughtMessage); cm && tagOf(cm) == vm->tags.message) {
        // an exception made by hand: where it says it was caught, if anywhere
        Msg *md = MSG(cm);
        out += "  message '" + std::string(nameOf(cm)) + "' in '" + std::string(md->label ? sv(md->label) : "?") +
               "' on line " + std::to_string(md->line) + "\n";
    } else {
        out += "  nothing on stack\n";
    }
    out += "\n";
    return out;
}

IoObject *notFoundException(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) {
    std::string type = typeName(target);
    IoObject *e = newException(vm, vm->exceptionProto, type + " does not respond to '" + std::string(nameOf(m)) + "'");
    slotSet(e, vm->coro->originalCallSym, newCall(vm, locals, m, target, target, nullptr));
    stamp(vm, e, nullptr, messageFrame(type + " " + std::string(nameOf(m)), m) + activationFrames(vm));
    return e;
}

}  // namespace

// The report of e, then of each nested exception in turn (once each, so a
// cycle of nested exceptions ends).
std::string errorReport(Vm *vm, IoObject *e) {
    RetainScope rs(vm);
    std::unordered_set<IoObject *> seen;
    IoObject *nestedSym = vm->coro->nestedSym;
    std::string out;
    while (e && seen.insert(retain(vm, e)).second) {
        out += oneReport(vm, e);
        IoObject *n = lookup(e, nestedSym);
        if (!n || n == vm->ioNil) break;
        out += "Nested Exception: '" + safeText(vm, retain(vm, n)) + "'\n";
        e = isKindOf(n, vm->exceptionProto) ? n : nullptr;
    }
    return out;
}

void raiseException(Vm *vm, IoObject *e, IoObject *m, const std::string &frame) {
    stamp(vm, e, m, messageFrame(frame, m, true) + activationFrames(vm));
    throwRaise(vm, e);
}

void raiseText(Vm *vm, IoObject *m, const std::string &text, const std::string &frame) {
    IoObject *e = newException(vm, vm->exceptionProto, text);
    raiseException(vm, e, m, frame);
}

void raiseNotFound(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) {
    IoObject *e = notFoundException(vm, target, locals, m);
    throwRaise(vm, e);
}

void raiseAt(Vm *vm, const std::string &text, const std::string &frame, std::string_view label, int line) {
    IoObject *e = newException(vm, vm->exceptionProto, text);
    stamp(vm, e, nullptr, frameLine(frame, label, line) + activationFrames(vm));
    throwRaise(vm, e);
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
    for (const char *name : {"error", "caughtMessage", "nestedException", "originalCall", "coroutine"})
        slotSet(ep, symbol(vm, name), vm->ioNil);
    addMethods(ep, {
        {"raise", e_raise},
        {"raiseFrom", e_raiseFrom},
        {"pass", e_pass},
        {"catch", e_catch},
        {"showStack", e_showStack},
    });
    slotSet(vm->core, symbol(vm, "Exception"), ep);
    // Error is no Exception: errors returned as values (lib/exception.io)
    IoObject *err = newObject(vm, vm->objectProto);
    slotSet(err, vm->sym.type, symbol(vm, "Error"));
    vm->errorProto = err;
    slotSet(vm->core, symbol(vm, "Error"), err);
    addMethod(vm->objectProto, "catch", nil_catch);
    addMethod(vm->objectProto, "pass", nil_catch);
}

}  // namespace iovm
