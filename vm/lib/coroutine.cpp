// Coroutine's native slots (switching, the queue, stacks) and the actor sends
// @ and @@; coroutine builders, actors and futures are in scheduler.io.
#include "native.hpp"

#include <cctype>

namespace iovm {

namespace {

// The check comes before CORO, so that data is read as a Coro only on a coroutine.
Coro *coroArg(Vm *vm, IoObject *self, IoObject *m) {
    if (!isCoroutine(vm, self)) raise(vm, m, "%s is not a Coroutine", typeName(self).c_str());
    return CORO(self);
}

bool isRunning(Vm *vm, IoObject *c) { return currentCoroutine(vm) == c; }

IoObject *queue(Vm *vm, IoObject *self) { return queueOf(vm, self); }

// The qualified name is needed: in here the three-argument unqueue hides the two-argument one of
// the outer namespace.
void unqueue(Vm *vm, IoObject *self, IoObject *c) { iovm::unqueue(queueOf(vm, self), c); }

IoObject *popNext(Vm *vm, IoObject *self) { return popRunnable(vm, queueOf(vm, self), nullptr); }

IoObject *coroutine_currentCoroutine(IoObject *self, IoObject *, IoObject *) { return currentCoroutine(vmOf(self)); }

IoObject *coroutine_isCurrent(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return boolean(vm, isRunning(vm, self));
}

IoObject *coroutine_isYielding(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *q = queue(vm, self);
    bool in = false;
    if (q)
        for (IoObject *x : *LIST(q)) in = in || x == self;
    return boolean(vm, in);
}

// Back of the queue, then the front one runs; the running coroutine is never
// left in the queue.
IoObject *coroutine_yield(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    IoObject *q = queue(vm, self);
    // With nobody waiting there is nothing to give way to: the caller goes on, and the answer is
    // nil instead of the receiver.
    if (!q || LIST(q)->empty()) return nil(vm);
    // Removing the receiver before adding it keeps it in the queue at most once. With A running
    // and the queue at B, C, a yield of A makes it B, C, A; then B is popped and runs, leaving C,
    // A.
    unqueue(vm, self, self);
    LIST(q)->push_back(self);
    IoObject *next = popNext(vm, self);
    // After a switch, the return below is reached only when something switches back to the
    // coroutine that called yield.
    if (next && !isRunning(vm, next)) switchTo(vm, next);
    return self;
}

// A receiver that is not running just leaves the queue. The running one also has to hand control
// to the next coroutine waiting there.
IoObject *coroutine_pause(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    unqueue(vm, self, self);
    if (!isRunning(vm, self)) return self;
    IoObject *next = popNext(vm, self);
    // switchTo needs a coroutine, so an empty queue goes to nothingLeftToResume, which must not
    // come back here.
    if (!next) nothingLeftToResume(vm, self, locals, m);
    switchTo(vm, next);
    return self;
}

IoObject *coroutine_resume(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    // The receiver leaves the queue before it runs, or its old entry could start it a second time
    // later. The calling coroutine is not queued, so it goes on only when something resumes it.
    unqueue(vm, self, self);
    switchTo(vm, self);
    return self;
}

IoObject *coroutine_resumeLater(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    if (isRunning(vm, self)) return self;
    unqueue(vm, self, self);
    // Front, not back: the last one asked for runs first. Calls for A and then B leave the queue
    // at B, A.
    if (IoObject *q = queue(vm, self)) LIST(q)->insert(LIST(q)->begin(), self);
    return self;
}

IoObject *coroutine_pauseCurrentAndResumeSelf(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    unqueue(vm, self, self);
    if (!isRunning(vm, self)) switchTo(vm, self);
    return self;
}

IoObject *coroutine_resumeParentCoroutine(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    Coro *c = coroArg(vm, self, m);
    IoObject *p = lookup(self, vm->coro->sym.parent);
    if (!p || !isCoroutine(vm, p) || p == vm->coro->proto) return self;
    // A coroutine with a host runs on that host's state, see stateOf, so when the host is the
    // current one the way out goes through leaveTry before the switch to the parent.
    if (c->host && c->status == Coro::Running && c->host == vm->coro->current) leaveTry(vm, self);
    unqueue(vm, self, p);
    switchTo(vm, p);
    return self;
}

// Starts the receiver over from its run message.
IoObject *coroutine_run(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    Coro *c = coroArg(vm, self, m);
    // Restarting throws the old stack away, so it is refused for a coroutine that has a host, for
    // the running one, and for the prototype and the main coroutine. For these the call only reads
    // the result slot.
    if (!c->host && c != vm->coro->current && self != vm->coro->proto && self != vm->coro->main) {
        // The old stack goes first; then the status says Fresh, so that switchTo begins a new run
        // instead of continuing the old one.
        freeStack(vm, c);
        c->status = Coro::Fresh;
        unqueue(vm, self, self);
        switchTo(vm, self);
    }
    // Control is back here when something switches to the caller again. The result slot is read
    // then, and a missing one gives nil.
    IoObject *r = lookup(self, vm->coro->sym.result);
    return r ? r : nil(vm);
}

IoObject *coroutine_freeStack(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    freeStack(vm, coroArg(vm, self, m));
    return self;
}

// The coroutine's evaluator state: the running one's is the Vm's.
Coro *stateOf(Coro *c) {
    // With a host, the coroutine has no state of its own to show: while it runs, the host's stands
    // for it, and at other times there is none, so callers must handle null.
    if (c->host) c = c->status == Coro::Running ? c->host : nullptr;
    return c;
}

IoObject *coroutine_ioStack(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    Coro *c = stateOf(coroArg(vm, self, m));
    if (!c) return newList(vm);
    return newList(vm, c == vm->coro->current ? vm->retained : c->retained);
}

// Calls of the coroutine's activations, innermost first, without its own
// plumbing; the running one starts with this very call.
IoObject *callStackOf(Vm *vm, IoObject *self, IoObject *locals, IoObject *m) {
    Coro *c = stateOf(CORO(self));
    RetainScope rs(vm);
    IoObject *out = retain(vm, newList(vm));
    if (!c) return out;
    if (m && isRunning(vm, self)) LIST(out)->push_back(newCall(vm, locals, m, self, self, nullptr));
    IoObject *ignored = lookup(self, symbol(vm, "ignoredCoroutineMethodNames"));
    std::vector<Frame> frames = c == vm->coro->current ? vm->frames : c->frames;
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
        // A frame is left out only when its target is a coroutine and its message name is listed;
        // the same name on another object still shows up.
        if (isCoroutine(vm, f->target) && ignored && isList(vm, ignored)) {
            bool skip = false;
            for (IoObject *n : *LIST(ignored)) skip = skip || (isSeq(vm, n) && sv(n) == nameOf(f->message));
            if (skip) continue;
        }
        IoObject *call = f->call;
        // A frame without a Call object gets one here, tied to this coroutine. It is not written
        // back to the frame, so the next request makes a new one.
        if (!call) CALL(call = newCall(vm, f->sender, f->message, f->target, f->context, f->block))->coroutine = self;
        bool seen = false;
        for (IoObject *x : *LIST(out)) seen = seen || x == call;
        if (!seen) LIST(out)->push_back(call);
    }
    return out;
}

IoObject *coroutine_callStack(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    return callStackOf(vm, self, locals, m);
}

IoObject *coroutine_backTraceString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    coroArg(vm, self, m);
    return newSeq(vm, backTrace(vm, self, locals, m));
}

// setFoo(v): stores v in the receiver's slot foo and answers the receiver.
IoObject *coroutine_setDataSlot(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *slot = nullptr;
    for (auto &[setter, name] : vm->coro->setters)
        if (setter == MSG(m)->name) slot = name;
    // Names not in the table are taken apart: setFooBar gives fooBar. At least four characters are
    // required because name[3] is read, so a plain set raises.
    if (!slot) {
        std::string name(nameOf(m));
        if (name.size() < 4 || name.compare(0, 3, "set") != 0)
            raise(vm, m, "%s is not the name of a setter", name.c_str());
        // The cast matters because tolower is undefined for negative char values.
        slot = symbol(vm, char(std::tolower(static_cast<unsigned char>(name[3]))) + name.substr(4));
    }
    IoObject *v = argAt(vm, m, locals, 0);
    slotSet(self, slot, v);
    return self;
}

// A parentless coroutine running the argument message; the caller's
// locals evaluate it, sent to `target`.
IoObject *coroutineFor(Vm *vm, IoObject *target, IoObject *locals, IoObject *m) {
    if (argCount(m) < 1) raise(vm, m, "%s needs the code to run", std::string(nameOf(m)).c_str());
    IoObject *c = retain(vm, cloneObject(vm->coro->proto));
    // room for these three, its parent and its result
    startSlots(c, 5, vm->coro->sym.runTarget, target);
    addNewSlot(c, vm->coro->sym.runLocals, locals);
    // The argument is stored as a message, not evaluated; it runs when the coroutine is first
    // switched to.
    addNewSlot(c, vm->coro->sym.runMessage, MSG(m)->args[0]);
    return c;
}

IoObject *object_coroFor(IoObject *self, IoObject *locals, IoObject *m) {
    (void)self;
    return coroutineFor(vmOf(locals), locals, locals, m);
}

IoObject *object_coroWith(IoObject *self, IoObject *locals, IoObject *m) {
    return coroutineFor(vmOf(self), self, locals, m);
}

// Starts the new coroutine now; the caller waits at the front of the queue.
IoObject *object_coroDo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *c = coroutineFor(vm, locals, locals, m);
    IoObject *cur = currentCoroutine(vm);
    // The caller is queued before the switch, since after it the caller no longer runs. With the
    // queue at B, a coroDo from A makes it A, B, so A is first in line when the new coroutine
    // yields.
    if (IoObject *q = queue(vm, cur)) LIST(q)->insert(LIST(q)->begin(), cur);
    coroutine_resume(c, locals, m);
    return c;
}

IoObject *object_coroDoLater(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *c = coroutineFor(vm, self, locals, m);
    return coroutine_resumeLater(c, locals, m);
}

IoObject *coroutine_implementation(IoObject *self, IoObject *, IoObject *) { return newSeq(vmOf(self), "fibers"); }

IoObject *object_yield(IoObject *self, IoObject *locals, IoObject *m) {
    return coroutine_yield(currentCoroutine(vmOf(self)), locals, m);
}

IoObject *object_pause(IoObject *self, IoObject *locals, IoObject *m) {
    return coroutine_pause(currentCoroutine(vmOf(self)), locals, m);
}

// A copy of the first message of the argument with its arguments evaluated
// now, in the sender; the messages after it stay as written.
IoObject *frozenMessage(Vm *vm, IoObject *m, IoObject *locals) {
    if (argCount(m) < 1) raise(vm, m, "%s needs a message", std::string(nameOf(m)).c_str());
    IoObject *first = MSG(m)->args[0];
    IoObject *copy = retain(vm, newMessage(vm, MSG(first)->name, MSG(first)->label, MSG(first)->line));
    for (int i = 0; i < argCount(first); i++) {
        IoObject *v = argAt(vm, first, locals, i);
        // The value is wrapped as a literal, so evaluating the copy later yields it without
        // running the expression again. With x at 2, foo(x + 1) bar becomes foo(3) bar.
        IoObject *arg = literalMessage(vm, v);
        MSG(copy)->args.push_back(arg);
    }
    // The rest of the chain is shared with the original message, not copied, so it must not be
    // changed through the copy.
    MSG(copy)->next = MSG(first)->next;
    return copy;
}

IoObject *object_futureSend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *msg = frozenMessage(vm, m, locals);
    return sendWith(vm, self, symbol(vm, "actorSend"), {msg, vm->ioTrue});
}

IoObject *object_asyncSend(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *msg = frozenMessage(vm, m, locals);
    sendWith(vm, self, symbol(vm, "actorSend"), {msg, vm->ioFalse});
    return nil(vm);
}

}  // namespace

// The report's text: the exception that ended the coroutine, else its
// frames, starting at m when given.
std::string backTrace(Vm *vm, IoObject *coro, IoObject *locals, IoObject *m) {
    IoObject *e = lookup(coro, vm->coro->sym.exception);
    if (e && e != vm->ioNil) return errorReport(vm, e);
    RetainScope rs(vm);
    IoObject *calls = retain(vm, callStackOf(vm, coro, locals, m));
    std::string out = "  ---------\n";
    forEachItem(vm, calls, [&](size_t, IoObject *call) {
        IoObject *d = send(vm, call, symbol(vm, "description"));
        if (isSeq(vm, d)) out += "  " + std::string(sv(d)) + "\n";
        return false;
    });
    if (LIST(calls)->empty()) out += "  nothing on stack\n";
    return out + "\n";
}

void addCoroutineMethods(Vm *vm, IoObject *proto) {
    addMethodsOfKind(proto, {
        {"backTraceString", coroutine_backTraceString},
        {"callStack", coroutine_callStack},
        {"currentCoroutine", coroutine_currentCoroutine},
        {"freeStack", coroutine_freeStack},
        {"implementation", coroutine_implementation},
        {"ioStack", coroutine_ioStack},
        {"isCurrent", coroutine_isCurrent},
        {"isYielding", coroutine_isYielding},
        {"pause", coroutine_pause},
        {"pauseCurrentAndResumeSelf", coroutine_pauseCurrentAndResumeSelf},
        {"resume", coroutine_resume},
        {"resumeLater", coroutine_resumeLater},
        {"resumeParentCoroutine", coroutine_resumeParentCoroutine},
        {"run", coroutine_run},
        {"yield", coroutine_yield},
        {"yieldCurrentAndResumeSelf", coroutine_pauseCurrentAndResumeSelf},
    });
    // One native serves all of these setters and tells them apart by the name it was called with.
    // The table filled here pairs setRunTarget with runTarget, which spares it the string work on
    // each call.
    for (const char *name : {"setYieldingCoros", "setParentCoroutine", "setRunTarget", "setRunLocals", "setRunMessage",
                             "setResult", "setException", "setInException", "setStackSize"}) {
        addMethod(proto, name, coroutine_setDataSlot);
        std::string slot = std::string(1, char(std::tolower(static_cast<unsigned char>(name[3])))) + (name + 4);
        vm->coro->setters.emplace_back(symbol(vm, name), symbol(vm, slot));
    }
    slotSet(proto, vm->sym.type, symbol(vm, "Coroutine"));
    addMethods(vm->objectProto, {
        {"@", object_futureSend},
        {"@@", object_asyncSend},
        {"coroDo", object_coroDo},
        {"coroDoLater", object_coroDoLater},
        {"coroFor", object_coroFor},
        {"coroWith", object_coroWith},
        {"currentCoro", coroutine_currentCoroutine},
        {"pause", object_pause},
        {"yield", object_yield},
    });
    // These aliases read the slots back, so they must follow the addMethods call above.
    slotSet(vm->objectProto, symbol(vm, "futureSend"), slotGet(vm->objectProto, symbol(vm, "@")));
    slotSet(vm->objectProto, symbol(vm, "asyncSend"), slotGet(vm->objectProto, symbol(vm, "@@")));
}

}  // namespace iovm
