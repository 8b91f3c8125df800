// Errors: raising Io exceptions from native code, their frames and reports.
#include "fiber.hpp"
#include "parser.hpp"

#include <cstdio>

namespace iovm {

std::string baseName(std::string_view path) {
    size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// `<type> <name>` padded to kFrameWidth, a space, the place. A frame of the
// failing message alone (a native raised) has no space after the padding.
static std::string frameLine(const std::string &desc, std::string_view label, int line, bool alone = false) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %d\n", line);
    return "  " + padRight(desc, kFrameWidth) + (alone ? "" : " ") + baseName(label) + buf;
}

std::string messageFrame(const std::string &desc, IoObject *m, bool alone) {
    if (!m) return "";
    Msg *md = MSG(m);
    return frameLine(desc, md->label ? sv(md->label) : std::string_view("?"), md->line, alone);
}

// The activations a report lists at most.
constexpr size_t kReportFrames = 100;

// Frames of the running coroutine's activations, innermost first; the
// activation of `skip`, when given, is left out (it was reported first).
std::string activationFrames(Vm *vm, IoObject *skip) {
    std::string out;
    size_t n = 0;
    size_t own = vm->frames.size() - std::min(vm->frameBase, vm->frames.size());
    for (auto it = vm->frames.rbegin(); it != vm->frames.rbegin() + long(own) && n < kReportFrames; ++it, ++n) {
        if (skip && it->message == skip) {
            skip = nullptr;
            continue;
        }
        out += messageFrame(typeName(it->target) + " " + std::string(nameOf(it->message)), it->message);
    }
    if (own > kReportFrames) out += "  ...\n";
    return out;
}

static void setTrace(Vm *vm, IoObject *e, const std::string &stack) {
    slotSet(e, vm->traceKey, newSeq(vm, stack, true));
}

// Records where e was raised: the caught message and the stack's lines.
// Done before the throw, so that no text lives across it.
void stamp(Vm *vm, IoObject *e, IoObject *m, const std::string &stack) {
    slotSet(e, vm->sym.caughtMessage, m ? m : vm->ioNil);
    setTrace(vm, e, stack);
}

[[noreturn]] static void throwRaise(Vm *vm, IoObject *e) {
    vm->inFlight = e;
    throw IoRaise{e};
}

// Hands e to the try around the raise when there is one (tryAround), else
// throws it.
IoObject *deliver(Vm *vm, TryRun *direct, IoObject *e) {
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

// The text of o's asString; an asString that raises gives the type, and
// the report goes on.
static std::string safeText(Vm *vm, IoObject *o) {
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

static std::string oneReport(Vm *vm, IoObject *e) {
    IoObject *err = lookup(e, vm->sym.error);
    std::string text = err ? safeText(vm, err) : "nil";
    std::string out = "\n  " + typeName(e) + ": " + text + "\n  ---------\n";
    IoObject *stack = lookup(e, vm->traceKey);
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

static IoObject *notFoundException(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) {
    std::string type = typeName(target);
    IoObject *e = newException(vm, vm->exceptionProto, type + " does not respond to '" + std::string(nameOf(m)) + "'");
    slotSet(e, vm->coro->sym.originalCall, newCall(vm, locals, m, target, target, nullptr));
    slotSet(e, vm->coro->sym.nested, vm->ioNil);
    setTrace(vm, e, messageFrame(type + " " + std::string(nameOf(m)), m) + activationFrames(vm));
    return e;
}

// The report of e, then of each nested exception in turn (once each, so a
// cycle of nested exceptions ends).
std::string errorReport(Vm *vm, IoObject *e) {
    RetainScope rs(vm);
    std::unordered_set<IoObject *> seen;
    IoObject *nestedSym = vm->coro->sym.nested;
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

// The text printf would print.
static std::string formatted(const char *fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, ap);
    return text;
}

void vraise(Vm *vm, IoObject *m, const char *fmt, va_list ap) {
    std::string text = formatted(fmt, ap);
    if (!m) m = vm->currentMessage;
    raiseText(vm, m, text, m ? std::string(nameOf(m)) : std::string());
}

void raiseAssertion(Vm *vm, IoObject *m, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = "Io Assertion '" + formatted(fmt, ap) + "'";
    va_end(ap);
    raise(vm, m, "%s", text.c_str());
}

void raise(Vm *vm, IoObject *m, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vraise(vm, m, fmt, ap);
}


}  // namespace iovm
