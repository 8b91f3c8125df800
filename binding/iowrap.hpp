// iowrap: the generic binding between native C++ and the Io VM.
//
//  - object accessors, type predicates, IOSYMBOL, IOASSERT
//  - value conversion: IoObjectTo<T>, IoObjectFrom<T>
//  - argument parsing and the function adapter: ParseArguments, Tupleconv,
//    IoFunctionWrap<F>
//  - the native root registry (pinned native storage, counted per address)
//  - IoDStruct<T>: a native record (copied) or class (by reference) as a VM
//    prototype, from one declaration beside the type:
//
//      template <> struct iowrap::Binding<Hoge>
//          : Record<"Hoge", Field<"i", &Hoge::i>, Field<"s", &Hoge::s>> {};
//      template <> struct iowrap::Binding<Fuga>
//          : Class<"Fuga", Method<"show", &Fuga::show>> {};
#ifndef IOWRAP_HPP
#define IOWRAP_HPP

#include "iotype.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <concepts>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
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
inline std::uint32_t IoObject_isDirty(IoObject *self) { return IoObject_deref(self)->isDirty(); }
inline void IoObject_isDirty_(IoObject *self, std::uint32_t v) { IoObject_deref(self)->isDirty(v); }

inline bool ISNUMBER(IoObject *self) { return std::strcmp(IoObject_name(self), "Number") == 0; }
inline bool ISSEQ(IoObject *self) { return std::strcmp(IoObject_name(self), "Sequence") == 0; }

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
// Value conversion. Convert<T> holds the rule for T; bound records add theirs
// below with IoDStruct.

template <class T>
struct Convert;

template <class T>
concept ConvertibleTo = requires(IoObject *o) {
    { Convert<T>::to(o) } -> std::same_as<T>;
};

template <class T>
concept ConvertibleFrom = requires(IoState *s, const T &v) {
    { Convert<T>::from(s, v) } -> std::same_as<IoObject *>;
};

template <class T>
T IoObjectTo(IoObject *o) {
    static_assert(ConvertibleTo<T>, "no conversion from a VM object to this type");
    return Convert<T>::to(o);
}

template <class T>
IoObject *IoObjectFrom(IoState *state, const T &v) {
    static_assert(ConvertibleFrom<T>, "no conversion from this type to a VM object");
    return Convert<T>::from(state, v);
}

namespace detail {

inline IoObject *newNumber(IoState *state, double d) { return IoNumber_newWithDouble_(state, d); }

inline IoObject *newSequence(IoState *state, const void *bytes, std::size_t size, CENCODING encoding) {
    static const unsigned char none = 0;
    IoObject *seq = IoSeq_newWithData_length_(state, size ? static_cast<const unsigned char *>(bytes) : &none, size);
    auto *array = static_cast<UArray *>(IoObject_dataPointer(seq));
    UArray_setItemType_(array, iotype::CTYPE_uint8_t);
    UArray_setEncoding_(array, encoding);
    return seq;
}

// The number value of a Number or a Sequence; anything else raises.
inline double numberOf(IoObject *o) {
    if (ISNUMBER(o))
        return IoNumber_asDouble(o);
    if (ISSEQ(o))
        return IoSeq_asDouble(o);
    raiseUnsupportedType(o);
}

// Integer part of d when it fits I, else `outside` (NaN included).
template <class I>
I truncatedOr(double d, I outside) {
    const double t = std::trunc(d);
    const double lowest = static_cast<double>(std::numeric_limits<I>::min()); // -2^(bits-1), exact
    if (!(t >= lowest && t < -lowest))
        return outside;
    return static_cast<I>(t);
}

} // namespace detail

template <>
struct Convert<double> {
    static double to(IoObject *o) { return detail::numberOf(o); }
    static IoObject *from(IoState *s, double v) { return detail::newNumber(s, v); }
};

// Out-of-range values and NaN give INT32_MIN, for Numbers and text alike.
template <>
struct Convert<std::int32_t> {
    static std::int32_t to(IoObject *o) {
        return detail::truncatedOr<std::int32_t>(detail::numberOf(o), std::numeric_limits<std::int32_t>::min());
    }
    static IoObject *from(IoState *s, std::int32_t v) { return detail::newNumber(s, static_cast<double>(v)); }
};

// 0 up to 2^32 converts to itself and larger values saturate; a negative
// Number gives the bits of its int32_t value (-1 is 4294967295), while text
// below 1, and NaN, give 0.
template <>
struct Convert<std::uint32_t> {
    static std::uint32_t to(IoObject *o) {
        const bool number = ISNUMBER(o);
        const double d = detail::numberOf(o);
        if (number && d < 0)
            return static_cast<std::uint32_t>(Convert<std::int32_t>::to(o));
        if (!(d >= 1.0))
            return 0;
        if (d >= 4294967296.0)
            return std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(d);
    }
    static IoObject *from(IoState *s, std::uint32_t v) { return detail::newNumber(s, static_cast<double>(v)); }
};

// Io Numbers are doubles: values beyond 2^53 lose their low bits on the way
// in. 2^63 and above (INT64_MAX as a double) saturate; NaN and values below
// -2^63 give INT64_MIN.
template <>
struct Convert<std::int64_t> {
    static std::int64_t to(IoObject *o) {
        const double d = detail::numberOf(o);
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::max();
        return detail::truncatedOr<std::int64_t>(d, std::numeric_limits<std::int64_t>::min());
    }
    static IoObject *from(IoState *s, std::int64_t v) { return detail::newNumber(s, static_cast<double>(v)); }
};

// true and false are the VM's own objects; nil reads as false and a Number as
// its value being nonzero.
template <>
struct Convert<bool> {
    static bool to(IoObject *o) {
        IoState *s = IoObject_state(o);
        if (o == s->ioTrue)
            return true;
        if (o == s->ioFalse || o == s->ioNil)
            return false;
        if (ISNUMBER(o))
            return IoNumber_asDouble(o) != 0.0;
        raiseUnsupportedType(o);
    }
    static IoObject *from(IoState *s, bool v) { return v ? s->ioTrue : s->ioFalse; }
};

// Text: a Sequence only. The bytes before the first NUL are copied.
template <>
struct Convert<std::string> {
    static std::string to(IoObject *o) {
        if (!ISSEQ(o))
            raiseUnsupportedType(o);
        const char *c = IoSeq_asCString(o);
        return c ? std::string(c) : std::string();
    }
    static IoObject *from(IoState *s, const std::string &v) {
        return detail::newSequence(s, v.data(), v.size(), iotype::CENCODING_UTF8);
    }
};

template <>
struct Convert<RawBytes> {
    static IoObject *from(IoState *s, const RawBytes &v) {
        return detail::newSequence(s, v.data(), v.size(), iotype::CENCODING_NUMBER);
    }
};

// ---------------------------------------------------------------------------
// Argument parsing and the function adapter

namespace detail {

template <class Tuple>
struct ParseTuple;

template <class... Ts>
struct ParseTuple<std::tuple<Ts...>> {
    // Braced initialisation runs the elements strictly left to right: argument
    // i is evaluated and converted before argument i+1 is asked for.
    template <std::size_t... Is>
    static std::tuple<Ts...> each([[maybe_unused]] IoObject *locals, [[maybe_unused]] IoObject *m,
                                  std::index_sequence<Is...>) {
        return std::tuple<Ts...>{IoObjectTo<Ts>(IoMessage_locals_valueArgAt_(m, locals, static_cast<int>(Is)))...};
    }
    static std::tuple<Ts...> parse(IoObject *self, IoObject *locals, IoObject *m) {
        const int count = IoMessage_argCount(m);
        IOASSERT(self, m, count == static_cast<int>(sizeof...(Ts)), "args error");
        return each(locals, m, std::index_sequence_for<Ts...>{});
    }
};

template <class A>
using Param = std::remove_cvref_t<A>;

template <class A>
constexpr bool passable = !(std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>);

template <class F>
struct FunctionTraits;

template <class R, class... A>
struct FunctionTraits<R (*)(A...)> {
    using Result = R;
    using Args = std::tuple<Param<A>...>;
    static constexpr bool ok = (passable<A> && ...);
};
template <class R, class... A>
struct FunctionTraits<R (*)(A...) noexcept> : FunctionTraits<R (*)(A...)> {};

template <class M>
struct MemberTraits;

template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<Param<A>...>;
    static constexpr std::size_t arity = sizeof...(A);
    static constexpr bool ok = (passable<A> && ...);
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const noexcept> : MemberTraits<R (C::*)(A...)> {};

template <class C, class V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Type = V;
};

// Calls `call` with the parsed arguments and answers the converted result,
// or `self` when there is none.
template <class R, class Args, class Call>
IoObject *invoke(IoObject *self, IoObject *locals, IoObject *m, Call &&call) {
    auto args = ParseTuple<Args>::parse(self, locals, m);
    if constexpr (std::is_void_v<R>) {
        std::apply(call, std::move(args));
        return self;
    } else {
        using Out = std::remove_cvref_t<R>;
        static_assert(ConvertibleFrom<Out>, "no conversion for the result type");
        const Out result = std::apply(call, std::move(args));
        return IoObjectFrom<Out>(IoObject_state(self), result);
    }
}

} // namespace detail

// The converted arguments of `m`, after checking their count. If the VM's
// raise for a wrong count returns, parsing goes on and asks exactly
// sizeof...(Ts) arguments.
template <class... Ts>
std::tuple<Ts...> ParseArguments(IoObject *self, IoObject *locals, IoObject *m) {
    return detail::ParseTuple<std::tuple<Ts...>>::parse(self, locals, m);
}

// Copies each element of `args` into the matching parameter variable.
template <class... Ts>
void Tupleconv(const std::tuple<Ts...> &args, Ts &...params) {
    std::tie(params...) = args;
}

// A VM method function for the native function F. Native exceptions of the
// std::exception family become VM errors; anything else (the VM's own raise,
// the host's Exit, AssertionFailure) passes through untouched.
template <auto F>
IoObject *IoFunctionWrap(IoObject *self, IoObject *locals, IoObject *m) {
    using Traits = detail::FunctionTraits<decltype(F)>;
    static_assert(Traits::ok, "parameters must be taken by value or by const reference");
    VmScope inVm;
    std::string description;
    try {
        return detail::invoke<typename Traits::Result, typename Traits::Args>(self, locals, m, F);
    } catch (const std::exception &e) {
        description = e.what();
    }
    raiseCaught(self, m, description);
}

// ---------------------------------------------------------------------------
// Native root registry: pins counted per address. Storage whose last pin is
// removed is released with the release function given at its first pin. It
// also records, per VM state, the prototype each bound type registered there.
// One registry per thread, like the VM states it serves. It outlives the
// thread's own objects while it holds anything: a state freed during static
// destruction still releases its storage through it.

class NativeRoots {
public:
    using Release = void (*)(void *);

    NativeRoots() = default;
    NativeRoots(const NativeRoots &) = delete;
    NativeRoots &operator=(const NativeRoots &) = delete;

    void addRoot(void *p, Release release) {
        ++entries_.try_emplace(p, Entry{0, release}).first->second.pins;
    }

    // One more pin on storage that is already pinned.
    void addRoot(void *p) {
        auto it = entries_.find(p);
        if (it == entries_.end())
            throw AssertionFailure("addRoot: storage is not pinned");
        ++it->second.pins;
    }

    // Removes one pin; answers false when `p` holds none.
    bool removeRoot(void *p) {
        auto it = entries_.find(p);
        if (it == entries_.end())
            return false;
        if (--it->second.pins == 0) {
            const Release release = it->second.release;
            entries_.erase(it);
            release(p);
            endIfUnused();
        }
        return true;
    }

    std::size_t pins(const void *p) const {
        auto it = entries_.find(const_cast<void *>(p));
        return it == entries_.end() ? 0 : it->second.pins;
    }
    std::size_t size() const { return entries_.size(); }
    std::size_t totalPins() const {
        std::size_t n = 0;
        for (const auto &e : entries_)
            n += e.second.pins;
        return n;
    }

    // The prototype that the bound type `type` registered in `state`, or null.
    IoObject *registered(const void *type, IoState *state) const {
        auto it = protos_.find({type, state});
        return it == protos_.end() ? nullptr : it->second;
    }
    void registerProto(const void *type, IoState *state, IoObject *proto) { protos_[{type, state}] = proto; }
    // Forgets the registration when `proto` is the one registered (it is
    // being freed with its state).
    void forget(const void *type, IoState *state, IoObject *proto) {
        auto it = protos_.find({type, state});
        if (it != protos_.end() && it->second == proto) {
            protos_.erase(it);
            endIfUnused();
        }
    }

private:
    friend struct ThreadEnd;
    friend NativeRoots &nativeRoots();
    struct Entry {
        std::size_t pins;
        Release release;
    };
    struct KeyHash {
        std::size_t operator()(const std::pair<const void *, IoState *> &k) const noexcept {
            return std::hash<const void *>()(k.first) * 31 + std::hash<const void *>()(k.second);
        }
    };

    // After its thread's objects are gone, the last release deletes the registry.
    void endIfUnused();

    std::unordered_map<void *, Entry> entries_;
    std::unordered_map<std::pair<const void *, IoState *>, IoObject *, KeyHash> protos_;
    bool threadEnded_ = false;
};

namespace detail {
// Plain pointers: never destroyed, so usable during static destruction.
inline thread_local NativeRoots *threadRoots = nullptr;
inline thread_local bool threadEnded = false;
} // namespace detail

// Marks the end of the thread's objects; the registry goes when it is unused.
struct ThreadEnd {
    ~ThreadEnd() {
        detail::threadEnded = true;
        if (NativeRoots *r = detail::threadRoots) {
            r->threadEnded_ = true;
            r->endIfUnused();
        }
    }
};

inline void NativeRoots::endIfUnused() {
    if (threadEnded_ && entries_.empty() && protos_.empty()) {
        if (detail::threadRoots == this)
            detail::threadRoots = nullptr;
        delete this;
    }
}

inline NativeRoots &nativeRoots() {
    if (!detail::threadRoots) {
        if (!detail::threadEnded) {
            static thread_local ThreadEnd end;
            (void)end;
        }
        detail::threadRoots = new NativeRoots;
        detail::threadRoots->threadEnded_ = detail::threadEnded;
    }
    return *detail::threadRoots;
}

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

// ---------------------------------------------------------------------------
// Bound member lists

template <std::size_t N>
struct FixedString {
    char chars[N]{};
    constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, chars); }
    static constexpr std::size_t size() { return N - 1; }
    constexpr std::string_view view() const { return {chars, N - 1}; }
    constexpr const char *c_str() const { return chars; }
};

// A bound record field: its name and member pointer.
template <FixedString Name, auto Member>
struct Field {
    static constexpr auto name = Name;
    static constexpr auto member = Member;
    using Type = typename detail::MemberTraits<std::remove_cv_t<decltype(Member)>>::Type;
};

// A bound class method: its name and member function pointer.
template <FixedString Name, auto Member>
struct Method {
    static constexpr auto name = Name;
    static constexpr auto member = Member;
};

template <FixedString Name, class... Fields>
struct Record {
    static constexpr bool isClass = false;
    static constexpr auto name = Name;
    using Members = std::tuple<Fields...>;
};

template <FixedString Name, class... Methods>
struct Class {
    static constexpr bool isClass = true;
    static constexpr auto name = Name;
    using Members = std::tuple<Methods...>;
};

// Specialise beside each bound type, deriving from Record<...> or Class<...>.
template <class T>
struct Binding;

template <class T>
concept BoundRecord = requires { Binding<T>::isClass; } && !Binding<T>::isClass;
template <class T>
concept BoundClass = requires { Binding<T>::isClass; } && Binding<T>::isClass;

// "set" + the name with its first character upper-cased. An empty name is a
// range error; at compile time (setterNameOf) it fails the build.
constexpr std::string makeSetterMethodName(std::string_view s) {
    if (s.empty())
        throw std::out_of_range("makeSetterMethodName: empty field name");
    std::string out = "set";
    const char c = s.front();
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    out.append(s.substr(1));
    return out;
}

template <FixedString Name>
inline constexpr auto setterNameOf = [] {
    std::array<char, Name.size() + 4> out{};
    const std::string s = makeSetterMethodName(Name.view());
    std::copy(s.begin(), s.end(), out.begin());
    return out;
}();

// Field types a record may bind: the name `show` prints and how it prints
// the value. Getters and setters use IoObjectFrom/IoObjectTo of the type.
template <class V>
struct FieldKind;

template <>
struct FieldKind<std::int32_t> {
    static constexpr const char *name = "int";
    static void print(std::int32_t v) { std::printf("%" PRId32, v); }
};
template <>
struct FieldKind<std::string> {
    static constexpr const char *name = "string";
    static void print(const std::string &v) { std::fwrite(v.data(), 1, v.size(), stdout); }
};
template <>
struct FieldKind<bool> {
    static constexpr const char *name = "bool";
    static void print(bool v) { std::fputs(v ? "true" : "false", stdout); }
};
template <>
struct FieldKind<double> {
    static constexpr const char *name = "double";
    static void print(double v) { std::printf("%g", v); }
};
template <>
struct FieldKind<std::int64_t> {
    static constexpr const char *name = "int64_t";
    static void print(std::int64_t v) { std::printf("%" PRId64, v); }
};

template <class V>
concept FieldType = requires(const V &v) {
    { FieldKind<V>::name } -> std::convertible_to<const char *>;
    FieldKind<V>::print(v);
} && ConvertibleTo<V> && ConvertibleFrom<V>;

// ---------------------------------------------------------------------------
// IoDStruct<T>: a native record or class as a VM prototype.
//
// Storage: every VM object of T points at native storage holding exactly one
// pin on it while the object lives; the tag's free callback removes that pin.
// A record object owns its own storage (value semantics); class objects share
// the instance of the object they were cloned from (reference semantics).

template <class T>
struct IoDStruct {
    using B = Binding<T>;
    static_assert(BoundRecord<T> || BoundClass<T>, "declare Binding<T> beside the type");
    static constexpr bool isClass = B::isClass;
    static constexpr const char *name = B::name.c_str();

    // Registration: a per-thread flag keyed per VM state, kept in the
    // thread's registry under this type's key.
    static inline const char typeKey = 0;

    static IoObject *registeredProto(IoState *state) { return nativeRoots().registered(&typeKey, state); }
    static bool isRegisteredProto(IoState *state) { return registeredProto(state) != nullptr; }

    static IoTag *tag(IoState *state) {
        IoTag *t = IoTag_newWithName_(name);
        t->state = state;
        t->cloneFunc = &rawClone;
        t->freeFunc = &free;
        t->markFunc = &mark;
        t->compareFunc = &compare;
        return t;
    }

    static IoObject *proto(void *statePointer) {
        auto *state = static_cast<IoState *>(statePointer);
        IoObject *self = IoObject_new(state);
        IoObject_setDataPointer_(self, nullptr);
        IoObject_tag_(self, tag(state));
        T *storage = new T();
        nativeRoots().addRoot(storage, &detail::release<T, T>);
        IoObject_setDataPointer_(self, storage);
        IoState_registerProtoWithFunc_(state, self, &proto);
        if constexpr (isClass) {
            addMethods(state, self, static_cast<typename B::Members *>(nullptr));
        } else {
            IoObject_addMethod_(self, IOSYMBOL(state, "show"), &show);
            addFields(state, self, static_cast<typename B::Members *>(nullptr));
        }
        return self;
    }

    static void registerProto(IoState *state) {
        if (isRegisteredProto(state))
            return;
        IoObject *lobby = IoState_lobby(state);
        IoObject *p = proto(state);
        IoObject_setSlot_to_(lobby, IOSYMBOL(state, B::name.view()), p);
        nativeRoots().registerProto(&typeKey, state, p);
    }

    static IoObject *new_(IoState *state) {
        registerProto(state);
        return IOCLONE(IoState_protoWithInitFunction_(state, &proto));
    }

    // A clone holding a copy of `t`, in its own storage with its one pin.
    static IoObject *newWithData(IoState *state, const T &t)
        requires(!isClass)
    {
        IoObject *child = new_(state);
        *data(child) = t;
        return child;
    }

    // A clone referring to `t`, which must come from `new U`. The registry
    // releases `t` when the last object referring to it is freed; a caller
    // that keeps using `t` holds a pin of its own (nativeRoots().addRoot).
    template <class U>
        requires(isClass && std::derived_from<U, T>)
    static IoObject *newWithData(IoState *state, U *t) {
        if (t == nullptr)
            throw AssertionFailure(std::string(name) + "::newWithData given a null instance");
        IoObject *child = new_(state);
        T *shared = data(child);
        T *own = t;
        nativeRoots().addRoot(own, &detail::release<T, U>);
        IoObject_setDataPointer_(child, own);
        nativeRoots().removeRoot(shared); // the pin rawClone took on the prototype's instance
        return child;
    }

    static T *data(IoObject *self) { return static_cast<T *>(IoObject_dataPointer(self)); }

    static bool is_(IoObject *self) { return IoObject_hasCloneFunc_(self, &rawClone) != 0; }

    static void *rawClone(void *selfPointer) {
        auto *self = static_cast<IoObject *>(selfPointer);
        std::fputs("rawClone\n", stdout);
        IoObject *child = IoObject_rawClonePrimitive(self);
        IoObject_setDataPointer_(child, nullptr);
        IoObject_tag_(child, IoObject_tag(self));
        if constexpr (isClass) {
            nativeRoots().addRoot(data(self));
            IoObject_setDataPointer_(child, data(self));
        } else {
            T *storage = new T(*data(self));
            nativeRoots().addRoot(storage, &detail::release<T, T>);
            IoObject_setDataPointer_(child, storage);
        }
        return child;
    }

    static void free(void *selfPointer) {
        auto *self = static_cast<IoObject *>(selfPointer);
        void *p = IoObject_dataPointer(self);
        IoObject_setDataPointer_(self, nullptr);
        // The prototype is freed with its state: a later state at the same
        // address registers anew.
        nativeRoots().forget(&typeKey, IoObject_state(self), self);
        if (p)
            nativeRoots().removeRoot(p);
    }

    static void mark(void *) {}

    // Objects are equal when they point at the same storage: a record object
    // only equals itself, class objects sharing an instance are equal.
    static int compare(void *a, void *b) {
        auto *x = static_cast<IoObject *>(a);
        auto *y = static_cast<IoObject *>(b);
        const void *p = is_(x) ? IoObject_dataPointer(x) : a;
        const void *q = is_(y) ? IoObject_dataPointer(y) : b;
        return std::less<const void *>()(p, q) ? -1 : (p == q ? 0 : 1);
    }

    // Dump of a record: a header line and one line per bound field.
    static IoObject *show(IoObject *self, IoObject *, IoObject *m)
        requires(!isClass)
    {
        VmScope inVm;
        requireReceiver(self, m);
        const T *record = data(self);
        std::printf(" %s[ptr:0x%08" PRIxPTR "]\n", name, reinterpret_cast<std::uintptr_t>(record));
        showFields(record, static_cast<typename B::Members *>(nullptr));
        return self;
    }

    template <class F>
    static IoObject *getterFunc(IoObject *self, IoObject *, IoObject *m) {
        VmScope inVm;
        requireReceiver(self, m);
        return IoObjectFrom<typename F::Type>(IoObject_state(self), data(self)->*F::member);
    }

    template <class F>
    static IoObject *setterFunc(IoObject *self, IoObject *locals, IoObject *m) {
        VmScope inVm;
        requireReceiver(self, m);
        T *record = data(self);
        auto value = IoObjectTo<typename F::Type>(IoMessage_locals_valueArgAt_(m, locals, 0));
        record->*F::member = std::move(value);
        return self;
    }

    // Calls the bound method through virtual dispatch. A method without
    // parameters ignores the message's arguments; one with parameters has
    // them counted, evaluated and converted like IoFunctionWrap.
    template <class M>
    static IoObject *methodCallerFunc(IoObject *self, IoObject *locals, IoObject *m) {
        using Traits = detail::MemberTraits<std::remove_cv_t<decltype(M::member)>>;
        static_assert(Traits::ok, "parameters must be taken by value or by const reference");
        VmScope inVm;
        requireReceiver(self, m);
        std::string description;
        try {
            T *object = data(self);
            auto call = [object](auto &&...args) -> decltype(auto) {
                return (object->*M::member)(std::forward<decltype(args)>(args)...);
            };
            if constexpr (Traits::arity == 0 && std::is_void_v<typename Traits::Result>) {
                call();
                return self;
            } else if constexpr (Traits::arity == 0) {
                using Out = std::remove_cvref_t<typename Traits::Result>;
                const Out result = call();
                return IoObjectFrom<Out>(IoObject_state(self), result);
            } else {
                return detail::invoke<typename Traits::Result, typename Traits::Args>(self, locals, m, call);
            }
        } catch (const std::exception &e) {
            description = e.what();
        }
        raiseCaught(self, m, description);
    }

private:
    // The bound functions live in the prototype's slots; a script can still
    // send them to an object that only inherits them. Refuse such receivers.
    static void requireReceiver(IoObject *self, IoObject *m) {
        if (is_(self))
            return;
        raise(IoObject_state(self), m, std::string("Receiver is '") + IoObject_name(self) + "'. expected '" + name + "'.",
              "receiver check");
    }

    template <class... Fs>
    static void addFields(IoState *state, IoObject *self, std::tuple<Fs...> *) {
        static_assert((std::is_same_v<typename detail::MemberTraits<std::remove_cv_t<decltype(Fs::member)>>::Class, T> && ...),
                      "a bound field must be a member of the bound type");
        static_assert((FieldType<typename Fs::Type> && ...), "a bound field has a type without a FieldKind");
        (addField<Fs>(state, self), ...);
    }

    template <class F>
    static void addField(IoState *state, IoObject *self) {
        constexpr auto &setter = setterNameOf<F::name>;
        IoObject_addMethod_(self, IOSYMBOL(state, F::name.view()), &getterFunc<F>);
        IoObject_addMethod_(self, IOSYMBOL(state, std::string_view(setter.data(), F::name.size() + 3)),
                            &setterFunc<F>);
    }

    template <class... Ms>
    static void addMethods(IoState *state, IoObject *self, std::tuple<Ms...> *) {
        (IoObject_addMethod_(self, IoState_symbolWithCString_(state, Ms::name.c_str()), &methodCallerFunc<Ms>),
         ...);
    }

    template <class... Fs>
    static void showFields(const T *record, std::tuple<Fs...> *) {
        (showField<Fs>(record), ...);
    }

    template <class F>
    static void showField(const T *record) {
        std::printf("  %s %s \t= ", FieldKind<typename F::Type>::name, F::name.c_str());
        FieldKind<typename F::Type>::print(record->*F::member);
        std::fputc('\n', stdout);
    }
};

// Record conversions: a clone holding a copy, and a copy out of a clone.
template <BoundRecord T>
struct Convert<T> {
    static T to(IoObject *o) {
        std::printf("name: %s\n", IoObject_name(o));
        if (IoDStruct<T>::is_(o)) {
            std::fputs("pass\n", stdout);
            return *IoDStruct<T>::data(o);
        }
        std::fputs("error\n", stdout);
        raise(IoObject_state(o), nullptr,
              std::string("IoObjectTo() got '") + IoObject_name(o) + "'. expected '" + IoDStruct<T>::name + "'.",
              "record mismatch");
    }
    static IoObject *from(IoState *s, const T &v) { return IoDStruct<T>::newWithData(s, v); }
};

} // namespace iowrap

#endif
