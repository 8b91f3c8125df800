// iowrap container conversions, composed from the rules of their items:
// vector <-> List, map and unordered_map with text keys <-> Map, optional
// <-> nil or the value, pair and tuple <-> List.
#ifndef IOWRAP_STL_HPP
#define IOWRAP_STL_HPP

#include "cast.hpp"

#include <map>
#include <optional>
#include <unordered_map>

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
    ItemScope place(i);
    return strictTo<T>(o);
}

// Item i of a List.
template <class T>
T item(IoObject *list, std::size_t i) {
    IoObject *o = IoList_rawAt_(list, static_cast<int>(i));
    return quickTo<T>(o, [&] { return checkedItem<T>(o, i); });
}

template <class Map>
struct ConvertMap {
    static constexpr bool checksItself = true;
    using V = typename Map::mapped_type;
    static std::string kind() { return "Map"; }
    static bool accepts(IoObject *o) { return ISMAP(o); }
    static Map to(IoObject *o) {
        if (!ISMAP(o))
            raiseKind(o, "Map");
        Map out;
        IoObject *keys = IoMap_rawKeys(o);
        const std::size_t n = IoList_rawSize(keys);
        for (std::size_t i = 0; i < n; ++i) {
            IoObject *key = IoList_rawAt_(keys, static_cast<int>(i));
            ItemScope item(i);
            out.emplace(strictTo<std::string>(key), strictTo<V>(IoMap_rawAt(o, key)));
        }
        return out;
    }
    static IoObject *from(IoState *s, const Map &v) {
        IoObject *map = IoMap_new(s);
        for (const auto &[key, value] : v)
            IoMap_rawAtPut(map, IOSYMBOL(s, key), IoObjectFrom<V>(s, value));
        return map;
    }
};

template <class Tuple>
struct ConvertTuple {
    static constexpr bool checksItself = true;
    static constexpr std::size_t size = std::tuple_size_v<Tuple>;
    static std::string kind() { return "List"; }
    static bool accepts(IoObject *o) { return ISLIST(o); }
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

} // namespace detail

template <class T, class A>
struct Convert<std::vector<T, A>> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "List"; }
    static bool accepts(IoObject *o) { return ISLIST(o); }
    static std::vector<T, A> to(IoObject *o) {
        detail::listOf(o, "List");
        const std::size_t n = IoList_rawSize(o);
        std::vector<T, A> out;
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(detail::item<T>(o, i));
        return out;
    }
    static IoObject *from(IoState *s, const std::vector<T, A> &v) {
        IoObject *list = IoList_new(s);
        for (const T &item : v)
            IoList_rawAppend_(list, IoObjectFrom<T>(s, item));
        return list;
    }
};


template <class V, class C, class A>
struct Convert<std::map<std::string, V, C, A>> : detail::ConvertMap<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Convert<std::unordered_map<std::string, V, H, E, A>>
    : detail::ConvertMap<std::unordered_map<std::string, V, H, E, A>> {};

template <class T>
struct Convert<std::optional<T>> {
    static std::string kind() { return kindOf<T>() + " or nil"; }
    static bool accepts(IoObject *o) { return detail::isNil(o) || iowrap::accepts<T>(o); }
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

} // namespace iowrap

#endif
