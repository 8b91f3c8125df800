// The VM state: creation, the core objects, running code, and freeing.
#include "native.hpp"

#include <pthread.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace iovm {

// Builds a VM, runs source in it for the host and tears it down. IoState_new only allocates;
// IoState_init must follow, because it makes the tags, symbols, core objects and Io library that
// running code needs. Host calls that run source go through runTopLevel, which opens an Entry,
// turns an uncaught Io exception into a report and nil, and leaves the answer in mainMessage.
// Entry counts nesting in doDepth, so that stack limits are set and retained objects let go only
// at the outermost call. Source text itself goes through runSource, which parses, retains and
// evaluates it.
void initSequenceMethods(Vm *vm);

namespace {

// A locals object holds its scope in its data pointer as well as in its protos (see newLocals).
// Marking it here keeps the scope alive even if code replaces the protos.
void localsMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    if (IoObject *scope = static_cast<IoObject *>(dataPtr(o))) markObject(vmOf(o), scope);
}

// nil, true and false
IoObject *singleton_self(IoObject *self, IoObject *, IoObject *) { return self; }
IoObject *singleton_true(IoObject *self, IoObject *, IoObject *) { return vmOf(self)->ioTrue; }
IoObject *singleton_false(IoObject *self, IoObject *, IoObject *) { return vmOf(self)->ioFalse; }
IoObject *singleton_evalArg0(IoObject *self, IoObject *locals, IoObject *m) { return argAt(vmOf(self), m, locals, 0); }
// The argument runs for its effect and the receiver is the answer, so calls such as ifTrue(...)
// ifFalse(...) can be chained on one value.
IoObject *singleton_evalArg0Self(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(vmOf(self), m, locals, 0);
    return self;
}
// Answering nil is what ends a chain. In `true then(a) else(b)`, then runs a and answers nil, and
// nil's else is singleton_self, so b is not evaluated. In `false then(a) else(b)`, then answers
// false, whose else runs b.
IoObject *singleton_evalArg0Nil(IoObject *self, IoObject *locals, IoObject *m) {
    argAt(vmOf(self), m, locals, 0);
    return vmOf(self)->ioNil;
}
// Installed on nil and false, so the argument alone decides. The answer is true or false, not the
// argument's own value.
IoObject *singleton_or(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    return boolean(vm, truthy(vm, argAt(vm, m, locals, 0)));
}

IoObject *makeSingleton(Vm *vm, const char *type) {
    IoObject *o = newObject(vm, vm->objectProto);
    slotSet(o, vm->sym.type, symbol(vm, type));
    return o;
}

// Tells the receiver by identity; one that is neither nil nor true gives "false".
IoObject *singleton_asString(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return symbol(vm, self == vm->ioNil ? "nil" : self == vm->ioTrue ? "true" : "false");
}

// No copies are made this way, so comparing pointers with ioNil, ioTrue and ioFalse stays enough
// to recognize them.
IoObject *singleton_clone(IoObject *self, IoObject *, IoObject *) { return self; }

void initSingletons(Vm *vm) {
    vm->ioNil = makeSingleton(vm, "nil");
    vm->ioTrue = makeSingleton(vm, "true");
    vm->ioFalse = makeSingleton(vm, "false");
    for (IoObject *o : {vm->ioNil, vm->ioTrue, vm->ioFalse}) {
        addMethods(o, {
            {"asSimpleString", singleton_asString},
            {"asString", singleton_asString},
            {"clone", singleton_clone},
        });
    }
    // `and` and `&&` answer false without looking at their argument, so the right-hand side is not
    // evaluated.
    for (IoObject *o : {vm->ioNil, vm->ioFalse}) {
        addMethods(o, {
            {"&&", singleton_false},
            {"and", singleton_false},
            {"ifFalse", singleton_evalArg0Self},
            {"ifTrue", singleton_self},
            {"isTrue", singleton_false},
            {"not", singleton_true},
            {"or", singleton_or},
            {"then", singleton_self},
            {"||", singleton_or},
        });
    }
    // then/else answer nil once their branch ran: chains are for effect
    addMethods(vm->ioTrue, {
        {"else", singleton_self},
        {"elseif", singleton_self},
        {"ifFalse", singleton_self},
        {"ifTrue", singleton_evalArg0Self},
        {"not", singleton_false},
        {"then", singleton_evalArg0Nil},
    });
    // Values without their own ifTrue and ifFalse find these on Object and so count as true: `3
    // ifTrue(x)` evaluates x. The singletons' own slots are found first.
    addMethods(vm->objectProto, {
        {"ifFalse", singleton_self},
        {"ifTrue", singleton_evalArg0Self},
    });
    addMethod(vm->ioFalse, "else", singleton_evalArg0Nil);
    // slotGet reads Object's own `if`, so initObject has to run before initSingletons. With it,
    // elseif on false behaves as a new if.
    slotSet(vm->ioFalse, symbol(vm, "elseif"), slotGet(vm->objectProto, symbol(vm, "if")));
    addMethods(vm->ioNil, {
        {"else", singleton_self},
        {"elseif", singleton_self},
        {"ifNil", singleton_evalArg0Self},
        {"ifNilEval", singleton_evalArg0},
        {"ifNonNil", singleton_self},
        {"ifNonNilEval", singleton_self},
        {"isNil", singleton_true},
    });
    // Core is reached from the Lobby through Protos, which makes the three names visible to
    // ordinary code.
    slotSet(vm->core, symbol(vm, "nil"), vm->ioNil);
    slotSet(vm->core, symbol(vm, "true"), vm->ioTrue);
    slotSet(vm->core, symbol(vm, "false"), vm->ioFalse);
}

// The lowest usable stack address for this thread, with room to raise.
char *computeStackLimit() {
    pthread_attr_t attr;
    void *base = nullptr;
    size_t size = 0;
    // The address of this local stands for the current depth of the stack, which is taken to grow
    // downward.
    char probe;
    uintptr_t here = reinterpret_cast<uintptr_t>(&probe);
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &base, &size);
        pthread_attr_destroy(&attr);
    }
    uintptr_t low = reinterpret_cast<uintptr_t>(base);
    const uintptr_t margin = 256 * 1024;
    uintptr_t limit;
    // The reported bounds are used only if they are known, span at least 512 KiB and lie below
    // this frame.
    if (!low || size < 2 * margin || low > here) {
        limit = here - 1024 * 1024;  // unknown bounds: 1 MiB below this frame
    } else {
        uintptr_t usable = here - low;
        // Very large stacks are cut to the 1 GiB below this frame.
        if (usable > (uintptr_t(1) << 30)) low = here - (uintptr_t(1) << 30);
        // The reserve above low is 1 MiB or a quarter of the usable space, whichever is less. With
        // 8 MiB usable the quarter is 2 MiB, so 1 MiB is kept; with 2 MiB usable, 512 KiB is kept.
        limit = low + std::min(margin * 4, usable / 4);
    }
    return reinterpret_cast<char *>(limit);
}

// Marks the outermost entry into the VM on this thread.
struct Entry {
    Vm *vm;
    size_t retained, frames;
    char *limit;
    explicit Entry(Vm *v) : vm(v), retained(v->retained.size()), frames(v->frames.size()), limit(v->stackLimit) {
        // Computed once for each thread, at its first Entry.
        thread_local char *threadLimit = computeStackLimit();
        if (vm->doDepth++ == 0) {
            vm->realStackLimit = threadLimit;
            // While a budget is active the limit is the highest address, so every stack address
            // lies below it; realStackLimit keeps the true bound.
            vm->stackLimit = vm->budget.active ? reinterpret_cast<char *>(UINTPTR_MAX) : threadLimit;
        }
    }
    // Runs on a normal return and while an exception unwinds, so the depth, frames and limit are
    // put back either way.
    ~Entry() {
        // Leaving the outermost call also lets go of what the host made
        // before it: by now the host has stored what it keeps.
        if (--vm->doDepth == 0) vm->retained.clear();
        else dropRetained(vm, retained);
        vm->frames.resize(frames);
        vm->stackLimit = limit;
    }
};

// A stop (kStopSignal) ends with the outermost run from outside the VM.
void endStop(Vm *vm) {
    // In a nested run doDepth is above 1 and the signal stays set, so that the runs around it stop
    // as well. Values below kStopSignal are left alone.
    if (vm->doDepth == 1 && __atomic_load_n(&vm->receivedSignal, __ATOMIC_RELAXED) >= kStopSignal)
        __atomic_store_n(&vm->receivedSignal, 0, __ATOMIC_RELAXED);
}

// Runs code from outside the VM; an uncaught exception is reported and
// answers nil.
template <typename F>
IoObject *runTopLevel(Vm *vm, F &&body) {
    Entry entry(vm);
    vm->uncaught = nullptr;
    auto uncaught = [&](IoRaise &e) {
        endStop(vm);
        vm->stopStatus = STOP_NORMAL;
        vm->frames.resize(entry.frames);
        // Retained before the callback or the report runs, since both may run code that allocates
        // and so collects.
        retain(vm, e.exception);
        vm->uncaught = e.exception;
        if (vm->exceptionCallback) vm->exceptionCallback(vm, e.exception);
        else printText(vm, errorReport(vm, e.exception));
        vm->inFlight = nullptr;
        vm->mainMessage = vm->ioNil;
        return vm->ioNil;
    };
    try {
        IoObject *r = body();
        endStop(vm);
        // A break or return left over at the top level must not carry into the next run.
        vm->stopStatus = STOP_NORMAL;
        vm->mainMessage = r;  // keeps the answer alive for the caller
        return r;
    } catch (std::bad_alloc &) {
        // outside every native: reported as the Io exception a native gives
        try {
            // This throws an IoRaise. Handlers of the same try do not catch what a sibling handler
            // throws, hence the inner try.
            outOfMemory(vm, vm->currentMessage);
        } catch (IoRaise &e) {
            return uncaught(e);
        }
    } catch (IoRaise &e) {
        return uncaught(e);
    }
}

// False when the file cannot be opened or read (a directory opens but
// fails at the first read).
bool readFile(const std::string &path, std::string &out) {
    // The contents are appended to out, which may hold part of the file when this answers false.
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    // fread gives 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    bool ok = !std::ferror(fp);
    std::fclose(fp);
    return ok;
}

}  // namespace

void initIoLibrary(Vm *vm) {
    for (size_t i = 0; i < kIoLibraryCount; i++) doString(vm, kIoLibrary[i].code, kIoLibrary[i].name, vm->lobby);
    // Scripts start on a clean heap, whatever the library left behind; what
    // the library keeps is not traced again.
    promoteSurvivors(vm);
}

namespace {

// Source run in context; at the top level a stop status ends only its
// statement.
IoObject *runSource(Vm *vm, std::string_view source, std::string_view label, IoObject *context, bool topLevel) {
    IoObject *m = parse(vm, source, label);
    // Without a message there is nothing to run, and the answer is nil.
    if (!m) return vm->ioNil;
    // The messages must survive collections while they run, and the result must survive them after
    // its evaluation ends.
    retain(vm, m);
    IoObject *r = topLevel ? evalStatements(vm, m, context) : evalChain(vm, m, context, context);
    retain(vm, r);
    return r;
}

}  // namespace

// Evaluates the source as one chain, so a stop status ends the rest of it and is left for the
// caller to handle.
IoObject *doString(Vm *vm, std::string_view source, std::string_view label, IoObject *context) {
    return runSource(vm, source, label, context, false);
}

IoObject *doFile(Vm *vm, const std::string &path, IoObject *context, IoObject *m, bool topLevel) {
    std::string src;
    if (!readFile(path, src)) raise(vm, m, "unable to read file '%s'", path.c_str());
    // The mark goes first, or a "#!" behind it would not be at the start for the next test.
    if (src.rfind("\xEF\xBB\xBF", 0) == 0) src.erase(0, 3);  // a UTF-8 byte-order mark
    // Turns the line into a comment instead of removing it, so line numbers in messages still
    // match the file.
    if (src.rfind("#!", 0) == 0) src.insert(0, "//");
    return runSource(vm, src, path, context, topLevel);
}

IoObject *runProgram(Vm *vm, std::string_view source, std::string_view label) {
    return runTopLevel(vm, [&] { return runSource(vm, source, label, vm->lobby, true); });
}

IoObject *object_doFile(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *path = argSeq(vm, m, locals, 0);
    // run on the activation's self: locals have no doFile of their own
    if (hasFlag(self, IOOBJECT_ISLOCALS))
        if (IoObject *s = slotGet(self, vm->sym.self)) self = s;
    return doFile(vm, std::string(sv(path)), self, m, false);
}

void printText(Vm *vm, std::string_view text) {
    if (vm->printCallback) {
        // The array is freed when the guard leaves scope, even if the callback throws, so a
        // callback must copy text it wants to keep.
        UArray *u = newUArray(text);
        struct Free {
            UArray *u;
            ~Free() { uaFree(u); }
        } guard{u};
        vm->printCallback(vm->callbackContext, u);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace iovm

using namespace iovm;

extern "C" {

IoState *IoState_new(void) {
    Vm *vm = new Vm();
    const char *stress = std::getenv("IO_GC_STRESS");
    // Unset, empty or starting with '0' means off: "1" turns it on, "0" and "01" do not.
    vm->stress = stress && *stress && *stress != '0';
    if (vm->stress) vm->collectThreshold = 1;  // a collection at every allocation
    vm->stackLimit = nullptr;
    return vm;
}

void IoState_init(IoState *state) {
    Vm *vm = VM(state);
    Entry entry(vm);
    vm->tags.object = newTag(vm, "Object", nullptr, nullptr, nullptr);
    vm->tags.locals = newTag(vm, "Locals", nullptr, nullptr, localsMark);
    vm->tags.cfunction = newTag(vm, "CFunction", nullptr, nullptr, nullptr);
    // Allocated directly because newObject needs a proto, and this is the first object that can
    // serve as one.
    vm->objectProto = allocObject(vm, vm->tags.object);
    vm->tags.object->cloneFunc = [](void *p) -> void * { return IoObject_rawClonePrimitive(static_cast<IoObject *>(p)); };
    // Symbols are Sequences, so this comes before the first symbol. The Sequence methods are added
    // later, as their names are symbols themselves.
    initSequence(vm);

    auto S = [&](const char *s) { return symbol(vm, s); };
    vm->sym.each([&](IoObject *&sym, const char *text) { sym = S(text); });
    vm->selfSymbol = vm->sym.self;
    vm->typeSymbol = vm->sym.type;
    vm->callSymbol = vm->sym.call;
    vm->forwardSymbol = vm->sym.forward;
    vm->semicolonSymbol = vm->sym.semicolon;
    vm->setSlotSymbol = vm->sym.setSlot;
    vm->setSlotWithTypeSymbol = vm->sym.setSlotWithType;
    vm->updateSlotSymbol = vm->sym.updateSlot;

    // Lobby -> Protos -> Core -> Object -> Lobby
    vm->lobby = allocObject(vm, vm->tags.object);
    vm->protos = allocObject(vm, vm->tags.object);
    vm->core = allocObject(vm, vm->tags.object);
    vm->addons = allocObject(vm, vm->tags.object);
    // The protos form a ring, so walks over them must mark what they visit, as lookupPath does. It
    // also lets objects that reach Object find names set in the Lobby.
    setProtos(vm->objectProto, {vm->lobby});
    setProtos(vm->lobby, {vm->protos});
    setProtos(vm->protos, {vm->core});
    setProtos(vm->core, {vm->objectProto});
    setProtos(vm->addons, {vm->objectProto});
    slotSet(vm->objectProto, vm->sym.type, S("Object"));
    slotSet(vm->lobby, vm->sym.type, S("Object"));
    slotSet(vm->protos, S("Core"), vm->core);
    slotSet(vm->protos, S("Addons"), vm->addons);
    slotSet(vm->core, S("Object"), vm->objectProto);
    slotSet(vm->lobby, S("Lobby"), vm->lobby);
    slotSet(vm->lobby, S("Protos"), vm->protos);

    initNumber(vm);
    initSequenceMethods(vm);
    initObject(vm);
    initSingletons(vm);
    initList(vm);
    initMap(vm);
    initBlock(vm);
    initMessage(vm);
    initCall(vm);
    initException(vm);
    initStopStatus(vm);
    initSystem(vm);
    initCollector(vm);
    initImporter(vm);
    initAddons(vm);
    initSandbox(vm);
    initFile(vm);
    initDate(vm);
    initCoroutine(vm);
    initOperatorTable(vm);
    // Being equal to objectProto tells localsNative that the library has not made Locals yet, so
    // this has to be set before initIoLibrary.
    vm->localsProto = vm->objectProto;
    vm->asStringMessage = newMessage(vm, vm->sym.asString, nullptr, 0);
    vm->initMessage = newMessage(vm, vm->sym.init, nullptr, 0);
    vm->nilMessage = newMessage(vm, vm->sym.nil, nullptr, 0);
    initIoLibrary(vm);
    // Read after the library has loaded, so the cap does not apply to loading it. Text that does
    // not start with a number gives 0.
    if (const char *cap = std::getenv("IO_MAX_HEAP")) vm->maxHeap = vm->heapLimit = std::strtoull(cap, nullptr, 10);
}

void IoState_free(IoState *state) {
    Vm *vm = VM(state);
    if (!vm) return;
    // The order matters: objects are freed while their tags still exist, and the VM goes last
    // because freeing slot tables returns them to its pool.
    freeCoroutines(vm);
    freeAllObjects(vm);
    for (IoTag *t : vm->ownedTags) {
        std::free(t->name);
        std::free(t);
    }
    delete vm;
}

void IoState_printCallback_(IoState *state, void (*callback)(void *, const UArray *)) { state->printCallback = callback; }

void IoState_exitCallback_(IoState *state, void (*callback)(void *, int)) { state->exitCallback = callback; }

IoObject *IoState_lobby(IoState *state) { return state->lobby; }

// A null source runs as empty text. The answer is held by mainMessage, so a host that needs it
// beyond the next run must keep it by other means.
IoObject *IoState_doCString_(IoState *state, const char *source) {
    Vm *vm = VM(state);
    return runProgram(vm, source ? source : "", "[string]");
}

IoObject *IoState_doFile_(IoState *state, const char *path) {
    Vm *vm = VM(state);
    std::string p = path ? path : "";
    return runTopLevel(vm, [&] {
        // the first file run is the program: the Importer looks beside it too
        IoObject *launched = lookup(vm->systemProto, symbol(vm, "launchScript"));
        if (!launched || launched == vm->ioNil) {
            setLaunchScript(vm, p);
            if (IoObject *importer = lookup(vm->core, symbol(vm, "Importer")))
                sendWith(vm, importer, symbol(vm, "addSearchPath"),
                         {lookup(vm->systemProto, symbol(vm, "launchPath"))});
        }
        // No Io message asked for this file, so a failure to read it is raised without one.
        return doFile(vm, p, vm->lobby, nullptr, true);
    });
}

// Unlike IoState_doCString_, a stop status here ends the remaining code, not just its statement.
IoObject *IoState_on_doCString_withLabel_(IoState *state, IoObject *target, const char *code, const char *label) {
    Vm *vm = VM(state);
    return runTopLevel(vm, [&] { return doString(vm, code ? code : "", label ? label : "[string]", target); });
}

// Raw evaluation: an Io exception passes to the caller, as in a native.
IoObject *IoMessage_locals_performOn_(IoMessage *m, IoObject *locals, IoObject *target) {
    Vm *vm = vmOf(m);
    Entry entry(vm);
    IoObject *r;
    try {
        // The stop status is left as the evaluation set it; runTopLevel would reset it.
        r = evalChain(vm, m, locals, target);
    } catch (IoRaise &) {
        // the outermost entry: no Io try or IoState_do... call outside it
        if (vm->doDepth == 1 && originalRaise()) abortUnhandledRaise();
        throw;
    }
    vm->mainMessage = r;  // keeps the answer alive for the caller
    return r;
}

// Cleared whenever runTopLevel starts, so it is null after such a run without an uncaught
// exception.
IoObject *IoState_lastException(IoState *state) { return VM(state)->uncaught; }

void IoState_endMainCoroutine(IoState *state) {
    Vm *vm = VM(state);
    IoObject *p = mainParent(vm);
    // Without a parent to return to, there is nothing to do.
    if (!p) return;
    runTopLevel(vm, [&] {
        // Taken off the queue before the switch, so the parent is not both running and waiting its
        // turn.
        unqueue(queueOf(vm, vm->coro->main), p);
        switchTo(vm, p);
        return vm->ioNil;
    });
}

}  // extern "C"
