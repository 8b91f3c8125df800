// The bodies of iterating methods (List, Map, Range): their argument forms,
// the locals they run in, and how loop control ends them.
#pragma once

#include "native.hpp"

namespace iovm {

// How a loop goes on after a body: consumes continue (skip the item) and
// break (stop); a return passing through stops the loop and stays set.
enum class Flow { next, skip, stop };

inline Flow bodyFlow(Vm *vm) {
    switch (vm->stopStatus) {
    case STOP_CONTINUE: vm->stopStatus = STOP_NORMAL; return Flow::skip;
    case STOP_BREAK: vm->stopStatus = STOP_NORMAL; return Flow::stop;
    case STOP_RETURN: return Flow::stop;
    default: return Flow::next;
    }
}

// Locals for a body whose names and assignments must not reach the caller's
// locals, while it reads them and runs on the caller's self: `:=` lands in the
// scratch locals, `=` to a name of the caller in a layer between the two.
inline IoObject *scratchContext(Vm *vm, IoObject *locals) {
    IoObject *layer = newObject(vm, vm->objectProto);
    setProtos(layer, {locals});
    IoObject *ctx = allocObject(vm, vm->tags.locals);
    setProtos(ctx, {layer});
    setFlag(ctx, IOOBJECT_ISLOCALS, true);
    setDataPtr(ctx, layer);
    IoObject *self = hasFlag(locals, IOOBJECT_ISLOCALS) ? slotGet(locals, vm->sym.self) : nullptr;
    slotSet(ctx, vm->sym.self, self ? self : locals);
    return ctx;
}

// The body of an iterating method in one of its forms: (message sent to each
// item), (value, body) or (index, value, body). Names are set in ctx: the
// caller's locals, or for the scratch forms an object inheriting from them,
// so that the body's names and assignments stay there.
struct Each {
    Vm *vm;
    IoObject *m, *ctx;
    IoObject *indexName = nullptr, *valueName = nullptr, *itemMessage = nullptr;
    int bodyArg = 0;

    Each(Vm *v, IoObject *msg, IoObject *locals, bool scratch, int minArgs = 1, const char *tooFew = "missing argument")
        : vm(v), m(msg), ctx(locals) {
        int n = argCount(m);
        if (n < minArgs) raise(vm, m, "%s", tooFew);
        if (scratch) ctx = scratchContext(vm, locals);
        if (n == 1) {
            itemMessage = MSG(m)->args[0];
        } else if (n == 2) {
            valueName = MSG(MSG(m)->args[0])->name;
            bodyArg = 1;
        } else {
            indexName = MSG(MSG(m)->args[0])->name;
            valueName = MSG(MSG(m)->args[1])->name;
            bodyArg = 2;
        }
    }

    IoObject *run(size_t index, IoObject *value) {
        if (itemMessage) return evalChain(vm, itemMessage, ctx, value);
        if (indexName) slotSet(ctx, indexName, num(vm, double(index)));
        slotSet(ctx, valueName, value);
        return argAt(vm, m, ctx, bodyArg);
    }
};

}  // namespace iovm
