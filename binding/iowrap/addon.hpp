// iowrap addons: a native addon that Io's loader opens (an
// _build/dll/libIoName.so whose IoNameInit(context) puts its protos on the
// context), written with the binding alone:
//
//   IOWRAP_ADDON(Name) { iowrap::addProto<T>(context); iowrap::def(context, "f", f); }
//
// with, for its bound classes, methods that read their arguments as Io's own
// natives do (IoMethod), Symbol results, and Bytes for a Sequence's bytes.
#ifndef IOWRAP_ADDON_HPP
#define IOWRAP_ADDON_HPP

#include "bound.hpp"
#include "embed.hpp"

// The addon's init function, exported from a module built with hidden
// visibility; its body sees the context as `context`.
#define IOWRAP_ADDON(Name) extern "C" __attribute__((visibility("default"))) void Io##Name##Init(IoObject *context)

namespace iowrap {

// The bound type T's prototype as the slot of its name on `context`, an
// addon's context, registered in the state as registerProto does, though not
// on the Lobby: the loader makes the context visible from every object.
template <class T>
IoObject *addProto(IoObject *context) {
    IoState *state = IoObject_state(context);
    IoObject *p = IoDStruct<T>::registeredProto(state);
    if (!p) {
        p = IoDStruct<T>::proto(state);
        nativeRoots().registerProto(&IoDStruct<T>::typeKey, state, p);
    }
    IoObject_setSlot_to_(context, IOSYMBOL(state, Binding<T>::name.view()), p);
    return p;
}

// A text result that scripts get as a Symbol.
struct Symbol {
    std::string text;
};

template <>
struct Convert<Symbol> {
    static IoObject *from(IoState *s, const Symbol &v) { return IOSYMBOL(s, v.text); }
};

// Every byte of a Sequence: the UTF-8 form of text (whatever width the VM
// stores it at), the stored bytes of a number Sequence. As a result, a
// mutable Sequence of uint8 items, encoding ascii.
struct Bytes {
    std::string data;
};

template <>
struct Convert<Bytes> {
    static std::string kind() { return "Sequence"; }
    static bool accepts(IoObject *o) { return ISSEQ(o); }
    static Bytes to(IoObject *o) {
        if (!ISSEQ(o))
            detail::raiseKind(o, kind());
        // Asked of the VM in Io: the C interface has no byte count.
        IoState *s = IoObject_state(o);
        IoObject *flat = IoState_on_doCString_withLabel_(
            s, o, "if(encoding == \"number\", clone setEncoding(\"ascii\"), asUTF8)", "iowrap::Bytes");
        if (!ISSEQ(flat))
            detail::raiseKind(o, kind());
        IoState_retain_(s, flat);
        IoObject *size = IoState_on_doCString_withLabel_(s, flat, "sizeInBytes", "iowrap::Bytes");
        Bytes out;
        if (ISNUMBER(size))
            out.data.assign(IoSeq_asCString(flat), static_cast<std::size_t>(IoNumber_asDouble(size)));
        IoState_stopRetaining_(s, flat);
        return out;
    }
    static IoObject *from(IoState *s, const Bytes &v) {
        return detail::newSequence(s, v.data.data(), v.data.size(), iotype::CENCODING_ASCII);
    }
};

namespace detail {

template <class T>
struct OptionalOf {
    static constexpr bool value = false;
};
template <class T>
struct OptionalOf<std::optional<T>> {
    static constexpr bool value = true;
    using Type = T;
};

// Argument i as Io's natives read theirs: a missing one is nil, except that a
// std::optional parameter left out is empty; given, it converts as its T.
template <class T>
T ioArgument(IoObject *locals, IoObject *m, int i, const char *method) {
    if constexpr (OptionalOf<T>::value) {
        if (i >= IoMessage_argCount(m))
            return std::nullopt;
        return argument<typename OptionalOf<T>::Type>(IoMessage_locals_valueArgAt_(m, locals, i), i, method, m);
    } else {
        return argument<T>(IoMessage_locals_valueArgAt_(m, locals, i), i, method, m);
    }
}

template <class Args>
struct IoArguments;

template <class... Ts>
struct IoArguments<std::tuple<Ts...>> {
    static ArgPack<Ts...> parse(IoObject *locals, IoObject *m, const char *method) {
        return [&]<std::size_t... Is>(std::index_sequence<Is...>) {
            return ArgPack<Ts...>{{ioArgument<Ts>(locals, m, static_cast<int>(Is), method)}...};
        }(std::index_sequence_for<Ts...>{});
    }
};

} // namespace detail

// A class method read as Io's own natives read theirs: each argument is
// evaluated when the method asks for it, a missing one reads as nil (so
// `f()` of f(double) raises "argument 0 to method 'f' must be a Number, not
// a 'nil'"), extra ones are ignored, and trailing std::optional parameters
// may be left out. A method without a result answers the receiver.
template <FixedString Name, auto Member>
struct IoMethod {
    static constexpr auto name = Name;

    template <class T>
    static void install(IoObject *proto) {
        IoObject_addMethod_(proto, IoState_symbolWithCString_(IoObject_state(proto), Name.c_str()), &call<T>);
    }

    template <class T>
    static IoObject *call(IoObject *self, IoObject *locals, IoObject *m) {
        using Traits = detail::MemberTraits<std::remove_cv_t<decltype(Member)>>;
        static_assert(Traits::ok, "parameters must be taken by value or by const reference");
        return detail::guarded(self, m, [&]() -> IoObject * {
            T *object = IoDStruct<T>::instance(self);
            if (!object)
                raise(IoObject_state(self), m,
                      std::string("Receiver is '") + IoObject_name(self) + "'. expected '" + IoDStruct<T>::name + "'.",
                      "receiver check");
            auto args = detail::IoArguments<typename Traits::Args>::parse(locals, m, Name.c_str());
            auto method = [object](auto &&...a) -> decltype(auto) {
                return (object->*Member)(std::forward<decltype(a)>(a)...);
            };
            return detail::answer<typename Traits::Result>(self, [&]() -> decltype(auto) { return args.apply(method); });
        });
    }
};

// Adds `path` to the folders where `vm` looks for addons (AddonLoader
// appendSearchPath), before its scripts first ask for one.
inline void addAddonSearchPath(Vm &vm, const std::string &path) {
    detail::ScriptGuard::call(vm.state(), vm.eval("AddonLoader"), "appendSearchPath", path);
}

} // namespace iowrap

#endif
