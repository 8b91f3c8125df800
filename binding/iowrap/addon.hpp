// iowrap addons: a native addon that Io's loader opens (an
// _build/dll/libIoName.so whose IoNameInit(context) puts its protos on the
// context), written with the binding alone:
//
//   IOWRAP_ADDON(Name) {
//       IoObject *p = iowrap::Native<T>::addTo(context, "Name");
//       iowrap::Native<T>::method(p, "f", &T::f);
//   }
//
//  - Native<T>: a native value type as a prototype whose clones each hold
//    their own copy (T's copy constructor says what a clone keeps); its
//    methods take the receiver's T, and the receiving object if they ask.
//  - addProto<T>: a type bound with Binding<T> on the context.
//  - Bytes: every byte of a Sequence; Symbol results; Ordered Maps; send,
//    a message sent as a script sends it.
// Addon types never trace their clones or conversions.
#ifndef IOWRAP_ADDON_HPP
#define IOWRAP_ADDON_HPP

#include "bound.hpp"
#include "embed.hpp"
#include "stl.hpp"


// The addon's init function, exported from a module built with hidden
// visibility; its body sees the context as `context`.
#define IOWRAP_ADDON(Name) extern "C" __attribute__((visibility("default"))) void Io##Name##Init(IoObject *context)

namespace iowrap {

// `name` sent to `target` with the arguments, converted as C++ values, by the
// binding's call path into Io, outside any conversion: an Io exception comes
// out as ScriptError, which a native's adapter raises again with its text.
// The answer is kept until the next call into Io.
template <class... Args>
IoObject *send(IoObject *target, std::string_view name, const Args &...args) {
    HostScope host;
    return detail::ScriptGuard::call(IoObject_state(target), target, name, args...);
}

// A Sequence's bytes as the VM holds them, NULs included; valid until Io
// code runs.
inline std::string_view storedBytes(IoObject *seq) { return detail::seqBytes(seq); }

// A Sequence's encoding: ascii, utf8, ucs2, ucs4 or number.
inline std::string encodingOf(IoObject *seq) {
    IoObject *e = send(seq, "encoding");
    return ISSEQ(e) ? std::string(storedBytes(e)) : std::string();
}

inline bool isWideEncoding(std::string_view e) { return e == "ucs2" || e == "ucs4"; }

// Whether a Sequence holds wide characters (UCS-2, UCS-4).
inline bool isWide(IoObject *seq) { return isWideEncoding(encodingOf(seq)); }

// Every byte of a Sequence: a wide one's text as UTF-8 (then each of its
// items is one character), any other's bytes as stored, NULs included. As a
// result, a mutable Sequence of uint8 items, encoding ascii.
struct Bytes {
    std::string data;
    bool wide = false; // converted from wide characters
};

template <>
struct Convert<Bytes> {
    static constexpr bool checksItself = true;
    static std::string kind() { return "Sequence"; }
    static bool accepts(IoObject *o) { return ISSEQ(o); }
    static Bytes to(IoObject *o) {
        if (!ISSEQ(o))
            detail::raiseKind(o, kind());
        const std::string e = encodingOf(o);
        if (isWideEncoding(e))
            return {std::string(storedBytes(send(o, "asUTF8"))), true};
        // a number Sequence's items, whatever their type, as bytes
        if (e == "number")
            return {std::string(storedBytes(send(send(o, "clone"), "setEncoding", std::string("ascii")))), false};
        return {std::string(storedBytes(o)), false};
    }
    static IoObject *from(IoState *s, const Bytes &v) {
        return detail::newSequence(s, v.data.data(), v.data.size(), iotype::CENCODING_ASCII);
    }
};

// A text result that scripts get as a Symbol.
struct Symbol {
    std::string text;
};

template <>
struct Convert<Symbol> {
    static IoObject *from(IoState *s, const Symbol &v) { return IOSYMBOL(s, v.text); }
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
            IoMap_rawAtPut(map, IOSYMBOL(s, key), Convert<T>::from(s, value));
        return map;
    }
};

// The bound type (or enum) T's prototype as the slot of its name on
// `context`, an addon's context, registered in the state as registerProto
// does, though not on the Lobby: the loader makes the context visible from
// every object.
template <class T>
IoObject *addProto(IoObject *context) {
    if constexpr (BoundEnum<T>) {
        return EnumProto<T>::addTo(context);
    } else {
        IoState *state = IoObject_state(context);
        IoDStruct<T>::traced = false;
        IoObject *p = IoDStruct<T>::ensureProto(state);
        IoObject_setSlot_to_(context, IOSYMBOL(state, Binding<T>::name.view()), p);
        return p;
    }
}

template <class T>
struct Native;

namespace detail {

// A Native<T> method's forms: a member function of T, or a callable taking
// `(T &, A...)`, or `(IoObject *self, T &, A...)` when it needs the
// receiving object.
enum class NativeForm { member, value, withSelf };

template <class T, class F>
struct NativeTraits : NativeTraits<T, decltype(&F::operator())> {};
template <class T, class R, class... A>
struct NativeTraits<T, R (*)(T &, A...)> : Signature<R, A...> {
    static constexpr NativeForm form = NativeForm::value;
};
template <class T, class R, class... A>
struct NativeTraits<T, R (*)(IoObject *, T &, A...)> : Signature<R, A...> {
    static constexpr NativeForm form = NativeForm::withSelf;
};
template <class T, class C, class R, class... A>
struct NativeTraits<T, R (C::*)(T &, A...) const> : NativeTraits<T, R (*)(T &, A...)> {};
template <class T, class C, class R, class... A>
struct NativeTraits<T, R (C::*)(IoObject *, T &, A...) const> : NativeTraits<T, R (*)(IoObject *, T &, A...)> {};
template <class T, class C, class R, class... A>
    requires std::derived_from<T, C>
struct NativeTraits<T, R (C::*)(A...)> : Signature<R, A...> {
    static constexpr NativeForm form = NativeForm::member;
};
template <class T, class C, class R, class... A>
    requires std::derived_from<T, C>
struct NativeTraits<T, R (C::*)(A...) const> : NativeTraits<T, R (C::*)(A...)> {};

template <class T, class F, class Rules, class D = NoDefaults>
class NativeMethod final : public NativeCallable {
public:
    using Sig = NativeTraits<T, F>;
    static_assert(Sig::ok, "parameters must be taken by value or by const reference");

    NativeMethod(std::string name, F f, D defaults = {})
        : NativeCallable(std::move(name)), f_(std::move(f)), defaults_(std::move(defaults)) {}

    std::string signature() const { return signatureOf<Rules, Sig>(name(), defaults_); }

    bool call(IoObject *self, IoObject *locals, IoObject *m, IoObject *&result) override {
        return attempt(self, m, result, [&] {
            T &t = Native<T>::receiver(self, m);
            auto run = [&](auto &&...a) -> decltype(auto) {
                if constexpr (Sig::form == NativeForm::member)
                    return (t.*f_)(std::forward<decltype(a)>(a)...);
                else if constexpr (Sig::form == NativeForm::withSelf)
                    return f_(self, t, std::forward<decltype(a)>(a)...);
                else
                    return f_(t, std::forward<decltype(a)>(a)...);
            };
            return callWith<Rules, Sig>(self, locals, m, name().c_str(), run, defaults_);
        });
    }

private:
    F f_;
    D defaults_;
};

} // namespace detail

// A native value type T as a prototype named `name` (its type). Each object
// holds its own T: a clone gets a copy made by T's copy constructor, and the
// T goes with its object.
template <class T>
struct Native {
    static_assert(std::is_copy_constructible_v<T>, "a clone's T is made by T's copy constructor");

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

    // The receiver's T; another receiver is refused.
    static T &receiver(IoObject *self, IoObject *m) {
        if (T *t = of(self))
            return *t;
        refuse(IoObject_state(self), m,
               std::string("Receiver is '") + IoObject_name(self) + "'. expected '" +
                   IoObject_name(IoState_protoWithInitFunction_(IoObject_state(self), &key)) + "'.");
    }

    // The method `name` of the prototype (see detail::NativeTraits for its
    // forms), converting by the rules of the family: by default the strict
    // ones; NativeRules for arguments read as the VM's own natives read theirs.
    // The options are def's: defaults(...) and doc(...).
    template <class Rules = StrictRules, class F, class... Options>
    static void method(IoObject *proto, const char *name, F f, Options &&...options) {
        static_assert((detail::isOption<Options> && ...), "a method's options are defaults(...) and doc(...)");
        auto defaults = detail::defaultsIn(options...);
        detail::install(proto, name,
                        std::make_unique<detail::NativeMethod<T, F, Rules, decltype(defaults)>>(name, std::move(f),
                                                                                                  std::move(defaults)),
                        detail::docIn(options...));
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

// Adds `path` to the folders where `vm` looks for addons (AddonLoader
// appendSearchPath), before its scripts first ask for one.
inline void addAddonSearchPath(Vm &vm, const std::string &path) { vm.eval("AddonLoader").call("appendSearchPath", path); }

} // namespace iowrap

#endif
