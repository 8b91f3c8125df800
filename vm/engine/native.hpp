// What native methods use: the engine's headers, argument checks, safe
// iteration and sorting, and each proto's init (lib/).
#pragma once

#include "eval.hpp"
#include "text.hpp"
// the engine parts the Coroutine, Call, Exception, Message and Compiler natives work on
#include "fiber.hpp"
#include "lexer.hpp"
#include "parser.hpp"

#include <functional>

namespace iovm {

// ---- how native code stays safe under re-entrant scripts ---------------------
//
// Any evaluation (argAt, send, sendWith, callBlock, asString, compareObjects,
// equalObjects...) may run script code that collects garbage, mutates the
// receiver or the arguments, or replaces the slots and messages in use. So a
// native method:
//  1. roots every object it holds across an evaluation unless that object is
//     its receiver or an argument it got from argAt (both already rooted):
//     `retain` keeps an object until the native returns; inside a loop, open a
//     RetainScope before it and `reset()` it at each step, so memory stays
//     bounded by one step's temporaries. forEachItem does this for lists.
//  2. holds no pointer, reference, iterator or view into the data of its
//     receiver or arguments (LIST(), UA(), slot tables, Msg args) across an
//     evaluation: evaluate the arguments first, or re-read the data and
//     re-check sizes and bounds afterwards.
//  3. sorts through sortObjects, which stays memory-safe under a comparator
//     that is inconsistent or mutates the list.
//  4. calls checkStack(vm) on every recursive path (parser, printers, walkers
//     over messages, lists and maps, natives that recurse), so depth raises
//     "Stack overflow" instead of exhausting the C stack.
//  5. checks sizes before allocating (guardSize) and ends loops whose step no
//     longer changes the counter.

// ---- helpers for native methods -----------------------------------------------

// After a loop body: consumes continue, and break, whose value becomes
// `result`; true when the loop ends (break, or a return passing through).
inline bool loopEnds(Vm *vm, IoObject *&result) {
    checkStack(vm);  // a body of literals evaluates nothing that checks
    pollInterrupt(vm, vm->currentMessage);
    switch (vm->stopStatus) {
    case STOP_BREAK:
        result = static_cast<IoObject *>(vm->returnValue);
        vm->stopStatus = STOP_NORMAL;
        return true;
    case STOP_CONTINUE:
        vm->stopStatus = STOP_NORMAL;
        return false;
    default:
        return vm->stopStatus == STOP_RETURN;
    }
}

// Calls f(i, item) for each item of list l by index. The size is re-read at
// every step, since f may grow or shrink the list; the item stays rooted while
// f runs and each step's temporaries are dropped. f returns true to stop.
template <class F>
void forEachItem(Vm *vm, IoObject *l, F &&f) {
    RetainScope rs(vm);
    for (size_t i = 0; i < LIST(l)->size(); i++) {
        rs.reset();
        IoObject *x = retain(vm, (*LIST(l))[i]);
        if (f(i, x)) break;
    }
}

// Sorts items in place by less(a, b). Memory-safe whatever less answers or
// changes: the items stay rooted and indexes never leave the array.
void sortObjects(Vm *vm, std::vector<IoObject *> &items, const std::function<bool(IoObject *, IoObject *)> &less);

// Argument i evaluated and checked; raise the usual argument error otherwise.
double argNum(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argSeq(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argList(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argMessage(Vm *vm, IoObject *m, IoObject *locals, int i);
IoObject *argSym(Vm *vm, IoObject *m, IoObject *locals, int i);  // a Sequence, as a symbol
double argSize(Vm *vm, IoObject *m, IoObject *locals, int i);   // a Number not below 0
// The one argument of compare and ==; none raises.
IoObject *compareArg(Vm *vm, IoObject *m, IoObject *locals);
// Native method F of a proto whose receivers must carry tag T: any other
// receiver (an object that merely inherits from the proto) raises.
template <Fn F, IoTag *TagSet::*T>
IoObject *typed(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoTag *want = vm->tags.*T;
    if (tagOf(self) != want)
        raise(vm, m, "CFunction defined for type %s but called on type %s", want->name, tagOf(self)->name);
    return F(self, locals, m);
}

// The live objects keep(o) accepts, as a List; keep must not allocate.
template <class F>
IoObject *liveObjectsWhere(Vm *vm, F &&keep) {
    IoObject *l = newList(vm);  // made first: gathering allocates nothing
    forEachLiveObject(vm, [&](IoObject *o) {
        if (keep(o)) LIST(l)->push_back(o);
    });
    return l;
}

// Object's doFile, which runs the file as the state does (state.cpp).
IoObject *object_doFile(IoObject *self, IoObject *locals, IoObject *m);

// ---- the protos' inits ----------------------------------------------------------

void initObject(Vm *vm);
void initSequence(Vm *vm);
void initNumber(Vm *vm);
void initList(Vm *vm);
void initMap(Vm *vm);
void initOperatorTable(Vm *vm);
void initMessage(Vm *vm);
void initBlock(Vm *vm);
void initCall(Vm *vm);
void initException(Vm *vm);
void initSystem(Vm *vm);
void initStopStatus(Vm *vm);
void initCollector(Vm *vm);
void initImporter(Vm *vm);
void initAddons(Vm *vm);  // addons.cpp: DynLib and AddonLoader
void initSandbox(Vm *vm);
void initFile(Vm *vm);
void initDate(Vm *vm);
void initCoroutine(Vm *vm);   // fiber.cpp
void initIoLibrary(Vm *vm);

}  // namespace iovm
