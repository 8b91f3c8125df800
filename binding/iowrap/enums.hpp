// iowrap enums by name: an enum declares its values with names beside the
// type,
//
//     template <> struct iowrap::Binding<Color>
//         : Enum<"Color", Value<"Red", Color::red>, Value<"Blue", Color::blue>> {};
//
// and scripts see a prototype `Color` whose slots are the values (`Color Red`
// is the Number 1) and whose `nameOf(v)` answers a value's name. Arguments
// take a declared value, as its Number or its name, and nothing else; errors
// list the names. Results are Numbers.
#ifndef IOWRAP_ENUMS_HPP
#define IOWRAP_ENUMS_HPP

#include "bound.hpp"

namespace iowrap {

// One named value of an enum binding.
template <FixedString Name, auto V>
struct Value {
    static constexpr auto name = Name;
    static constexpr auto value = V;
};

template <FixedString Name, class... Values>
struct Enum {
    static constexpr bool isEnum = true;
    static constexpr auto name = Name;
    using Members = std::tuple<Values...>;
};

template <class E>
concept BoundEnum = detail::Enumeration<E> && requires { Binding<E>::isEnum; };

namespace detail {

// The declared names and values of a bound enum.
template <class E>
struct EnumNames {
    struct Entry {
        std::string_view name;
        E value;
    };
    static constexpr auto entries = []<class... Vs>(std::tuple<Vs...> *) {
        static_assert((std::is_same_v<std::remove_cv_t<decltype(Vs::value)>, E> && ...),
                      "an enum binding's values are of its enum");
        return std::array<Entry, sizeof...(Vs)>{Entry{Vs::name.view(), Vs::value}...};
    }(static_cast<typename Binding<E>::Members *>(nullptr));

    static const Entry *find(E v) {
        for (const Entry &e : entries)
            if (e.value == v)
                return &e;
        return nullptr;
    }
    static std::optional<E> named(std::string_view name) {
        for (const Entry &e : entries)
            if (e.name == name)
                return e.value;
        return std::nullopt;
    }
    // "Red, Green, Blue"
    static std::string list() {
        std::string out;
        for (const Entry &e : entries)
            out += (out.empty() ? "" : ", ") + std::string(e.name);
        return out;
    }
};

} // namespace detail

template <detail::Enumeration E>
    requires BoundEnum<E>
struct Convert<E> {
    using U = std::underlying_type_t<E>;
    using Names = detail::EnumNames<E>;
    static constexpr bool checksItself = true;
    static std::string kind() { return std::string(Binding<E>::name.view()); }
    static bool accepts(IoObject *o) { return ISNUMBER(o) || ISSEQ(o); }
    // A declared value, given as its Number or its name.
    static std::optional<E> tryTo(IoObject *o) {
        if (ISSEQ(o))
            return Names::named(detail::seqBytes(o));
        if (!ISNUMBER(o))
            return std::nullopt;
        const std::optional<U> v = detail::CheckedInteger<U>::tryTo(o);
        if (!v || !Names::find(static_cast<E>(*v)))
            return std::nullopt;
        return static_cast<E>(*v);
    }
    static E to(IoObject *o) {
        if (auto v = tryTo(o))
            return *v;
        refuse(o);
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void refuse(IoObject *o) {
        if (!accepts(o))
            detail::raiseKind(o, kind());
        const std::string given = ISSEQ(o) ? "'" + std::string(detail::seqBytes(o)) + "'"
                                           : detail::numberText(IoObject_dataDouble(o));
        detail::raiseValue(o, given + " is not a " + kind() + " (" + Names::list() + ")");
    }
    static IoObject *from(IoState *s, E v) { return detail::newNumber(s, static_cast<double>(static_cast<U>(v))); }

    // The value's name; an undeclared value's number.
    static std::string nameOf(E v) {
        if (const auto *e = Names::find(v))
            return std::string(e->name);
        return detail::numberText(static_cast<double>(static_cast<U>(v)));
    }
    static std::optional<E> named(std::string_view name) { return Names::named(name); }
};

// The prototype of a bound enum: its values as slots and nameOf.
template <BoundEnum E>
struct EnumProto {
    // The prototype in `state`, made at the first call; the state keeps it.
    static IoObject *proto(IoState *state) {
        if (IoObject *p = IoState_protoWithInitFunction_(state, &key))
            return p;
        IoObject *p = IoObject_new(state);
        IoState_registerProtoWithFunc_(state, p, &key);
        IoObject_setSlot_to_(p, IOSYMBOL(state, "type"), Convert<std::string>::from(state, Convert<E>::kind()));
        for (const auto &e : detail::EnumNames<E>::entries)
            IoObject_setSlot_to_(p, IOSYMBOL(state, e.name), Convert<E>::from(state, e.value));
        def(p, "nameOf", [](E v) { return Convert<E>::nameOf(v); });
        return p;
    }

    // The prototype as the slot of its name on `target` (the Lobby).
    static IoObject *addTo(IoObject *target) {
        IoState *state = IoObject_state(target);
        IoObject *p = proto(state);
        IoObject_setSlot_to_(target, IOSYMBOL(state, Binding<E>::name.view()), p);
        return p;
    }

private:
    // The key the state keeps the prototype under; never called.
    static IoObject *key(void *) { return nullptr; }
};

} // namespace iowrap

#endif
