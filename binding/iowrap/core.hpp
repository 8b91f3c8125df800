// iowrap core: object accessors, type predicates, IOSYMBOL, IOASSERT, the
// errors the binding raises or throws, and the native root registry.
#ifndef IOWRAP_CORE_HPP
#define IOWRAP_CORE_HPP

#if __cplusplus < 202002L
#error "iowrap needs C++20: compile with -std=c++20 or later"
#endif

#include "iotype.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace iowrap {

using iotype::AssertionFailure;

// Text kinds of the conversions. Both are std::string: a conversion to text
// always makes a new native copy, never a view into VM storage.
using ReadOnlyText = std::string;
using ImmutableText = std::string;
// Raw bytes: a length and the bytes.
using RawBytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Object accessors

inline IoObjectData *IoObject_deref(IoObject *self) { return self->object; }
inline IoTag *IoObject_tag(IoObject *self) { return IoObject_deref(self)->tag; }
inline void IoObject_tag_(IoObject *self, IoTag *t) { IoObject_deref(self)->tag = t; }
inline IoState *IoObject_state(IoObject *self) { return static_cast<IoState *>(IoObject_tag(self)->state); }
inline void *IoObject_dataPointer(IoObject *self) { return IoObject_deref(self)->data.pointers.ptr; }
inline void IoObject_setDataPointer_(IoObject *self, void *p) { IoObject_deref(self)->data.pointers.ptr = p; }
// A Number's value, read where IoNumber_asDouble reads it.
inline double IoObject_dataDouble(IoObject *self) { return IoObject_deref(self)->data.d; }
inline std::uint32_t IoObject_isDirty(IoObject *self) { return IoObject_deref(self)->isDirty(); }
inline void IoObject_isDirty_(IoObject *self, std::uint32_t v) { IoObject_deref(self)->isDirty(v); }

// Whether the object's type name, as IoObject_name answers it, is `name`.
// Read from the tag and compared inline: conversions ask this of every
// argument.
template <std::size_t N>
bool hasTypeName(IoObject *self, const char (&name)[N]) {
    const IoTag *t = IoObject_tag(self);
    const char *own = t && t->name ? t->name : "Object";
    for (std::size_t i = 0; i < N; ++i)
        if (own[i] != name[i])
            return false;
    return true;
}

// The symbol of `s`, all of its bytes (NULs included), no terminator needed.
inline IoSymbol *IOSYMBOL(IoState *self, std::string_view s) {
    return IoState_symbolWithCString_length_(self, s.empty() ? "" : s.data(), s.size());
}

namespace detail {
// The text of the VM error about to be raised. A raise may leave every frame
// between it and the script's `try` without running their destructors, so
// the text waits here and the raise comes from a frame owning nothing.
struct Pending {
    IoState *state = nullptr;
    IoObject *message = nullptr;
    std::string text;
    IoObject *proto = nullptr; // the exception proto to raise, or a plain error
};
inline thread_local Pending pending;

[[gnu::noinline]] inline void pend(IoState *state, IoObject *m, std::string_view text) {
    Pending &p = pending;
    p.state = state;
    p.message = m;
    p.text.assign(text);
    p.proto = nullptr;
}
} // namespace detail

// Raises a VM error when `b` is false and returns either way. `text` is a
// callable giving the message; it runs once, and only when `b` is false.
template <class Text>
void ioAssert(IoObject *self, IoObject *m, bool b, Text &&text) {
    if (b)
        return;
    detail::pend(IoObject_state(self), m, std::forward<Text>(text)());
    IoState_error_(detail::pending.state, m, "Io Assertion '%s'", detail::pending.text.c_str());
}

} // namespace iowrap

#define IOASSERT(self, m, b, str) ::iowrap::ioAssert((self), (m), (b), [&]() -> std::string { return std::string(str); })

namespace iowrap {

// An Io error seen from C++: what() is the error's text, trace() the report
// Io prints for it.
class ScriptError : public std::runtime_error {
public:
    explicit ScriptError(const std::string &text, std::string trace = {})
        : std::runtime_error(text), trace_(trace.empty() ? text : std::move(trace)) {}
    const std::string &trace() const noexcept { return trace_; }

private:
    std::string trace_;
};

namespace detail {
// Who converts: host code outside any script (failures throw ScriptError),
// a native of the VM running through VmScope (failures raise at once), or an
// adapter of the binding converting a value (failures unwind to the adapter,
// which raises once its frames are gone). An adapter marks only its
// conversions, never a stretch that runs Io code: an Io exception may leave
// such frames without running their destructors.
enum class Side { host, vm, adapter };
inline thread_local Side side = Side::host;

template <Side S>
class SideScope {
public:
    SideScope() : saved_(side) { side = S; }
    ~SideScope() { side = saved_; }
    SideScope(const SideScope &) = delete;
    SideScope &operator=(const SideScope &) = delete;

private:
    Side saved_;
};

// A failure on its way to the adapter that raises it; its text is pending.
struct Refusal {};

using AdapterScope = SideScope<Side::adapter>;
} // namespace detail

// Host code outside any script (the default): a failing conversion has no
// script to raise into and throws ScriptError.
using HostScope = detail::SideScope<detail::Side::host>;
// A native of your own that the VM calls, converting with IoObjectTo and the
// like: failures raise into the running script.
using VmScope = detail::SideScope<detail::Side::vm>;

// After a VM raise that must not return: the VM's raise unwinds past us, so
// reaching this is a broken contract.
[[noreturn]] inline void raiseReturned(const char *what) {
    throw AssertionFailure(std::string("IoState_error_ returned after: ") + what);
}

namespace detail {
// Raises the pending error: `proto raise(text)` for an exception of a
// registered kind, else a VM error. Called where no frame up to the VM owns
// anything.
[[noreturn, gnu::noinline, gnu::cold]] inline void raisePending() {
    if (IoObject *proto = pending.proto) {
        IoState *state = pending.state;
        IoObject *raise = IoMessage_newWithName_(state, IOSYMBOL(state, "raise"));
        IoMessage_addCachedArg_(raise, IoSeq_newWithData_length_(state, reinterpret_cast<const unsigned char *>(
                                                                            pending.text.data()),
                                                                 pending.text.size()));
        IoMessage_locals_performOn_(raise, proto, proto);
        raiseReturned("raise of a registered exception");
    }
    IoState_error_(pending.state, pending.message, "%s", pending.text.c_str());
    raiseReturned("a pending error");
}
} // namespace detail

// Fails with `text` answering `m`: throws it as ScriptError on the host side,
// hands it to the running adapter, or raises it. Never returns.
[[noreturn, gnu::noinline]] inline void raise(IoState *state, IoObject *m, std::string_view text, const char *what) {
    switch (detail::side) {
    case detail::Side::host:
        throw ScriptError(std::string(text));
    case detail::Side::adapter:
        detail::pend(state, m, text);
        throw detail::Refusal{};
    case detail::Side::vm:
        break;
    }
    detail::pend(state, m, text);
    IoState_error_(state, m, "%s", detail::pending.text.c_str());
    raiseReturned(what);
}

// A failure of an adapter's own (a count, a receiver, no overload), handed
// to the adapter that raises it.
[[noreturn, gnu::noinline]] inline void refuse(IoState *state, IoObject *m, std::string_view text) {
    detail::pend(state, m, text);
    throw detail::Refusal{};
}

[[noreturn]] inline void raiseUnsupportedType(IoObject *o) {
    raise(IoObject_state(o), nullptr, std::string("Unsupported type '") + IoObject_name(o) + "'", "Unsupported type");
}

// ---------------------------------------------------------------------------
namespace detail {

// A lock held for a few instructions: a plain flag, as no holder waits long.
class SpinLock {
public:
    void lock() noexcept {
        while (flag_.exchange(true, std::memory_order_acquire))
            while (flag_.load(std::memory_order_relaxed))
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#else
                ;
#endif
    }
    void unlock() noexcept { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

} // namespace detail

// ---------------------------------------------------------------------------
// Native root registry: pins counted per address. Storage whose last pin is
// removed is released with the release function given at its first pin.
// One registry serves every state and thread: storage is known by its
// address alone, it may outlive its state (a std::shared_ptr held by C++),
// and its last pin may go on any thread, so every change takes a short lock.

class NativeRoots {
public:
    using Release = void (*)(void *);

    NativeRoots() = default;
    NativeRoots(const NativeRoots &) = delete;
    NativeRoots &operator=(const NativeRoots &) = delete;

    // The release of storage that objects refer to while C++ owns it.
    static void notOwned(void *) {}

    // Storage pinned only by objects that do not own it (notOwned) becomes
    // owned by a pin with another release: C++ handed it over.
    void addRoot(void *p, Release release) {
        std::lock_guard<detail::SpinLock> hold(lock_);
        auto [it, fresh] = entries_.try_emplace(p, Entry{0, release, p});
        if (!fresh && it->second.release == &notOwned)
            it->second = Entry{it->second.pins, release, p};
        ++it->second.pins;
    }

    // Storage owned through `owner`, a holder other than `p` (such as a
    // shared_ptr): the release function gets the owner. Storage pinned
    // already takes one more pin, and `owner` is released at once.
    void addRoot(void *p, Release release, void *owner) {
        bool added;
        {
            std::lock_guard<detail::SpinLock> hold(lock_);
            auto [it, fresh] = entries_.try_emplace(p, Entry{0, release, owner});
            added = fresh;
            ++it->second.pins;
        }
        if (!added)
            release(owner);
    }

    // One more pin on storage that is already pinned.
    void addRoot(void *p) {
        std::lock_guard<detail::SpinLock> hold(lock_);
        auto it = entries_.find(p);
        if (it == entries_.end())
            throw AssertionFailure("addRoot: storage is not pinned");
        ++it->second.pins;
    }

    // Removes one pin; answers false when `p` holds none.
    bool removeRoot(void *p) {
        Release release = nullptr;
        void *owner = nullptr;
        {
            std::lock_guard<detail::SpinLock> hold(lock_);
            auto it = entries_.find(p);
            if (it == entries_.end())
                return false;
            if (--it->second.pins == 0) {
                release = it->second.release;
                owner = it->second.owner;
                entries_.erase(it);
            }
        }
        if (release)
            release(owner); // unlocked: a destructor may pin or unpin in turn
        return true;
    }

    // Takes `p` out of the registry without releasing it, when it holds one
    // pin and was pinned with `release`; answers whether it did.
    bool take(void *p, Release release) {
        std::lock_guard<detail::SpinLock> hold(lock_);
        auto it = entries_.find(p);
        if (it == entries_.end() || it->second.pins != 1 || it->second.release != release || it->second.owner != p)
            return false;
        entries_.erase(it);
        return true;
    }

    std::size_t pins(const void *p) const {
        std::lock_guard<detail::SpinLock> hold(lock_);
        auto it = entries_.find(const_cast<void *>(p));
        return it == entries_.end() ? 0 : it->second.pins;
    }
    std::size_t size() const {
        std::lock_guard<detail::SpinLock> hold(lock_);
        return entries_.size();
    }
    std::size_t totalPins() const {
        std::lock_guard<detail::SpinLock> hold(lock_);
        std::size_t n = 0;
        for (const auto &e : entries_)
            n += e.second.pins;
        return n;
    }

    // The prototype that the bound type `type` registered in `state`, or
    // null; kept in the state's own data (below).
    IoObject *registered(const void *type, IoState *state) const;
    void registerProto(const void *type, IoState *state, IoObject *proto);

private:
    struct Entry {
        std::size_t pins;
        Release release;
        void *owner;
    };

    mutable detail::SpinLock lock_;
    std::unordered_map<void *, Entry> entries_;
};

// Never destroyed: states freed during static destruction still release
// their storage through it.
inline NativeRoots &nativeRoots() {
    static NativeRoots &roots = *new NativeRoots;
    return roots;
}

// ---------------------------------------------------------------------------
// Per VM state: the tags of its core kinds, learnt from objects the binding
// makes there itself, the trace switch of its bound types and the prototype
// each bound type registered there. Kept by the
// state (a registered object whose freeing, with the state, forgets them)
// and found through a table any thread may read; each thread caches the
// state it saw last, so the checks every conversion makes compare pointers.

namespace detail {

enum CoreKind { kNumber, kSequence, kSymbol, kList, kMap, kCoreKinds };

// A C++ exception type registered as an Io exception proto (see
// registerException).
struct ExceptionKind {
    IoObject *proto;
    bool (*is)(const std::exception &);
    void (*throwAs)(const std::string &what); // throws
};

struct StateData {
    std::vector<ExceptionKind> exceptions; // the last registered first
    IoState *state = nullptr;
    const IoTag *core[kCoreKinds] = {};
    bool trace = true;
    IoObject *holder = nullptr;
    IoObject *printMessage = nullptr; // `print`, for dumps through the print callback
    IoObject *sizeMessage = nullptr;  // `sizeInBytes`, where the VM lacks IoSeq_asCStringLength
    std::unordered_map<const void *, IoObject *> protos; // each bound type's prototype here
};

// Bumped whenever a state's data goes: every thread's cache then misses.
inline std::atomic<std::uint64_t> stateGeneration{1};

struct StateCache {
    std::uint64_t generation = 0;
    const void *state = nullptr;
    StateData *data = nullptr;
    const IoTag *core[kCoreKinds] = {};
};
inline thread_local StateCache stateCache;

struct StateTable {
    std::mutex mutex;
    std::unordered_map<const void *, StateData *> states;
};
// Never destroyed: states may be freed during static destruction.
inline StateTable &stateTable() {
    static auto *table = new StateTable;
    return *table;
}

inline IoObject *stateDataKey(void *) { return nullptr; }

inline void freeStateData(void *o) {
    auto *holder = static_cast<IoObject *>(o);
    auto *d = static_cast<StateData *>(IoObject_dataPointer(holder));
    if (!d)
        return;
    IoObject_setDataPointer_(holder, nullptr);
    {
        StateTable &t = stateTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        t.states.erase(d->state);
        stateGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    delete d;
}

[[gnu::noinline]] inline StateData &makeStateData(IoState *state) {
    auto *d = new StateData;
    d->state = state;
    IoObject *holder = IoObject_new(state);
    IoTag *t = IoTag_newWithName_("iowrap");
    t->state = state;
    t->freeFunc = &freeStateData;
    IoObject_tag_(holder, t);
    IoObject_setDataPointer_(holder, d);
    IoState_registerProtoWithFunc_(state, holder, &stateDataKey); // the state keeps it
    d->holder = holder;
    static const unsigned char none = 0;
    d->core[kNumber] = IoObject_tag(IoNumber_newWithDouble_(state, 0));
    d->core[kSequence] = IoObject_tag(IoSeq_newWithData_length_(state, &none, 0));
    d->core[kSymbol] = IoObject_tag(IoState_symbolWithCString_length_(state, "", 0));
    d->core[kList] = IoObject_tag(IoList_new(state));
    d->core[kMap] = IoObject_tag(IoMap_new(state));
    StateTable &table = stateTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.states[state] = d;
    return *d;
}

// The state's data, made at its first use.
[[gnu::noinline]] inline StateData &findStateData(const void *state) {
    StateTable &table = stateTable();
    const std::uint64_t generation = stateGeneration.load(std::memory_order_acquire);
    StateData *d = nullptr;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.states.find(state);
        if (it != table.states.end())
            d = it->second;
    }
    if (!d)
        d = &makeStateData(static_cast<IoState *>(const_cast<void *>(state)));
    StateCache &c = stateCache;
    c.generation = generation;
    c.state = state;
    c.data = d;
    std::copy(std::begin(d->core), std::end(d->core), c.core);
    return *d;
}

inline StateData &stateData(const void *state) {
    const StateCache &c = stateCache;
    if (c.state == state && c.generation == stateGeneration.load(std::memory_order_relaxed)) [[likely]]
        return *c.data;
    return findStateData(state);
}

[[gnu::noinline]] inline bool isCoreSlow(const IoTag *t, CoreKind k) {
    if (!t || !t->state)
        return false;
    const StateData &d = findStateData(t->state);
    return t == d.core[k] || (k == kSequence && t == d.core[kSymbol]);
}

// Whether `self` is of the core kind k of its own state: the kind's tag in
// the state seen last answers with one compare; any other tag of that state
// is of no other kind.
inline bool isCore(IoObject *self, CoreKind k) {
    const IoTag *t = IoObject_tag(self);
    const StateCache &c = stateCache;
    const bool current = c.generation == stateGeneration.load(std::memory_order_relaxed);
    if (t == c.core[k] && current) [[likely]]
        return true;
    if (t && c.state == t->state && current)
        return k == kSequence && t == c.core[kSymbol];
    return isCoreSlow(t, k);
}

} // namespace detail

inline IoObject *NativeRoots::registered(const void *type, IoState *state) const {
    const auto &protos = detail::stateData(state).protos;
    auto it = protos.find(type);
    return it == protos.end() ? nullptr : it->second;
}
inline void NativeRoots::registerProto(const void *type, IoState *state, IoObject *proto) {
    detail::stateData(state).protos[type] = proto;
}

inline bool ISNUMBER(IoObject *self) { return detail::isCore(self, detail::kNumber); }
inline bool ISSEQ(IoObject *self) { return detail::isCore(self, detail::kSequence); }
inline bool ISLIST(IoObject *self) { return detail::isCore(self, detail::kList); }
inline bool ISMAP(IoObject *self) { return detail::isCore(self, detail::kMap); }

// Whether bound types of `state` trace their work on standard output: every
// clone prints "rawClone" and every record coming back to C++ prints
// "name: <type>" and "pass" or "error". On unless turned off.
inline void traceBoundTypes(IoState *state, bool on) { detail::stateData(state).trace = on; }
inline bool tracesBoundTypes(IoState *state) { return detail::stateData(state).trace; }

namespace detail {
// Deletes storage made as `new U`, reached through its base T.
template <class T, class U>
void release(void *p) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete static_cast<U *>(static_cast<T *>(p));
#pragma GCC diagnostic pop
}
} // namespace detail

} // namespace iowrap

#endif
