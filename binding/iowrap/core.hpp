// iowrap core: object accessors, type predicates, IOSYMBOL, IOASSERT, the
// errors the binding raises or throws, and the native root registry.
#ifndef IOWRAP_CORE_HPP
#define IOWRAP_CORE_HPP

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

// Raises a VM error when `b` is false and returns either way. `text` is a
// callable giving the message; it runs once, and only when `b` is false.
template <class Text>
void ioAssert(IoObject *self, IoObject *m, bool b, Text &&text) {
    if (b)
        return;
    const std::string message(std::forward<Text>(text)());
    IoState_error_(IoObject_state(self), m, "Io Assertion '%s'", message.c_str());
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
// True while host code converts values outside any running script.
inline thread_local bool hostSide = false;

template <bool Host>
class SideScope {
public:
    SideScope() : saved_(hostSide) { hostSide = Host; }
    ~SideScope() { hostSide = saved_; }
    SideScope(const SideScope &) = delete;
    SideScope &operator=(const SideScope &) = delete;

private:
    bool saved_;
};
} // namespace detail

// Host code outside any running script: a failing conversion has no script
// to raise into and throws ScriptError instead.
using HostScope = detail::SideScope<true>;
// The VM calling into the binding: failures raise into the running script.
using VmScope = detail::SideScope<false>;

// After a VM raise that must not return: the VM's raise unwinds past us, so
// reaching this is a broken contract.
[[noreturn]] inline void raiseReturned(const char *what) {
    throw AssertionFailure(std::string("IoState_error_ returned after: ") + what);
}

// Raises `text` as a VM error answering `m`, or throws it as ScriptError on
// the host side. Never returns.
[[noreturn]] inline void raise(IoState *state, IoObject *m, const std::string &text, const char *what) {
    if (detail::hostSide)
        throw ScriptError(text);
    IoState_error_(state, m, "%s", text.c_str());
    raiseReturned(what);
}

[[noreturn]] inline void raiseUnsupportedType(IoObject *o) {
    raise(IoObject_state(o), nullptr, std::string("Unsupported type '") + IoObject_name(o) + "'", "Unsupported type");
}

// Raises the VM error for a native exception caught by an adapter.
[[noreturn]] inline void raiseCaught(IoObject *self, IoObject *m, const std::string &description) {
    raise(IoObject_state(self), m, "Caught C++-Exception '" + description + "'", "Caught C++-Exception");
}

// ---------------------------------------------------------------------------
// Per-state records: what the binding keeps for one VM state (the prototype
// each bound type registered there, and the like). A record is the data of
// an object of that state, registered with the state so that the state
// keeps it; its free callback, which runs when the state is freed on
// whichever thread, lets it go, so a later state at the same address starts
// afresh. The states' records are found in one table (the VM is never asked
// for a key it may not have), and each thread keeps the last one it used.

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

class StateRecord;
struct StateRecordCache {
    IoState *state = nullptr;
    StateRecord *record = nullptr;
    std::uint64_t generation = 0;
};

class StateRecord {
public:
    // The record of `state`, made at first use.
    static StateRecord &of(IoState *state) {
        StateRecordCache &cache = cache_;
        if (cache.state == state && cache.generation == generation_.load(std::memory_order_acquire))
            return *cache.record;
        Table &table = tableOf();
        StateRecord *record = nullptr;
        {
            std::lock_guard<SpinLock> hold(table.lock);
            auto it = table.records.find(state);
            if (it != table.records.end())
                record = it->second;
        }
        if (!record)
            record = make(state);
        cache = {state, record, generation_.load(std::memory_order_acquire)};
        return *record;
    }

    IoObject *registered(const void *type) const {
        auto it = protos_.find(type);
        return it == protos_.end() ? nullptr : it->second;
    }
    void registerProto(const void *type, IoObject *proto) { protos_[type] = proto; }

private:
    struct Table {
        SpinLock lock;
        std::unordered_map<IoState *, StateRecord *> records;
    };
    // Never destroyed: states freed during static destruction still find it.
    static Table &tableOf() {
        static Table &table = *new Table;
        return table;
    }
    // Bumped whenever a record goes: a thread's cached record is trusted
    // only within the generation it was found in.
    static inline std::atomic<std::uint64_t> generation_{1};
    static inline thread_local StateRecordCache cache_;

    explicit StateRecord(IoState *state) : state_(state) {}

    [[gnu::noinline]] static StateRecord *make(IoState *state) {
        auto *record = new StateRecord(state);
        IoObject *holder = IoObject_new(state);
        IoTag *t = IoTag_newWithName_("iowrap");
        t->state = state;
        t->freeFunc = &free;
        IoObject_tag_(holder, t);
        IoObject_setDataPointer_(holder, record);
        IoState_registerProtoWithFunc_(state, holder, &key); // the state keeps it
        Table &table = tableOf();
        std::lock_guard<SpinLock> hold(table.lock);
        table.records[state] = record;
        return record;
    }

    static IoObject *key(void *) { return nullptr; }
    static void free(void *o) {
        auto *holder = static_cast<IoObject *>(o);
        auto *record = static_cast<StateRecord *>(IoObject_dataPointer(holder));
        IoObject_setDataPointer_(holder, nullptr);
        if (!record)
            return;
        {
            Table &table = tableOf();
            std::lock_guard<SpinLock> hold(table.lock);
            auto it = table.records.find(record->state_);
            if (it != table.records.end() && it->second == record)
                table.records.erase(it);
        }
        generation_.fetch_add(1, std::memory_order_acq_rel);
        delete record;
    }

    IoState *state_;
    std::unordered_map<const void *, IoObject *> protos_;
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

    void addRoot(void *p, Release release) {
        std::lock_guard<detail::SpinLock> hold(lock_);
        ++entries_.try_emplace(p, Entry{0, release, p}).first->second.pins;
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
    // null; kept in the state's own record.
    IoObject *registered(const void *type, IoState *state) const {
        return detail::StateRecord::of(state).registered(type);
    }
    void registerProto(const void *type, IoState *state, IoObject *proto) {
        detail::StateRecord::of(state).registerProto(type, proto);
    }
    // A registered prototype is freed only with its state, whose record goes
    // with it: nothing to forget.
    void forget(const void *, IoState *, IoObject *) {}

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

namespace detail {

// The tags of Numbers and Sequences seen last, so that the checks every
// conversion makes compare a pointer. A tag is trusted only while the
// generation it was seen in lasts: each state has a marker object whose
// freeing, when the state goes, starts a new generation.
enum KnownTag { kNumberTag, kSequenceTag, kKnownTags };
inline std::atomic<std::uint64_t> tagGeneration{0};
struct KnownTags {
    std::uint64_t generation = 0;
    const IoTag *tags[kKnownTags] = {};
};
inline thread_local KnownTags knownTags;

class TagMarker {
public:
    // Remembers t, the tag of an object of kind k, once its state has a marker.
    [[gnu::noinline]] static void learn(KnownTag k, const IoTag *t) {
        auto *state = static_cast<IoState *>(t->state);
        if (!state)
            return;
        if (!nativeRoots().registered(&key, state)) {
            IoObject *marker = IoObject_new(state);
            IoTag *mt = IoTag_newWithName_("TagMarker");
            mt->state = state;
            mt->freeFunc = &free;
            IoObject_tag_(marker, mt);
            IoState_registerProtoWithFunc_(state, marker, &proto); // the state keeps it
            nativeRoots().registerProto(&key, state, marker);
        }
        KnownTags &known = knownTags;
        const std::uint64_t now = tagGeneration.load(std::memory_order_acquire);
        if (known.generation != now)
            known = KnownTags{now, {}};
        known.tags[k] = t;
    }

private:
    static inline const char key = 0;
    static IoObject *proto(void *) { return nullptr; }
    static void free(void *o) {
        tagGeneration.fetch_add(1, std::memory_order_acq_rel);
        auto *marker = static_cast<IoObject *>(o);
        nativeRoots().forget(&key, IoObject_state(marker), marker);
    }
};

// isKnownType once the known tag did not match: by name, learning the tag.
template <std::size_t N>
[[gnu::noinline]] bool isTypeNamed(IoObject *self, KnownTag k, const char (&name)[N]) {
    if (!hasTypeName(self, name))
        return false;
    if (const IoTag *t = IoObject_tag(self))
        TagMarker::learn(k, t);
    return true;
}

// Whether self's type is `name`, the kind k: by the known tag, else by name.
template <std::size_t N>
inline bool isKnownType(IoObject *self, KnownTag k, const char (&name)[N]) {
    const IoTag *t = IoObject_tag(self);
    const KnownTags &known = knownTags;
    if (t && t == known.tags[k] && known.generation == tagGeneration.load(std::memory_order_relaxed))
        return true;
    return isTypeNamed(self, k, name);
}

} // namespace detail

inline bool ISNUMBER(IoObject *self) { return detail::isKnownType(self, detail::kNumberTag, "Number"); }
inline bool ISSEQ(IoObject *self) { return detail::isKnownType(self, detail::kSequenceTag, "Sequence"); }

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
