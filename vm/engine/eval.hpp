// The evaluator: sending messages, activating methods and blocks, running
// code, and the checks every evaluation makes.
#pragma once

#include "model.hpp"

namespace iovm {

// ---- evaluator (eval.cpp) -----------------------------------------------------

// The intrinsic the evaluator runs for cf: while natives are timed, Number's
// operators, if and Block's call run as natives, so that their time counts.
inline Intrinsic activeIntrinsic(Vm *vm, const CFuncData *cf) {
    Intrinsic k = cf->intrinsic;
    if (k == Intrinsic::None || !vm->profileNatives) return k;
    return k == Intrinsic::SetSlot || k == Intrinsic::UpdateSlot || k == Intrinsic::Parens ? k : Intrinsic::None;
}
IoObject *evalChain(Vm *vm, IoObject *m, IoObject *locals, IoObject *target);
IoObject *perform(Vm *vm, IoObject *target, IoObject *locals, IoObject *m);
IoObject *activate(Vm *vm, IoObject *value, IoObject *target, IoObject *locals, IoObject *m, IoObject *context);
IoObject *argAt(Vm *vm, IoObject *m, IoObject *locals, int i);  // evaluated, nil past the end
// What Object's if answers: its condition, argument 0, chooses argument 1 or 2.
IoObject *ifValue(Vm *vm, IoObject *locals, IoObject *m);
// Runs while(cond, body), sent in m, on compiled chains with their lookups
// done once (fastpath.cpp): true when the loop ended, its value in result;
// false when the caller must go on the usual way, from the next step when
// stepDone (result is that step's body value) or else from this step's
// condition.
bool whileCompiled(Vm *vm, IoObject *m, IoObject *locals, IoObject *&result, bool &stepDone);
IoObject *send(Vm *vm, IoObject *target, IoObject *sym);          // message without arguments
// argName, if given, names the argument messages (else they are named nil).
IoObject *sendWith(Vm *vm, IoObject *target, IoObject *sym, std::initializer_list<IoObject *> args,
                   IoObject *argName = nullptr);
IoObject *callBlock(Vm *vm, IoObject *block, std::initializer_list<IoObject *> args);
IoObject *literalMessage(Vm *vm, IoObject *value);
[[gnu::cold, gnu::noinline]] void stackOrBudget(Vm *vm, char *probe);
// Whether probe is inside the coroutine stack running on this thread, above
// its limit (fiber.cpp): another Vm's coroutine may have called this one.
bool onCoroutineStack(const char *probe);
// Raises "Stack overflow" when the C stack runs low, and ends a run whose
// budget (Sandbox limits) is spent.
inline void checkStack(Vm *vm) {
    char probe;
    if (&probe < vm->stackLimit) [[unlikely]] stackOrBudget(vm, &probe);
}
// receivedSignal is set by signal handlers and watchdogs; every message of
// a chain and every loop step poll it and raise "Interrupted" at m. Set to
// kStopSignal, it stays set: `try` lets the Interrupted through and every
// poll raises it again, until the outermost run from outside the VM ends.
constexpr int32_t kStopSignal = 2;
[[noreturn, gnu::noinline, gnu::cold]] void interrupted(Vm *vm, IoObject *m);
inline void pollInterrupt(Vm *vm, IoObject *m) {
    if (__atomic_load_n(&vm->receivedSignal, __ATOMIC_RELAXED) != 0) [[unlikely]] interrupted(vm, m);
}
// For a native's long loop: polls at every 2^14th step.
inline void pollInterruptEvery(Vm *vm, size_t step) {
    if ((step & 0x3FFF) == 0) [[unlikely]] pollInterrupt(vm, vm->currentMessage);
}
// Runs a chain statement by statement: a stop status ends only its statement.
IoObject *evalStatements(Vm *vm, IoObject *m, IoObject *locals);
// The Call of the running activation whose locals these are, made if needed;
// null when none is running.
IoObject *callOfLocals(Vm *vm, IoObject *locals);
// The status object (Normal, Break, ...) of a stop status, and back.
IoObject *statusObject(Vm *vm, int32_t status);
int32_t statusOf(Vm *vm, IoObject *o);
[[noreturn]] void raiseNotFound(Vm *vm, IoObject *target, IoObject *locals, IoObject *m);

// Lookups from an activation's locals find their own slots, then the
// natives of the Locals proto (Protos Core Locals: Object's natives) unless
// their protos find a method or native under that name (slots.cpp).
// localsNative answers from that proto; null before the library made it.
IoObject *localsNative(Vm *vm, IoObject *key, IoObject **context);
// Takes the Locals proto the library made (object.cpp).
void adoptLocalsProto(Vm *vm);
// lookup() from locals whose one proto is proto, for an activation that has
// not made them.
IoObject *lookupAboveLocals(IoObject *proto, IoObject *key, IoObject **context);
// Whether a lookup of name that found v in context may be cached for every
// receiver with the same proto: not when locals and other receivers find
// different things, as where a value hides a Locals native, or only the
// Locals have it.
inline bool sameFromLocals(Vm *vm, IoObject *name, IoObject *v, IoObject *context) {
    if (context == vm->localsProto) return vm->localsProto == vm->objectProto;
    return hasFlag(v, IOOBJECT_ISACTIVATABLE) || !localsNative(vm, name, nullptr);
}

// ---- the rest of the core -----------------------------------------------------

std::string workingDirectory();
// System launchScript and launchPath for the file run as the program.
void setLaunchScript(Vm *vm, const std::string &path);
void markCoroutines(Vm *vm);
// After marking: keeps the unmarked suspended coroutines, with what they
// hold, for unwinding; answers whether it kept any.
bool keepUnreachableCoroutines(Vm *vm);
// Unwinds and frees the stacks of the coroutines kept above; answers whether
// there were any. Only where a coroutine switch could happen.
bool unwindUnreachableCoroutines(Vm *vm);
// The machine coroutine running, whose stack the C code runs on.
const void *machineStack(Vm *vm);
void freeCoroutines(Vm *vm);
// try: answers the exception that ended the code, else nil.
IoObject *runTry(Vm *vm, IoObject *locals, IoObject *m);
// The parts of the library written in Io (lib/*.io), run in name order.
struct IoSource {
    const char *name;
    const char *code;
};
extern const IoSource kIoLibrary[];
extern const size_t kIoLibraryCount;
void printText(Vm *vm, std::string_view text);
IoObject *doString(Vm *vm, std::string_view source, std::string_view label, IoObject *context);
// Runs a file's code in context; topLevel marks the script the host or io runs.
IoObject *doFile(Vm *vm, const std::string &path, IoObject *context, IoObject *m, bool topLevel = false);
// Runs source as the host does: an uncaught exception is reported and gives nil.
IoObject *runProgram(Vm *vm, std::string_view source, std::string_view label);

}  // namespace iovm
