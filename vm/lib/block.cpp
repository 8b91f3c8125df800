// Block (methods and blocks) and CFunction.
#include "native.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace iovm {

namespace {

// Deletes the record alone. Body, scope and argument names are objects of their own and are left
// to the collector. A block without data is fine here, as deleting null does nothing.
void blockFree(void *p) { delete BLOCK(static_cast<IoObject *>(p)); }

// The data can still be null, because newBlock attaches it as its last step. A new object
// reference in BlockData has to be marked here too, or the collector may free it while the block
// still uses it.
void blockMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    BlockData *b = BLOCK(o);
    if (!b) return;
    Vm *vm = vmOf(o);
    markNullable(vm, b->body);
    markNullable(vm, b->scope);
    for (IoObject *n : b->argNames) markObject(vm, n);
}

void *blockClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    // The Block proto made by initBlock has no body, so a clone of it keeps null.
    IoObject *body = BLOCK(proto)->body;
    if (body) body = cloneObject(body);  // editing a clone never touches the original
    BlockData *src = BLOCK(proto);
    IoObject *b = allocObject(vm, vm->tags.block);
    setProtos(b, {proto});
    // Copying the record carries over the argument names, the scope and the values derived from
    // names and body. Only the body and the profiled time are then replaced.
    setDataPtr(b, new BlockData(*src));
    BLOCK(b)->body = body;
    BLOCK(b)->profilerTime = 0;
    // This flag lives in the object and not in BlockData, so the copy above does not bring it
    // along.
    setFlag(b, IOOBJECT_ISACTIVATABLE, hasFlag(proto, IOOBJECT_ISACTIVATABLE));
    return b;
}

// Whether a body may ask for its Call: then activation makes one at once.
bool mentions(Vm *vm, IoObject *m) {
    // The function calls itself for each level of nested arguments, so deeply nested source could
    // otherwise exhaust the native stack.
    checkStack(vm);
    bool found = false;
    forEachInChain(m, [&](IoObject *x) {
        Msg *md = MSG(x);
        // Names other than call count as well, since code can reach the Call without spelling it
        // out, for example by a name handed to getSlot or text run by doString. The test goes by
        // name alone, so it may answer yes for a body that never uses its Call, which costs only
        // the making of one.
        IoObject *n = md->name;
        if (found || n == vm->sym.call || n == vm->sym.doString || n == vm->sym.getSlot || n == vm->sym.thisContext ||
            n == vm->sym.message) {
            // The return below leaves the lambda for this message only. The walk goes on, but each
            // later message stops at the test of found.
            found = true;
            return;
        }
        // In if(x, call sender) the message if does not match, so its arguments are searched: x
        // fails, then call in the second one matches.
        for (size_t i = 0; !found && i < md->args.size(); i++) found = mentions(vm, md->args[i]);
    });
    return found;
}

// Sets a block's argument names and whether activation may add them to a
// fresh locals without checking for repeats.
void setArgNames(Vm *vm, BlockData *b, std::vector<IoObject *> names) {
    // Stays true only if no name is self or call and none occurs twice. For a, b, a the third pass
    // searches the first two names, finds a at position 0 instead of reaching the end of that
    // range, and clears it. Names are compared as pointers, so they have to be symbols.
    b->plainArgs = true;
    for (size_t i = 0; i < names.size() && b->plainArgs; i++) {
        IoObject *n = names[i];
        b->plainArgs = n != vm->sym.self && n != vm->sym.call &&
                       std::find(names.begin(), names.begin() + i, n) == names.begin() + i;
    }
    // Moved only after the loop, which still reads names. Raising the version lets code that
    // remembered the old number notice that the names have changed.
    b->argNames = std::move(names);
    b->namesVersion++;
}

IoObject *block_call(IoObject *self, IoObject *locals, IoObject *m) {
    BlockData *b = BLOCK(self);
    IoObject *target = b->scope ? b->scope : locals;
    return activate(vmOf(self), self, target, locals, m, target);
}

IoObject *block_argumentNames(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> names(BLOCK(self)->argNames.begin(), BLOCK(self)->argNames.end());
    return newList(vm, names);
}

IoObject *block_code(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    BlockData *b = BLOCK(self);
    std::string s = b->scope ? "block(" : "method(";
    for (IoObject *n : b->argNames) s += std::string(sv(n)) + ", ";
    s += b->body ? messageCode(b->body) : "nil";
    s += ")";
    return newSeq(vm, s, true);
}

IoObject *block_asSimpleString(IoObject *self, IoObject *, IoObject *) {
    BlockData *b = BLOCK(self);
    std::string s = b->scope ? "block(" : "method(";
    for (IoObject *n : b->argNames) s += std::string(sv(n)) + ", ";
    s += "...)";
    return newSeq(vmOf(self), s, true);
}

IoObject *block_setArgumentNames(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *l = argList(vm, m, locals, 0);
    std::vector<IoObject *> names;
    for (IoObject *n : *LIST(l)) {
        if (!isSeq(vm, n)) raiseAssertion(vm, m, "argument names must be Strings");
        names.push_back(toSymbol(vm, n));
    }
    writeBarrier(self);
    setArgNames(vm, BLOCK(self), std::move(names));
    return self;
}

IoObject *block_profilerTime(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), BLOCK(self)->profilerTime); }

// While natives are timed the evaluator runs none of the intrinsics whose
// time they would hide (activeIntrinsic): lookup caches that hold Number's
// operators are redone, and compiled chains are dropped.
void intrinsicsChanged(Vm *vm, bool timing) {
    protoShapes.fetch_add(1, std::memory_order_relaxed);
    if (timing) vm->messageEpoch++;
}

// The switches for all blocks and all native methods.
template <bool Vm::*Switch>
IoObject *setProfilerOn(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    bool on = truthy(vm, argAt(vm, m, locals, 0));
    bool changed = vm->*Switch != on;
    vm->*Switch = on;
    if (Switch == &Vm::profileNatives && changed) intrinsicsChanged(vm, on);
    return self;
}

// Six decimals are printed, so 0.5 becomes 0.500000s. A number too long for the buffer is cut off
// by snprintf and does not overrun it.
std::string seconds(double t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "  %fs in ", t);
    return buf;
}

IoObject *block_printProfile(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    BlockData *b = BLOCK(self);
    std::string s = seconds(b->profilerTime) + "Block (";
    for (size_t i = 0; i < b->argNames.size(); i++) s.append(i ? "," : "").append(sv(b->argNames[i]));
    s += ") ";
    if (b->body) s += std::string(MSG(b->body)->label ? sv(MSG(b->body)->label) : "") + " " + std::to_string(MSG(b->body)->line);
    printText(vm, s + "\n");
    return nil(vm);
}

IoObject *block_message(IoObject *self, IoObject *, IoObject *) {
    BlockData *b = BLOCK(self);
    return b->body ? b->body : nil(vmOf(self));
}

IoObject *block_setMessage(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *msg = argMessage(vm, m, locals, 0);
    writeBarrier(self);
    BLOCK(self)->body = msg;
    BLOCK(self)->needsCall = mentions(vm, msg);
    return self;
}

IoObject *block_scope(IoObject *self, IoObject *, IoObject *) {
    BlockData *b = BLOCK(self);
    return b->scope ? b->scope : nil(vmOf(self));
}

IoObject *block_setScope(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *s = argAt(vm, m, locals, 0);
    writeBarrier(self);
    BLOCK(self)->scope = s == vm->ioNil ? nullptr : s;
    return self;
}

// Runs the receiver on target: a method's self becomes target, a block keeps
// its scope.
IoObject *performOn(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *target = argAt(vm, m, locals, 0);
    IoObject *ctx = argCount(m) > 1 ? argAt(vm, m, locals, 1) : locals;
    if (ctx == vm->ioNil) ctx = locals;
    IoObject *msg = argCount(m) > 2 ? argMessage(vm, m, locals, 2) : m;
    IoObject *slotContext = argCount(m) > 3 ? argAt(vm, m, locals, 3) : target;
    return activate(vm, self, target, ctx, msg, slotContext);
}

// ---- CFunction ----

IoObject *cfunction_name(IoObject *self, IoObject *, IoObject *) {
    CFuncData *d = CFUNC(self);
    std::string s = d->typeName ? std::string(sv(d->typeName)) : "Object";
    s += "_";
    s += d->uniqueName ? std::string(sv(d->uniqueName)) : "<unnamed>";
    s += "()";
    return newSeq(vmOf(self), s, true);
}

IoObject *cfunction_uniqueName(IoObject *self, IoObject *, IoObject *) {
    IoObject *n = CFUNC(self)->uniqueName;
    return n ? n : nil(vmOf(self));
}

IoObject *cfunction_typeName(IoObject *self, IoObject *, IoObject *) {
    IoObject *n = CFUNC(self)->typeName;
    return n ? n : nil(vmOf(self));
}

IoObject *cfunction_equals(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *other = argAt(vm, m, locals, 0);
    return boolean(vm, tagOf(other) == vm->tags.cfunction && CFUNC(other)->f == CFUNC(self)->f);
}

IoObject *cfunction_id(IoObject *self, IoObject *, IoObject *) {
    return num(vmOf(self), double(reinterpret_cast<uintptr_t>(CFUNC(self)->f)));
}

IoObject *cfunction_printProfile(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *n = CFUNC(self)->uniqueName;
    printText(vm, seconds(CFUNC(self)->profilerTime) + "CFunction " + std::string(n ? sv(n) : "<unnamed>") + "()\n");
    return nil(vm);
}

IoObject *cfunction_profilerTime(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), CFUNC(self)->profilerTime); }

// ---- Profiler ----

// The profiled time of a Block or CFunction, or null for other objects.
double *profilerTimeOf(Vm *vm, IoObject *o) {
    // The walk over live objects may meet one whose data is not attached yet, hence the test for
    // null. The result points into the record, which lets reset write through it.
    if (tagOf(o) == vm->tags.block && BLOCK(o)) return &BLOCK(o)->profilerTime;
    if (tagOf(o) == vm->tags.cfunction && CFUNC(o)) return &CFUNC(o)->profilerTime;
    return nullptr;
}

// Activations timed before this add nothing when they end.
IoObject *profiler_reset(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    vm->profileRun++;
    forEachLiveObject(vm, [&](IoObject *o) {
        if (double *t = profilerTimeOf(vm, o)) {
            *t = 0;
            D(o)->markerCount &= ~kTimed;
        }
    });
    return self;
}

// profile(expr): start, the expression, stop, show; nil. The argument is
// evaluated here, without an activation of its own, so only the expression
// runs while profiling is on. A run that raises leaves no profile.
IoObject *profiler_profile(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    RetainScope rs(vm);
    size_t frames = vm->frames.size();
    send(vm, self, symbol(vm, "start"));
    try {
        argAt(vm, m, locals, 0);
    } catch (IoRaise &e) {
        IoObject *raised = retain(vm, e.exception);
        vm->frames.resize(frames);
        vm->stopStatus = STOP_NORMAL;
        send(vm, self, symbol(vm, "stop"));
        send(vm, self, symbol(vm, "reset"));
        vm->inFlight = raised;
        throw;
    }
    vm->stopStatus = STOP_NORMAL;  // a return or break inside ends only the expression
    send(vm, self, symbol(vm, "stop"));
    send(vm, self, symbol(vm, "show"));
    return nil(vm);
}

IoObject *profiler_timedObjects(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return liveObjectsWhere(vm, [&](IoObject *o) {
        double *t = profilerTimeOf(vm, o);
        return t && *t > 0;
    });
}

// Times an activation of o into its profilerTime, in processor seconds. o is
// marked meanwhile, and an activation of o inside this one, as a recursive
// call, runs untimed: its time is already in this one's, so a recursion
// counts each second once. Nothing is added when profiling of o's kind is off
// by the end (the switching off itself is not timed), or when a Profiler
// reset came meanwhile.
class ProfileTimer {
    Vm *vm;
    IoObject *o;
    double &time;
    const bool &on;
    uint32_t run;
    double start;

    static double now() {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

public:
    ProfileTimer(Vm *v, IoObject *obj, double &t, const bool &switchedOn)
        : vm(v), o(obj), time(t), on(switchedOn), run(v->profileRun), start(now()) {
        D(o)->markerCount |= kTimed;
    }
    ~ProfileTimer() {
        if (vm->profileRun != run) return;
        D(o)->markerCount &= ~kTimed;
        if (on) time += now() - start;
    }
};

}  // namespace

IoObject *activateTimed(Vm *vm, IoObject *o, IoObject *target, IoObject *locals, IoObject *m, IoObject *context) {
    RetainScope rs(vm);
    retain(vm, o);  // a native may drop the last slot holding it
    bool block = tagOf(o) == vm->tags.block;
    ProfileTimer t(vm, o, block ? BLOCK(o)->profilerTime : CFUNC(o)->profilerTime,
                   block ? vm->profileBlocks : vm->profileNatives);
    return activate(vm, o, target, locals, m, context);
}

// A null scope makes a method, any other a block. The derived fields are filled in before the data
// is attached. The activatable flag is not set here, in contrast to newCFunction.
IoObject *newBlock(Vm *vm, IoObject *body, std::vector<IoObject *> argNames, IoObject *scope) {
    IoObject *b = allocObject(vm, vm->tags.block);
    setProtos(b, {vm->blockProto});
    BlockData *d = new BlockData{body, {}, scope, false};
    setArgNames(vm, d, std::move(argNames));
    d->needsCall = mentions(vm, body);
    setDataPtr(b, d);
    return b;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::block>;
template <Fn F>
constexpr Fn C = typed<F, &TagSet::cfunction>;

void initBlock(Vm *vm) {
    vm->tags.block = newTag(vm, "Block", blockClone, blockFree, blockMark);
    IoObject *bp = newProto(vm, vm->tags.block, new BlockData{nullptr, {}, nullptr, false});
    vm->blockProto = bp;
    IoObject *cp = cfunctionProto(vm);
    addMethods(bp, {
        {"argumentNames", T<block_argumentNames>},
        {"asSimpleString", T<block_asSimpleString>},
        {"call", T<block_call>, Intrinsic::BlockCall},
        {"code", T<block_code>},
        {"message", T<block_message>},
        {"performOn", T<performOn>},
        {"printProfile", T<block_printProfile>},
        {"profilerTime", T<block_profilerTime>},
        {"scope", T<block_scope>},
        {"setArgumentNames", T<block_setArgumentNames>},
        {"setMessage", T<block_setMessage>},
        {"setProfilerOn", setProfilerOn<&Vm::profileBlocks>},
        {"setScope", T<block_setScope>},
    });
    addMethods(cp, {
        {"==", C<cfunction_equals>},
        {"asSimpleString", C<cfunction_name>},
        {"asString", C<cfunction_name>},
        {"id", C<cfunction_id>},
        {"name", C<cfunction_name>},
        {"performOn", C<performOn>},
        {"printProfile", C<cfunction_printProfile>},
        {"profilerTime", C<cfunction_profilerTime>},
        {"setProfilerOn", setProfilerOn<&Vm::profileNatives>},
        {"typeName", C<cfunction_typeName>},
        {"uniqueName", C<cfunction_uniqueName>},
    });
    slotSet(vm->core, symbol(vm, "Block"), bp);
    slotSet(vm->core, symbol(vm, "CFunction"), cp);
    IoObject *prof = newObject(vm, vm->objectProto);
    slotSet(prof, vm->sym.type, symbol(vm, "Profiler"));
    addMethods(prof, {
        {"profile", profiler_profile},
        {"reset", profiler_reset},
        {"timedObjects", profiler_timedObjects},
    });
    slotSet(vm->core, symbol(vm, "Profiler"), prof);
}

}  // namespace iovm
