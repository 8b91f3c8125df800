// Sandbox: code run in a state of its own; only Numbers and Sequences come
// back, copied. messageCount and timeLimit bound each run.
#include "native.hpp"

#include <chrono>
#include <cmath>
#include <memory>

namespace iovm {

namespace {

Vm *&innerOf(IoObject *sandbox) { return *reinterpret_cast<Vm **>(&D(sandbox)->data.pointers.ptr); }

void sandboxFree(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    if (Vm *inner = innerOf(o)) IoState_free(inner);
    innerOf(o) = nullptr;
}

void *sandboxClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    IoObject *o = allocObject(vmOf(proto), tagOf(proto));
    setProtos(o, {proto});
    return o;
}

// The sandbox whose run is printing, for the inner state's callbacks.
struct Run {
    Vm *outer;
    IoObject *sandbox;
    IoObject *raised;  // by printCallback, in the outer state: raised again after the run
    const void *stack;  // the outer machine stack the run is on
};

// The inner state's exit, or its scheduler finding nothing to resume: ends
// the run, not the process.
struct InnerExit {};

void sandboxExit(void *, int) { throw InnerExit{}; }

// The outer state's exceptions never unwind through the inner state.
void sandboxPrint(void *context, const UArray *text) {
    Run *run = static_cast<Run *>(context);
    if (run->raised) return;
    std::string_view s(reinterpret_cast<const char *>(text->bytes), text->size);
    try {
        sendWith(run->outer, run->sandbox, symbol(run->outer, "printCallback"), {newSeq(run->outer, s)});
    } catch (IoRaise &e) {
        run->raised = retain(run->outer, e.exception);
    }
}

// An uncaught exception inside is reported through the print callback,
// unless the run's budget ended it: the caller gets that one.
void sandboxException(IoState *state, IoObject *e) {
    Vm *inner = VM(state);
    if (!inner->budget.exhausted) printText(inner, errorReport(inner, e));
}

double numberSlot(Vm *vm, IoObject *o, const char *name) {
    IoObject *v = lookup(o, symbol(vm, name));
    return v && isNum(vm, v) && NUM(v) > 0 ? NUM(v) : 0;
}

IoObject *sandbox_doSandboxString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string code(sv(argSeq(vm, m, locals, 0)));
    if (tagOf(self) != tagOf(lookup(vm->core, symbol(vm, "Sandbox")))) raise(vm, m, "not a Sandbox");
    Vm *&inner = innerOf(self);
    if (!inner) {
        IoState *s = IoState_new();
        IoState_init(s);
        inner = VM(s);
    }
    const void *stack = machineStack(vm);
    Run *outerRun = static_cast<Run *>(inner->callbackContext);
    // A run inside a run of the same sandbox (from its printCallback) nests
    // on the same stack; one on another coroutine's stack could not be
    // resumed in order.
    if (outerRun && outerRun->stack != stack) raise(vm, m, "Sandbox is already running in another coroutine");
    // off the machine stack: another coroutine reads it while this one
    // waits, and a waiting coroutine's stack may be lent out
    auto owned = std::make_unique<Run>(Run{vm, self, nullptr, stack});
    Run &run = *owned;
    struct Restore {
        Vm *inner;
        Run *outerRun;
        Vm::Budget budget;
        ~Restore() {
            if (!inner) return;
            inner->budget = budget;
            inner->callbackContext = outerRun;
        }
    } restore{inner, outerRun, inner->budget};
    inner->printCallback = sandboxPrint;
    inner->callbackContext = &run;
    inner->exceptionCallback = sandboxException;
    inner->exitCallback = sandboxExit;
    double count = numberSlot(vm, self, "messageCount");
    double seconds = numberSlot(vm, self, "timeLimit");
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    inner->budget = Vm::Budget{count > 0 || seconds > 0, false, count, seconds > 0 ? now + seconds : 0};
    IoObject *r;
    try {
        r = runProgram(inner, code, "doString");
    } catch (InnerExit &) {
        r = nullptr;
    }
    bool exhausted = inner->budget.exhausted;
    if (!r && !outerRun) {
        // a fresh state for the next run: this one was left mid-run
        restore.inner = nullptr;
        IoState_free(inner);
        inner = nullptr;
    }
    if (run.raised) {
        vm->inFlight = run.raised;
        throw IoRaise{run.raised};
    }
    if (exhausted) {
        if (count > 0 && seconds > 0)
            raise(vm, m, "Sandbox run stopped: more than %s messages or %s seconds", formatNumber(count).c_str(),
                  formatNumber(seconds).c_str());
        if (count > 0) raise(vm, m, "Sandbox run stopped: more than %s messages", formatNumber(count).c_str());
        raise(vm, m, "Sandbox run stopped: more than %s seconds", formatNumber(seconds).c_str());
    }
    if (!r) return nil(vm);
    if (isNum(inner, r)) return num(vm, NUM(r));
    if (isSeq(inner, r)) return newSeq(vm, sv(r));
    return nil(vm);
}

}  // namespace

void initSandbox(Vm *vm) {
    IoTag *tag = newTag(vm, "Sandbox", sandboxClone, sandboxFree, nullptr);
    IoObject *sb = newProto(vm, tag);
    slotSet(sb, vm->sym.type, symbol(vm, "Sandbox"));
    addMethod(sb, "doSandboxString", sandbox_doSandboxString);
    slotSet(vm->core, symbol(vm, "Sandbox"), sb);
}

}  // namespace iovm
