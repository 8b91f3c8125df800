// iowrap container conversions, composed from the rules of their items:
// vector, deque, list, set, unordered_set, array, span <-> List (a byte span
// <-> Sequence), map and unordered_map with text, integer or enum keys <->
// Map, optional <-> nil or the value, pair and tuple <-> List, variant <->
// the first alternative the value fits.
#ifndef IOWRAP_STL_HPP
#define IOWRAP_STL_HPP

#include "cast.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <variant>

namespace iowrap {

namespace detail {

inline IoObject *listOf(IoObject *o, const char *kind) {
    if (!ISLIST(o))
        raiseKind(o, kind);
    return o;
}

// Item i of a List, `o`, converted with the item's place known for errors.
template <class T>
[[gnu::noinline]] T checkedItem(IoObject *o, std::size_t i) {
    // Kept as a named object so that it lives until strictTo has returned; an unnamed temporary
    // would be gone before the conversion starts.
    ItemScope place(i);
    return strictTo<T>(o);
}

// Item i of a List.
template <class T>
T item(IoObject *list, std::size_t i) {
    // Nothing here checks the index, so callers must pass i below the List's size.
    IoObject *o = IoList_rawAt_(list, static_cast<int>(i));
    // The ItemScope is built only if quickTo calls the lambda, which keeps that cost out of the
    // plain path.
    return quickTo<T>(o, [&] { return checkedItem<T>(o, i); });
}

// Whether every item of the List `o` fits T.
template <class T>
bool itemsFit(IoObject *o) {
    const std::size_t n = IoList_rawSize(o);
    for (std::size_t i = 0; i < n; ++i)
        if (!fits<T>(IoList_rawAt_(o, static_cast<int>(i))))
            return false;
    return true;
}

template <class T, class Items>
IoObject *newList(IoState *s, const Items &items) {
    IoObject *list = IoList_new(s);
    for (const auto &item : items)
        IoList_rawAppend_(list, IoObjectFrom<T>(s, item));
    return list;
}

// A container of T as a List, both ways: vector, deque, list, set,
// unordered_set. A set keeps one of equal items.
template <class C, class T = typename C::value_type>
struct ConvertItems {
    static constexpr bool checksItself = true;
    static std::string kind() { return "List"; }
    static bool accepts(IoObject *o) { return ISLIST(o); }
    static bool fits(IoObject *o) { return ISLIST(o) && itemsFit<T>(o); }
    static C to(IoObject *o) {
        listOf(o, "List");
        const std::size_t n = IoList_rawSize(o);
        C out;
        if constexpr (requires { out.reserve(n); })
            out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (requires { out.push_back(item<T>(o, i)); })
                out.push_back(item<T>(o, i));
            else
                out.insert(item<T>(o, i));
        }
        return out;
    }
    static IoObject *from(IoState *s, const C &v) { return newList<T>(s, v); }
};

// A map key as the Sequence key of a Map: text as it is, an integer as its
// decimal text, an enum by its name when it is bound by name (else as its
// number). A key of an integer type reads only as the text it writes, so
// "07" or "+7" are no keys of 7.
template <class K>
struct MapKey;

template <>
struct MapKey<std::string> {
    static std::string text(const std::string &k) { return k; }
    static std::optional<std::string> of(IoObject *key) { return std::string(seqBytes(key)); }
    static std::string kind() { return "text"; }
};

template <Integer I>
struct MapKey<I> {
    static std::string text(I k) { return std::to_string(k); }
    static std::optional<I> of(IoObject *key) {
        const std::string_view t = seqBytes(key);
        I v{};
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size() || text(v) != t)
            return std::nullopt;
        return v;
    }
    static std::string kind() { return integerName<I>(); }
};

template <Enumeration E>
struct MapKey<E> {
    using U = std::underlying_type_t<E>;
    static std::string text(E k) {
        if constexpr (requires { Convert<E>::nameOf(k); })
            return Convert<E>::nameOf(k);
        else
            return MapKey<U>::text(static_cast<U>(k));
    }
    static std::optional<E> of(IoObject *key) {
        if constexpr (requires { Convert<E>::named(std::string_view()); }) {
            return Convert<E>::named(seqBytes(key));
        } else {
            const std::optional<U> v = MapKey<U>::of(key);
            if (!v || !EnumValues<E>::holds(*v))
                return std::nullopt;
            return static_cast<E>(*v);
        }
    }
    static std::string kind() { return Convert<E>::kind(); }
};

template <class Map>
struct ConvertMap {
    static constexpr bool checksItself = true;
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    static std::string kind() { return "Map"; }
    static bool accepts(IoObject *o) { return ISMAP(o); }
    static bool fits(IoObject *o) {
        if (!ISMAP(o))
            return false;
        IoObject *keys = IoMap_rawKeys(o);
        const std::size_t n = IoList_rawSize(keys);
        for (std::size_t i = 0; i < n; ++i) {
            IoObject *key = IoList_rawAt_(keys, static_cast<int>(i));
            if (!ISSEQ(key) || !MapKey<K>::of(key) || !iowrap::fits<V>(IoMap_rawAt(o, key)))
                return false;
        }
        return true;
    }
    static Map to(IoObject *o) {
        if (!ISMAP(o))
            raiseKind(o, "Map");
        Map out;
        IoObject *keys = IoMap_rawKeys(o);
        const std::size_t n = IoList_rawSize(keys);
        for (std::size_t i = 0; i < n; ++i) {
            IoObject *key = IoList_rawAt_(keys, static_cast<int>(i));
            ItemScope item(i);
            if (!ISSEQ(key))
                raiseKind(key, "Sequence");
            std::optional<K> k = MapKey<K>::of(key);
            if (!k) [[unlikely]]
                raiseValue(key, "key '" + std::string(seqBytes(key)) + "' names no " + MapKey<K>::kind());
            out.emplace(std::move(*k), strictTo<V>(IoMap_rawAt(o, key)));
        }
        return out;
    }
    static IoObject *from(IoState *s, const Map &v) {
        IoObject *map = IoMap_new(s);
        for (const auto &[key, value] : v)
            IoMap_rawAtPut(map, IOSYMBOL(s, MapKey<K>::text(key)), IoObjectFrom<V>(s, value));
        return map;
    }
};

template <class K>
concept MapKeyType = requires(const K &k) { MapKey<K>::text(k); };

template <class Tuple>
struct ConvertTuple {
    static constexpr bool checksItself = true;
    static constexpr std::size_t size = std::tuple_size_v<Tuple>;
    static std::string kind() { return "List"; }
    static bool accepts(IoObject *o) { return ISLIST(o); }
    static bool fits(IoObject *o) {
        return ISLIST(o) && IoList_rawSize(o) == size && [&]<std::size_t... Is>(std::index_sequence<Is...>) {
            return (iowrap::fits<std::tuple_element_t<Is, Tuple>>(IoList_rawAt_(o, static_cast<int>(Is))) && ...);
        }(std::make_index_sequence<size>{});
    }
    static Tuple to(IoObject *o) {
        listOf(o, "List");
        if (IoList_rawSize(o) != size)
            raiseValue(o, "expected a List of " + std::to_string(size) + " items, got " +
                              std::to_string(IoList_rawSize(o)));
        return [&]<std::size_t... Is>(std::index_sequence<Is...>) {
            return Tuple{item<std::tuple_element_t<Is, Tuple>>(o, Is)...};
        }(std::make_index_sequence<size>{});
    }
    static IoObject *from(IoState *s, const Tuple &v) {
        IoObject *list = IoList_new(s);
        std::apply([&](const auto &...items) { (IoList_rawAppend_(list, IoObjectFrom<std::remove_cvref_t<decltype(items)>>(s, items)), ...); }, v);
        return list;
    }
};

template <class E>
constexpr bool isByte = std::is_same_v<E, std::byte> || std::is_same_v<E, std::uint8_t> || std::is_same_v<E, char> ||
                        std::is_same_v<E, unsigned char>;

// The storage behind a std::span<const E> argument for the length of the
// call: a byte span views the Sequence's own bytes, any other a copy of the
// List's items.
template <class E>
struct SpanArgument {
    std::vector<E> items;
    std::span<const E> view;
    operator std::span<const E>() const { return view; }
};

} // namespace detail

template <class T, class A>
struct Convert<std::vector<T, A>> : detail::ConvertItems<std::vector<T, A>> {};
template <class T, class A>
struct Convert<std::deque<T, A>> : detail::ConvertItems<std::deque<T, A>> {};
template <class T, class A>
struct Convert<std::list<T, A>> : detail::ConvertItems<std::list<T, A>> {};
template <class T, class C, class A>
struct Convert<std::set<T, C, A>> : detail::ConvertItems<std::set<T, C, A>> {};
template <class T, class H, class E, class A>
struct Convert<std::unordered_set<T, H, E, A>> : detail::ConvertItems<std::unordered_set<T, H, E, A>> {};

// Exactly N items.
template <class T, std::size_t N>
struct Convert<std::array<T, N>> : detail::ConvertTuple<std::array<T, N>> {};

// Maps whose keys are text, integers or enums (see MapKey) as Maps.
template <detail::MapKeyType K, class V, class C, class A>
struct Convert<std::map<K, V, C, A>> : detail::ConvertMap<std::map<K, V, C, A>> {};
template <detail::MapKeyType K, class V, class H, class E, class A>
struct Convert<std::unordered_map<K, V, H, E, A>> : detail::ConvertMap<std::unordered_map<K, V, H, E, A>> {};

template <class T>
struct Convert<std::optional<T>> {
    static std::string kind() { return kindOf<T>() + " or nil"; }
    static bool accepts(IoObject *o) { return detail::isNil(o) || iowrap::accepts<T>(o); }
    static bool fits(IoObject *o) { return detail::isNil(o) || iowrap::fits<T>(o); }
    static std::optional<T> to(IoObject *o) {
        if (detail::isNil(o))
            return std::nullopt;
        return strictTo<T>(o);
    }
    static IoObject *from(IoState *s, const std::optional<T> &v) { return v ? IoObjectFrom<T>(s, *v) : s->ioNil; }
};

template <class A, class B>
struct Convert<std::pair<A, B>> : detail::ConvertTuple<std::pair<A, B>> {};
template <class... Ts>
struct Convert<std::tuple<Ts...>> : detail::ConvertTuple<std::tuple<Ts...>> {};

// One of several types: the first alternative that the value fits.
template <class... Ts>
struct Convert<std::variant<Ts...>> {
    static constexpr bool checksItself = true;
    // The alternatives' kinds, each once.
    static std::string kind() {
        std::vector<std::string> kinds;
        ((std::find(kinds.begin(), kinds.end(), kindOf<Ts>()) == kinds.end() ? kinds.push_back(kindOf<Ts>()) : void()), ...);
        std::string out;
        for (const std::string &k : kinds)
            out += (out.empty() ? "" : " or ") + k;
        return out;
    }
    static bool accepts(IoObject *o) { return (iowrap::accepts<Ts>(o) || ...); }
    static bool fits(IoObject *o) { return (iowrap::fits<Ts>(o) || ...); }
    static std::variant<Ts...> to(IoObject *o) {
        std::optional<std::variant<Ts...>> out;
        ((!out && iowrap::fits<Ts>(o) ? (out.emplace(std::in_place_type<Ts>, strictTo<Ts>(o)), true) : false) || ...);
        if (!out)
            detail::raiseKind(o, kind());
        return std::move(*out);
    }
    static IoObject *from(IoState *s, const std::variant<Ts...> &v) {
        return std::visit([s](const auto &x) { return IoObjectFrom<std::decay_t<decltype(x)>>(s, x); }, v);
    }
};

// A span argument lives for the call (detail::SpanArgument); a span result
// becomes a new List, or a Sequence of its bytes.
template <class E>
struct Convert<std::span<const E>> {
    using Argument = detail::SpanArgument<E>;
    static std::string kind() { return detail::isByte<E> ? "Sequence" : "List"; }
    static bool accepts(IoObject *o) { return detail::isByte<E> ? ISSEQ(o) : ISLIST(o); }
    static bool fits(IoObject *o) {
        if constexpr (detail::isByte<E>)
            return ISSEQ(o);
        else
            return ISLIST(o) && detail::itemsFit<E>(o);
    }
    static IoObject *from(IoState *s, std::span<const E> v) {
        if constexpr (detail::isByte<E>)
            return detail::newSequence(s, v.data(), v.size(), iotype::CENCODING_NUMBER);
        else
            return detail::newList<E>(s, v);
    }
};
template <class E>
    requires(!std::is_const_v<E>)
struct Convert<std::span<E>> {
    static_assert(std::is_const_v<E>, "take std::span<const T>: what a native writes into a span does not reach Io");
};

template <class E>
struct Convert<detail::SpanArgument<E>> {
    static constexpr bool checksItself = true;
    static std::string kind() { return Convert<std::span<const E>>::kind(); }
    static bool accepts(IoObject *o) { return Convert<std::span<const E>>::accepts(o); }
    static detail::SpanArgument<E> to(IoObject *o) {
        detail::SpanArgument<E> out;
        if constexpr (detail::isByte<E>) {
            if (!ISSEQ(o))
                detail::raiseKind(o, kind());
            const std::string_view bytes = detail::seqBytes(o);
            out.view = {reinterpret_cast<const E *>(bytes.data()), bytes.size()};
        } else {
            out.items = Convert<std::vector<E>>::to(o);
            out.view = out.items;
        }
        return out;
    }
};

} // namespace iowrap

#endif
