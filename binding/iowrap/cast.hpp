// iowrap conversions: Convert<T> holds the rule for T, both ways;
// IoObjectTo<T> and IoObjectFrom<T> apply it.
#ifndef IOWRAP_CAST_HPP
#define IOWRAP_CAST_HPP

#include "core.hpp"

#include <charconv>
#include <optional>

namespace iowrap {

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

// The rule families. The host rules are those of IoObjectTo/IoObjectFrom,
// IoFunctionWrap and the record fields and method callers of a binding that
// asks for them; the strict rules, those of everything else (def, overload,
// class methods, properties and constructors, containers, results read by
// C++), check every kind and range and name the argument at fault. The
// native rules read arguments as the VM's own natives read theirs: not
// counted, so a missing argument is nil and extra ones are ignored; a
// std::optional one left out is empty, and given, converts as its value
// would; otherwise as the strict rules.
struct HostRules {
    static constexpr bool isRules = true;
};
struct StrictRules {
    static constexpr bool isRules = true;
};
struct NativeRules {
    static constexpr bool isRules = true;
};

template <class T>
struct Strict;

namespace detail {
template <class R>
concept HasAccepts = requires(IoObject *o) {
    { R::accepts(o) } -> std::convertible_to<bool>;
};
// Whether `to` must be preceded by `accepts`: rules whose `to` checks the
// kind itself say so with checksItself; a user's Convert<T> is asked.
template <class R>
constexpr bool asksAccepts = HasAccepts<R> && !requires { requires R::checksItself; };

// `o` by the host rule of T.
template <class T>
T hostTo(IoObject *o) {
    if constexpr (asksAccepts<Convert<T>>)
        if (!Convert<T>::accepts(o))
            raiseUnsupportedType(o);
    return Convert<T>::to(o);
}

// Runs `f` for a native that the VM calls (VmScope), `f` marking its
// conversions: a failure raises once `f`'s frames are gone.
template <class F>
[[gnu::noinline]] auto raisingLast(F &&f) -> decltype(f()) {
    try {
        return f();
    } catch (const Refusal &) {
    }
    raisePending();
}
} // namespace detail

template <class T>
T IoObjectTo(IoObject *o) {
    static_assert(ConvertibleTo<T>, "no conversion from a VM object to this type");
    if (detail::side == detail::Side::vm) [[unlikely]]
        return detail::raisingLast([o] {
            detail::AdapterScope converting;
            return detail::hostTo<T>(o);
        });
    return detail::hostTo<T>(o);
}

template <class T>
IoObject *IoObjectFrom(IoState *state, const T &v) {
    static_assert(ConvertibleFrom<T>, "no conversion from this type to a VM object");
    if constexpr (requires { requires Convert<T>::fromMayFail; })
        if (detail::side == detail::Side::vm) [[unlikely]]
            return detail::raisingLast([&] {
                detail::AdapterScope converting;
                return Convert<T>::from(state, v);
            });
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
        return IoObject_dataDouble(o);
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

template <class I>
std::string integerName() {
    return (std::is_signed_v<I> ? "int" : "uint") + std::to_string(sizeof(I) * 8) + "_t";
}

// v as a Number's value; a value no double holds exactly raises.
template <class I>
double exactDouble(IoState *s, I v) {
    const double d = static_cast<double>(v);
    if constexpr (std::numeric_limits<I>::digits > std::numeric_limits<double>::digits) {
        // 2^63 and 2^64 are exact doubles outside the range of I
        const bool exact = d < 2.0 * static_cast<double>(I(1) << (std::numeric_limits<I>::digits - 1)) &&
                           d >= static_cast<double>(std::numeric_limits<I>::min()) && static_cast<I>(d) == v;
        if (!exact) [[unlikely]]
            raise(s, nullptr, std::to_string(v) + " (" + integerName<I>() + ") is not a Number: a Number holds integers exactly up to 2^53",
                  "inexact integer");
    }
    return d;
}

} // namespace detail

template <>
struct Convert<double> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o) || ISSEQ(o); }
    static double to(IoObject *o) { return detail::numberOf(o); }
    static IoObject *from(IoState *s, double v) { return detail::newNumber(s, v); }
};

// Out-of-range values and NaN give INT32_MIN, for Numbers and text alike.
template <>
struct Convert<std::int32_t> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o) || ISSEQ(o); }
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
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o) || ISSEQ(o); }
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
// in; on the way out such a value raises. 2^63 and above (INT64_MAX as a double) saturate; NaN and values below
// -2^63 give INT64_MIN.
template <>
struct Convert<std::int64_t> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o) || ISSEQ(o); }
    static std::int64_t to(IoObject *o) {
        const double d = detail::numberOf(o);
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::max();
        return detail::truncatedOr<std::int64_t>(d, std::numeric_limits<std::int64_t>::min());
    }
    static constexpr bool fromMayFail = true;
    static IoObject *from(IoState *s, std::int64_t v) { return detail::newNumber(s, detail::exactDouble(s, v)); }
};

// true and false are the VM's own objects; nil reads as false and a Number as
// its value being nonzero.
template <>
struct Convert<bool> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Boolean"; }
    static bool accepts(IoObject *o) {
        IoState *s = IoObject_state(o);
        return o == s->ioTrue || o == s->ioFalse || o == s->ioNil || ISNUMBER(o);
    }
    static bool to(IoObject *o) {
        IoState *s = IoObject_state(o);
        if (o == s->ioTrue)
            return true;
        if (o == s->ioFalse || o == s->ioNil)
            return false;
        if (ISNUMBER(o))
            return IoObject_dataDouble(o) != 0.0;
        raiseUnsupportedType(o);
    }
    static IoObject *from(IoState *s, bool v) { return v ? s->ioTrue : s->ioFalse; }
};

// Text: a Sequence only. The bytes before the first NUL are copied.
template <>
struct Convert<std::string> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Sequence"; }
    static bool accepts(IoObject *o) { return ISSEQ(o); }
    static std::string to(IoObject *o) {
        if (!ISSEQ(o))
            raiseUnsupportedType(o);
        const char *c = IoSeq_asCString(o);
        // Short texts are copied inline, without the library's length and
        // copy calls; one named result, so it is built in the caller's place.
        std::string out(15, '\0');
        std::size_t i = 0;
        for (; c && i < 15 && c[i]; ++i)
            out[i] = c[i];
        if (i == 15 && c[15])
            out.assign(c);
        else
            out.resize(i);
        return out;
    }
    static IoObject *from(IoState *s, const std::string &v) {
        return detail::newSequence(s, v.data(), v.size(), iotype::CENCODING_UTF8);
    }
};



namespace detail {
// The bytes of a Sequence's text, NULs included.
inline std::string_view seqBytes(IoObject *o) {
    const char *c = IoSeq_asCString(o);
    if (!c)
        return {};
    if (IoSeq_asCStringLength)
        return {c, IoSeq_asCStringLength(o)};
    // A VM without the length answers its own bytes as the text.
    StateData &d = stateData(IoObject_state(o));
    if (!d.sizeMessage) {
        d.sizeMessage = IoMessage_newWithName_(d.state, IOSYMBOL(d.state, "sizeInBytes"));
        IoObject_setSlot_to_(d.holder, IOSYMBOL(d.state, "sizeMessage"), d.sizeMessage);
    }
    IoObject *n = IoMessage_locals_performOn_(d.sizeMessage, o, o);
    const std::size_t length = std::strlen(c);
    const double size = ISNUMBER(n) ? IoObject_dataDouble(n) : 0;
    return {c, size > static_cast<double>(length) ? static_cast<std::size_t>(size) : length};
}
} // namespace detail

// Raw bytes: a Sequence of 8-bit items in the number encoding (other vectors
// are Lists); any Sequence's bytes, NULs included, come back.
template <>
struct Convert<RawBytes> {
    static std::string kind() { return "Sequence"; }
    static bool accepts(IoObject *o) { return ISSEQ(o); }
    static RawBytes to(IoObject *o) {
        const std::string_view bytes = detail::seqBytes(o);
        return RawBytes(bytes.begin(), bytes.end());
    }
    static IoObject *from(IoState *s, const RawBytes &v) {
        return detail::newSequence(s, v.data(), v.size(), iotype::CENCODING_NUMBER);
    }
};

// ---------------------------------------------------------------------------
// Conversions beyond the host's: strict, with a range check, and errors that
// name the argument they are about.

namespace detail {

// The argument being converted, for error texts: its position, the
// method's name and the message. Set by the adapters of callables installed
// with def.
struct ArgumentPlace {
    int index = -1;
    const char *method = nullptr;
    IoObject *message = nullptr;
    int item = -1;              // within a container argument
    IoObject *locals = nullptr; // the sender's context
};
inline thread_local ArgumentPlace argumentPlace;

class ArgumentScope {
public:
    ArgumentScope(int index, const char *method, IoObject *m, IoObject *locals = nullptr) : saved_(argumentPlace) {
        argumentPlace = {index, method, m, -1, locals};
    }
    ~ArgumentScope() { argumentPlace = saved_; }
    ArgumentScope(const ArgumentScope &) = delete;
    ArgumentScope &operator=(const ArgumentScope &) = delete;

private:
    ArgumentPlace saved_;
};

// An item of a container being converted.
class ItemScope {
public:
    explicit ItemScope(std::size_t item) : saved_(argumentPlace.item) { argumentPlace.item = static_cast<int>(item); }
    ~ItemScope() { argumentPlace.item = saved_; }
    ItemScope(const ItemScope &) = delete;
    ItemScope &operator=(const ItemScope &) = delete;

private:
    int saved_;
};

// Numbers as Io prints them.
inline std::string numberText(double d) {
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "inf" : "-inf";
    char buf[32];
    const auto r = d == std::trunc(d) && std::fabs(d) < 1e16
                       ? std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed)
                       : std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

inline std::string typeOf(IoObject *o) {
    IoState *s = IoObject_state(o);
    if (o == s->ioNil)
        return "nil";
    if (o == s->ioTrue || o == s->ioFalse)
        return o == s->ioTrue ? "true" : "false";
    return IoObject_name(o);
}

inline std::string argumentText() {
    const ArgumentPlace &p = argumentPlace;
    std::string out;
    if (p.index >= 0)
        out = "argument " + std::to_string(p.index) + " to method '" + (p.method ? p.method : "?") + "'";
    if (p.item >= 0)
        out += (out.empty() ? "item " : ", item ") + std::to_string(p.item);
    return out;
}

// In Io's words: "argument 0 to method 'f' must be a Number, not a 'Sequence'".
[[noreturn]] inline void raiseKind(IoObject *o, const std::string &kind) {
    const std::string place = argumentText();
    const std::string what = place.empty() ? std::string("expected a ") : place + " must be a ";
    raise(IoObject_state(o), argumentPlace.message, what + kind + ", not a '" + typeOf(o) + "'", "conversion");
}

// "argument 0 to method 'f': 300 is out of range for int8_t"
[[noreturn]] inline void raiseValue(IoObject *o, const std::string &problem) {
    const std::string place = argumentText();
    const std::string where = place.empty() ? place : place + ": ";
    raise(IoObject_state(o), argumentPlace.message, where + problem, "conversion");
}

inline bool isNil(IoObject *o) { return o == IoObject_state(o)->ioNil; }

// A Number holding an integer within I's range, else an error naming the
// value and the type.
template <class I>
struct CheckedInteger {
    // Both bounds are powers of two, exact as doubles.
    static constexpr double low = static_cast<double>(std::numeric_limits<I>::min());
    static constexpr double high = 2.0 * static_cast<double>(I(1) << (std::numeric_limits<I>::digits - 1));

    static constexpr bool checksItself = true;
    static constexpr bool fromMayFail = std::numeric_limits<I>::digits > std::numeric_limits<double>::digits;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o); }
    // The value when `o` is a Number holding an integer in range; nothing
    // otherwise (`to` then says why).
    static std::optional<I> tryTo(IoObject *o) {
        if (!ISNUMBER(o))
            return std::nullopt;
        return ofNumber(IoObject_dataDouble(o));
    }
    // The value of a Number holding d, when it converts.
    static std::optional<I> ofNumber(double d) {
        if (!(d >= low && d < high))
            return std::nullopt;
        const I v = static_cast<I>(d);
        if (static_cast<double>(v) != d)
            return std::nullopt;
        return v;
    }
    static I to(IoObject *o) {
        if (auto v = tryTo(o))
            return *v;
        refuse(o);
    }
    // Why `o` does not convert, raised.
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse(IoObject *o) {
        if (!ISNUMBER(o))
            raiseKind(o, "Number");
        const double d = IoObject_dataDouble(o);
        if (d != std::trunc(d))
            raiseValue(o, numberText(d) + " is not an integer (" + integerName<I>() + ")");
        raiseValue(o, numberText(d) + " is out of range for " + integerName<I>());
    }
    static IoObject *from(IoState *s, I v) { return newNumber(s, exactDouble(s, v)); }
};

template <class I>
concept Integer = std::is_integral_v<I> && !std::is_same_v<I, bool>;

template <class E>
concept Enumeration = std::is_enum_v<E>;

// The widths the host's own conversions cover keep their rules there.
template <class I>
concept HostInteger =
    std::is_same_v<I, std::int32_t> || std::is_same_v<I, std::uint32_t> || std::is_same_v<I, std::int64_t>;

} // namespace detail

// Every other integer width is checked.
template <detail::Integer I>
    requires(!detail::HostInteger<I>)
struct Convert<I> : detail::CheckedInteger<I> {};

// The strict rule of T: Convert<T>, except where the host's rule differs
// (every integer width is checked, numbers and text do not mix, text keeps
// its NULs).
template <class T>
struct Strict : Convert<T> {};
template <detail::Integer I>
struct Strict<I> : detail::CheckedInteger<I> {};

namespace detail {
// A Number only: text never reads as a number here, so overloads send text
// to a text alternative and Numbers to a numeric one.
template <class F>
struct NumberOnly {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o); }
    static std::optional<F> tryTo(IoObject *o) {
        if (!ISNUMBER(o))
            return std::nullopt;
        return ofNumber(IoObject_dataDouble(o));
    }
    static std::optional<F> ofNumber(double d) { return static_cast<F>(d); }
    static F to(IoObject *o) {
        if (!ISNUMBER(o))
            raiseKind(o, kind());
        return static_cast<F>(IoObject_dataDouble(o));
    }
};
} // namespace detail

// Text: every byte of the Sequence, NULs included.
template <>
struct Strict<std::string> : Convert<std::string> {
    static std::string to(IoObject *o) {
        if (!ISSEQ(o))
            detail::raiseKind(o, kind());
        return std::string(detail::seqBytes(o));
    }
};

template <>
struct Strict<double> : detail::NumberOnly<double> {};
template <>
struct Strict<float> : detail::NumberOnly<float> {};

// true, false, or nil as false; a Number is not a Boolean here.
template <>
struct Strict<bool> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Boolean"; }
    static bool accepts(IoObject *o) {
        IoState *s = IoObject_state(o);
        return o == s->ioTrue || o == s->ioFalse || o == s->ioNil;
    }
    static bool to(IoObject *o) {
        if (!accepts(o))
            detail::raiseKind(o, kind());
        return o == IoObject_state(o)->ioTrue;
    }
};

// What an argument of type T must be, for error texts and overload
// signatures; and whether an object is of that kind at a glance (items of a
// container are checked when converted).
template <class T>
std::string kindOf() {
    if constexpr (requires { Strict<T>::kind(); })
        return Strict<T>::kind();
    else
        return "Object";
}

template <class T>
bool accepts(IoObject *o) {
    if constexpr (requires { Strict<T>::accepts(o); })
        return Strict<T>::accepts(o);
    else
        return true;
}

// Whether `o` converts to T: its kind, and where the rule can tell at a
// glance (integers, containers item by item), its value. The first
// alternative of a variant or an overload that fits is the one taken.
template <class T>
bool fits(IoObject *o) {
    if constexpr (requires { Strict<T>::fits(o); })
        return Strict<T>::fits(o);
    else if constexpr (requires { Strict<T>::tryTo(o); })
        return Strict<T>::tryTo(o).has_value();
    else
        return accepts<T>(o);
}

// `o` by the strict rule of T: its kind checked first, unless the rule
// checks it itself.
template <class T>
T strictTo(IoObject *o) {
    if constexpr (detail::asksAccepts<Strict<T>>)
        if (!Strict<T>::accepts(o))
            detail::raiseKind(o, kindOf<T>());
    return Strict<T>::to(o);
}


namespace detail {
// `o` as T, inline when it converts as it is; otherwise `checked()` converts
// it with every check and a place for the error.
template <class T, class Checked>
T quickTo(IoObject *o, Checked &&checked) {
    if constexpr (requires { Strict<T>::tryTo(o); })
        if (auto v = Strict<T>::tryTo(o))
            return *v;
    return checked();
}
} // namespace detail

template <>
struct Convert<float> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o) || ISSEQ(o); }
    static float to(IoObject *o) { return static_cast<float>(detail::numberOf(o)); }
    static IoObject *from(IoState *s, float v) { return detail::newNumber(s, static_cast<double>(v)); }
};

// The values an enum converts. By default its named enumerators from -128
// to 255, found at compile time; specialise EnumRange<E> with `first` and
// `last` to take every value between them instead (flag sets, wide enums).
template <class E>
struct EnumRange;

namespace detail {
// Whether V names an enumerator: the compiler spells others as a cast, (E)5.
template <auto V>
constexpr bool namesEnumerator() {
    constexpr std::string_view f = __PRETTY_FUNCTION__;
    constexpr std::size_t at = f.rfind("V = ");
    return at != std::string_view::npos && f[at + 4] != '(';
}

template <class E>
struct EnumValues {
    using U = std::underlying_type_t<E>;
    static constexpr long long low = std::max<long long>(-128, std::numeric_limits<U>::min());
    static constexpr long long high = std::min<long long>(255, std::numeric_limits<U>::max());
    template <std::size_t... Is>
    static constexpr std::array<bool, sizeof...(Is)> probe(std::index_sequence<Is...>) {
        return {namesEnumerator<static_cast<E>(low + static_cast<long long>(Is))>()...};
    }
    static constexpr auto named = probe(std::make_index_sequence<static_cast<std::size_t>(high - low + 1)>{});

    static bool holds(U v) {
        if constexpr (requires { EnumRange<E>::first; EnumRange<E>::last; })
            return v >= static_cast<U>(EnumRange<E>::first) && v <= static_cast<U>(EnumRange<E>::last);
        else
            return v >= low && v <= high && named[static_cast<std::size_t>(v - low)];
    }
};
} // namespace detail

// Enums cross as their number, one of the enum's values (see EnumRange).
template <detail::Enumeration E>
struct Convert<E> {
    using U = std::underlying_type_t<E>;
    static constexpr bool checksItself = true;
    static std::string kind() { return "Number"; }
    static bool accepts(IoObject *o) { return ISNUMBER(o); }
    static bool fits(IoObject *o) {
        const std::optional<U> v = detail::CheckedInteger<U>::tryTo(o);
        return v && detail::EnumValues<E>::holds(*v);
    }
    static E to(IoObject *o) {
        if (!ISNUMBER(o))
            detail::raiseKind(o, "Number");
        const U v = detail::CheckedInteger<U>::to(o);
        if (!detail::EnumValues<E>::holds(v)) [[unlikely]]
            detail::raiseValue(o, detail::numberText(static_cast<double>(v)) + " is not a value of the enum");
        return static_cast<E>(v);
    }
    static IoObject *from(IoState *s, E v) { return detail::newNumber(s, static_cast<double>(static_cast<U>(v))); }
};

// A text result: the VM copies the bytes.
template <>
struct Convert<std::string_view> {
    static std::string kind() { return "Sequence"; }
    static IoObject *from(IoState *s, std::string_view v) {
        return detail::newSequence(s, v.data(), v.size(), iotype::CENCODING_UTF8);
    }
};

template <>
struct Convert<const char *> {
    static std::string kind() { return "Sequence"; }
    static IoObject *from(IoState *s, const char *v) {
        return v ? Convert<std::string_view>::from(s, v) : s->ioNil;
    }
};

// VM objects pass through as they are; one of another VM is refused.
template <>
struct Convert<IoObject *> {
    static std::string kind() { return "Object"; }
    static IoObject *to(IoObject *o) { return o; }
    static IoObject *from(IoState *s, IoObject *v) {
        if (!v)
            return s->ioNil;
        if (IoObject_state(v) != s) [[unlikely]]
            raise(s, nullptr, "an object of one VM cannot be used in another", "foreign object");
        return v;
    }
};

} // namespace iowrap

#endif
