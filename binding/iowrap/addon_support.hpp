// iowrap for addons: what a loadable addon needs beyond the rest of the
// binding, built from it and the VM's C interface only.
//
//  - Native<T>: a native value type as a prototype whose clones each hold
//    their own copy (T's copy constructor says what a clone keeps), freed with
//    the object, and nothing printed; its methods take the receiver's T.
//  - Utf8: the text of any Sequence as UTF-8 bytes, NULs included.
//  - send: a message sent from C++ as a script sends it.
//  - Ordered<T> -> Map in the given key order; std::variant results.
#ifndef IOWRAP_ADDON_SUPPORT_HPP
#define IOWRAP_ADDON_SUPPORT_HPP

#include "functional.hpp"
#include "stl.hpp"

#include <variant>

namespace iowrap {

// `name` sent to `target` with the arguments, `target` as its locals. An Io
// exception propagates as the VM raises it.
template <class... Args>
IoObject *send(IoObject *target, std::string_view name, Args *...args) {
    IoState *state = IoObject_state(target);
    IoMessage *m = IoMessage_newWithName_(state, IOSYMBOL(state, name));
    (IoMessage_addCachedArg_(m, args), ...);
    return IoMessage_locals_performOn_(m, target, target);
}

// Text of any encoding as UTF-8: wide Sequences (UCS-2, UCS-4) are
// converted, and then each of their items is one character; 8-bit ones are
// taken byte for byte. A result is a UTF-8 Sequence.
struct Utf8 {
    std::string bytes;
    bool wide = false;
};

// Whether a Sequence's items are wider than a byte.
inline bool isWide(IoObject *seq) { return IoNumber_asDouble(send(seq, "itemSize")) != 1; }

// A Sequence's bytes as the VM holds them, valid until Io code runs.
inline std::string_view storedBytes(IoObject *seq) {
    return {IoSeq_asCString(seq), static_cast<std::size_t>(IoNumber_asDouble(send(seq, "sizeInBytes")))};
}

template <>
struct Convert<Utf8> {
    static std::string kind() { return "Sequence"; }
    static bool accepts(IoObject *o) { return ISSEQ(o); }
    static Utf8 to(IoObject *o) {
        if (!ISSEQ(o))
            detail::raiseKind(o, kind());
        const bool wide = isWide(o);
        if (wide)
            o = send(o, "asUTF8");
        return {std::string(storedBytes(o)), wide};
    }
    static IoObject *from(IoState *s, const Utf8 &v) { return Convert<std::string>::from(s, v.bytes); }
};

// Key-value pairs as a Map that keeps their order; a repeated key keeps its
// last value.
template <class T>
struct Ordered {
    std::vector<std::pair<std::string, T>> items;
};

template <class T>
struct Convert<Ordered<T>> {
    static IoObject *from(IoState *s, const Ordered<T> &v) {
        IoObject *map = IoMap_new(s);
        for (const auto &[key, value] : v.items)
            IoMap_rawAtPut(map, IOSYMBOL(s, key), IoObjectFrom<T>(s, value));
        return map;
    }
};

// A result of one of several types.
template <class... Ts>
struct Convert<std::variant<Ts...>> {
    static IoObject *from(IoState *s, const std::variant<Ts...> &v) {
        return std::visit([s](const auto &x) { return IoObjectFrom<std::decay_t<decltype(x)>>(s, x); }, v);
    }
};

template <class T>
struct Native;

namespace detail {

// A method's parameters after the receiver: `(T &, A...)`, or
// `(IoObject *self, T &, A...)` when it needs the receiving object.
template <class T, class F>
struct MethodTraits : MethodTraits<T, decltype(&F::operator())> {};
template <class T, class R, class... A>
struct MethodTraits<T, R (*)(T &, A...)> : Signature<R, A...> {
    static constexpr bool withSelf = false;
};
template <class T, class R, class... A>
struct MethodTraits<T, R (*)(IoObject *, T &, A...)> : Signature<R, A...> {
    static constexpr bool withSelf = true;
};
template <class T, class C, class R, class... A>
struct MethodTraits<T, R (C::*)(T &, A...) const> : MethodTraits<T, R (*)(T &, A...)> {};
template <class T, class C, class R, class... A>
struct MethodTraits<T, R (C::*)(IoObject *, T &, A...) const> : MethodTraits<T, R (*)(IoObject *, T &, A...)> {};

template <class T, class F>
class NativeMethod final : public NativeCallable {
public:
    using Sig = MethodTraits<T, F>;
    using Args = Arguments<typename Sig::Args>;
    static_assert(Sig::ok, "parameters must be taken by value or by const reference");

    NativeMethod(std::string name, F f) : NativeCallable(std::move(name)), f_(std::move(f)) {}

    IoObject *call(IoObject *self, IoObject *locals, IoObject *m) override {
        return guarded(self, m, [&] {
            T &t = Native<T>::receiver(self, m);
            const int given = IoMessage_argCount(m);
            if (given != Args::arity)
                raiseArgCount(self, m, name(), Args::arity, given);
            auto args = Args::parse(locals, m, name().c_str());
            auto run = [&](auto &&...a) -> decltype(auto) {
                if constexpr (Sig::withSelf)
                    return f_(self, t, std::forward<decltype(a)>(a)...);
                else
                    return f_(t, std::forward<decltype(a)>(a)...);
            };
            return answer<typename Sig::Result>(self, [&]() -> decltype(auto) { return args.apply(run); });
        });
    }

private:
    F f_;
};

} // namespace detail

// A native value type T as a prototype named `name` (its type). Each object
// holds its own T: a clone gets a copy made by T's copy constructor, and the
// T goes with its object.
template <class T>
struct Native {
    // The prototype in `state`, made at the first call.
    static IoObject *proto(IoState *state, const char *name) {
        if (IoObject *p = IoState_protoWithInitFunction_(state, &key))
            return p;
        IoObject *p = IoObject_new(state);
        IoTag *t = IoTag_newWithName_(name);
        t->state = state;
        t->cloneFunc = &clone;
        t->freeFunc = &free;
        IoObject_tag_(p, t);
        IoObject_setDataPointer_(p, new T());
        IoState_registerProtoWithFunc_(state, p, &key);
        return p;
    }

    // The prototype as the slot `slot` of an addon's context; its type is
    // `type`, or the slot's name.
    static IoObject *addTo(IoObject *context, const char *slot, const char *type = nullptr) {
        IoState *state = IoObject_state(context);
        IoObject *p = proto(state, type ? type : slot);
        IoObject_setSlot_to_(context, IOSYMBOL(state, slot), p);
        return p;
    }

    // The T of `o`, or null when `o` is of another type.
    static T *of(IoObject *o) {
        return IoObject_hasCloneFunc_(o, &clone) ? static_cast<T *>(IoObject_dataPointer(o)) : nullptr;
    }

    static T &receiver(IoObject *self, IoObject *m) {
        if (T *t = of(self))
            return *t;
        raise(IoObject_state(self), m,
              std::string("Receiver is '") + IoObject_name(self) + "'. expected '" +
                  IoObject_name(IoState_protoWithInitFunction_(IoObject_state(self), &key)) + "'.",
              "receiver check");
    }

    // A method of the prototype (see detail::MethodTraits for its forms).
    template <class F>
    static void method(IoObject *proto, const char *name, F f) {
        IoState *state = IoObject_state(proto);
        IoObject *o = detail::newCallableObject(state, std::make_unique<detail::NativeMethod<T, F>>(name, std::move(f)));
        IoObject_setSlot_to_(proto, IOSYMBOL(state, name), o);
    }

private:
    // The key the state keeps the prototype under; never called.
    static IoObject *key(void *) { return nullptr; }

    static void *clone(void *p) {
        auto *self = static_cast<IoObject *>(p);
        IoObject *child = IoObject_rawClonePrimitive(self);
        IoObject_tag_(child, IoObject_tag(self));
        IoObject_setDataPointer_(child, new T(*of(self)));
        return child;
    }

    static void free(void *p) {
        auto *self = static_cast<IoObject *>(p);
        delete static_cast<T *>(IoObject_dataPointer(self));
        IoObject_setDataPointer_(self, nullptr);
    }
};

} // namespace iowrap

#endif
