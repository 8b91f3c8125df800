// iowrap bound types: IoDStruct<T>, a native record (copied) or class (by
// reference) as a VM prototype, declared by one Binding<T> beside the type.
#ifndef IOWRAP_BOUND_HPP
#define IOWRAP_BOUND_HPP

#include "functional.hpp"

#include <memory>

namespace iowrap {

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

// A class property: a getter `name` and a setter `setName`, as Field gives a
// record.
template <FixedString Name, auto Member>
struct Property : Field<Name, Member> {
    static constexpr bool isProperty = true;
};

// A function of the type, installed on its prototype.
template <FixedString Name, auto Fn>
struct StaticMethod {
    static constexpr bool isStatic = true;
    static constexpr auto name = Name;
    static constexpr auto fn = Fn;
};

// A constructor: scripts call `T with(args...)`. With several, the first
// whose parameters match runs.
template <class... Args>
struct Ctor {
    static constexpr bool isCtor = true;
    using Params = std::tuple<Args...>;
};

// A bound base class: its prototype becomes the proto of this one, and its
// methods, properties and conversions work on objects of this type.
template <class B>
struct Base {
    static constexpr bool isBase = true;
    using Type = B;
};

// A binding's members may include HostRules, StrictRules or NativeRules,
// the rules its fields, properties, methods and constructors convert by;
// without any, the strict ones.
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

// Field types a record may bind: the name `show` prints and how it writes
// the value. Getters and setters convert by the binding's rules.
template <class V>
struct FieldKind;

namespace detail {
template <class... A>
void appendf(std::string &out, const char *format, A... args) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    out.append(buf, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}
} // namespace detail

template <>
struct FieldKind<std::int32_t> {
    static constexpr const char *name = "int";
    static void write(std::string &out, std::int32_t v) { detail::appendf(out, "%" PRId32, v); }
};
template <>
struct FieldKind<std::string> {
    static constexpr const char *name = "string";
    static void write(std::string &out, const std::string &v) { out += v; }
};
template <>
struct FieldKind<bool> {
    static constexpr const char *name = "bool";
    static void write(std::string &out, bool v) { out += v ? "true" : "false"; }
};
template <>
struct FieldKind<double> {
    static constexpr const char *name = "double";
    static void write(std::string &out, double v) { detail::appendf(out, "%g", v); }
};
template <>
struct FieldKind<std::int64_t> {
    static constexpr const char *name = "int64_t";
    static void write(std::string &out, std::int64_t v) { detail::appendf(out, "%" PRId64, v); }
};

template <class V>
concept FieldType = requires(std::string &out, const V &v) {
    { FieldKind<V>::name } -> std::convertible_to<const char *>;
    FieldKind<V>::write(out, v);
} && ConvertibleTo<V> && ConvertibleFrom<V>;

namespace detail {
// Prints `text` through the print callback of its state, as a script's
// `print` would.
inline void printThroughVm(IoObject *text) {
    StateData &d = stateData(IoObject_state(text));
    if (!d.printMessage) {
        d.printMessage = IoMessage_newWithName_(d.state, IOSYMBOL(d.state, "print"));
        IoObject_setSlot_to_(d.holder, IOSYMBOL(d.state, "printMessage"), d.printMessage);
    }
    IoMessage_locals_performOn_(d.printMessage, text, text);
}
} // namespace detail

namespace detail {
// Per bound class (keyed by its clone callback): the cast of its instances
// to any of its bound bases. Filled before main; never freed.
using Upcast = void *(*)(void *, const void *);
inline std::unordered_map<void *, Upcast> &upcasts() {
    static auto *casts = new std::unordered_map<void *, Upcast>;
    return *casts;
}
} // namespace detail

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
    // The rules the binding's members convert by.
    using Rules = decltype([]<class... Ms>(std::tuple<Ms...> *) {
        if constexpr ((std::is_same_v<Ms, HostRules> || ...))
            return HostRules{};
        else if constexpr ((std::is_same_v<Ms, NativeRules> || ...))
            return NativeRules{};
        else
            return StrictRules{};
    }(static_cast<typename B::Members *>(nullptr)));

    // Whether the type traces while its state does; an addon's types never
    // do (addProto).
    static inline bool traced = true;
    static bool traces(IoState *state) { return traced && tracesBoundTypes(state); }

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
        (void)upcastRegistered;
        IoObject *self = nullptr;
        if constexpr (!std::is_void_v<FirstBase>) {
            // A derived prototype inherits from its base's.
            IoDStruct<FirstBase>::registerProto(state);
            self = IoObject_rawClonePrimitive(IoDStruct<FirstBase>::registeredProto(state));
        } else {
            self = IoObject_new(state);
        }
        IoObject_setDataPointer_(self, nullptr);
        IoObject_tag_(self, tag(state));
        T *storage = new T();
        nativeRoots().addRoot(storage, &detail::release<T, T>);
        IoObject_setDataPointer_(self, storage);
        IoState_registerProtoWithFunc_(state, self, &proto);
        if constexpr (isClass) {
            // A VM may let a method run only on receivers of the tag it was
            // added for: the bases' methods are added again for this tag.
            addBaseMembers(state, self, static_cast<typename B::Members *>(nullptr));
            addMembers(state, self, static_cast<typename B::Members *>(nullptr));
        } else {
            IoObject_addMethod_(self, IOSYMBOL(state, "show"), &show);
            addFields(state, self, static_cast<typename B::Members *>(nullptr));
        }
        return self;
    }

    static void registerProto(IoState *state) {
        if (isRegisteredProto(state))
            return;
        refuseCoreName(state);
        IoObject *lobby = IoState_lobby(state);
        IoObject *p = proto(state);
        IoObject_setSlot_to_(lobby, IOSYMBOL(state, B::name.view()), p);
        nativeRoots().registerProto(&typeKey, state, p);
    }

    static IoObject *new_(IoState *state) {
        registerProto(state);
        return IOCLONE(IoState_protoWithInitFunction_(state, &proto));
    }

    // A clone of the prototype without storage yet, for a caller that gives
    // it its own.
    static IoObject *newBare(IoState *state) {
        IoObject *p = registeredProto(state);
        if (!p) {
            registerProto(state);
            p = registeredProto(state);
        }
        return bareClone(p);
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
        IoObject *child = newBare(state);
        T *own = t;
        nativeRoots().addRoot(own, &detail::release<T, U>);
        IoObject_setDataPointer_(child, own);
        return child;
    }

    // A clone sharing the instance that `t` owns with C++: the instance
    // lives while either side holds it.
    template <class U>
        requires(isClass && std::derived_from<U, T>)
    static IoObject *newShared(IoState *state, std::shared_ptr<U> t) {
        if (!t)
            throw AssertionFailure(std::string(name) + "::newShared given a null instance");
        IoObject *child = newBare(state);
        T *own = t.get();
        nativeRoots().addRoot(own, &releaseShared, new std::shared_ptr<T>(std::move(t)));
        IoObject_setDataPointer_(child, own);
        return child;
    }

    static T *data(IoObject *self) { return static_cast<T *>(IoObject_dataPointer(self)); }

    static bool is_(IoObject *self) { return IoObject_hasCloneFunc_(self, &rawClone) != 0; }

    // The T behind an object of T or of a type bound with T as a Base, or
    // null.
    static T *instance(IoObject *self) {
        if (is_(self))
            return data(self);
        const auto &casts = detail::upcasts();
        auto it = casts.find(reinterpret_cast<void *>(IoObject_tag(self)->cloneFunc));
        if (it == casts.end() || !IoObject_dataPointer(self))
            return nullptr;
        return static_cast<T *>(it->second(IoObject_dataPointer(self), &typeKey));
    }

    // `p`, a T, as the bound type whose key is `key` (T or one of its bases).
    static void *upcast(void *p, const void *key) {
        if (key == &typeKey)
            return p;
        return upcastBases(static_cast<T *>(p), key, static_cast<typename B::Members *>(nullptr));
    }

    // A clone of `self` holding no storage yet.
    static IoObject *bareClone(IoObject *self) {
        if (traces(IoObject_state(self)))
            std::fputs("rawClone\n", stdout);
        IoObject *child = IoObject_rawClonePrimitive(self);
        IoObject_setDataPointer_(child, nullptr);
        IoObject_tag_(child, IoObject_tag(self));
        return child;
    }

    static void *rawClone(void *selfPointer) {
        auto *self = static_cast<IoObject *>(selfPointer);
        IoObject *child = bareClone(self);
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

    // Dump of a record: a header line and one line per bound field, printed
    // through the VM's print callback.
    static IoObject *show(IoObject *self, IoObject *, IoObject *m)
        requires(!isClass)
    {
        IoObject *text = detail::answerOrRaise(self, m, [&] {
            detail::checkCount<Rules>(self, m, "show", 0);
            const T *record = receiver(self, m);
            std::string out;
            detail::appendf(out, " %s[ptr:0x%08" PRIxPTR "]\n", name, reinterpret_cast<std::uintptr_t>(record));
            showFields(out, record, static_cast<typename B::Members *>(nullptr));
            return Convert<std::string>::from(IoObject_state(self), out);
        });
        detail::printThroughVm(text);
        return self;
    }

    template <class F>
    static IoObject *getterFunc(IoObject *self, IoObject *, IoObject *m) {
        return detail::answerOrRaise(self, m, [&] {
            detail::checkCount<Rules>(self, m, F::name.c_str(), 0);
            return detail::resultObject<typename F::Type>(IoObject_state(self), receiver(self, m)->*F::member);
        });
    }

    // By the host rules only argument 0 is evaluated and nothing is counted.
    template <class F>
    static IoObject *setterFunc(IoObject *self, IoObject *locals, IoObject *m) {
        return detail::answerOrRaise(self, m, [&] {
            const char *setter = setterNameOf<F::name>.data();
            detail::checkCount<Rules>(self, m, setter, 1);
            T *record = receiver(self, m);
            record->*F::member =
                detail::argument<Rules, typename F::Type>(IoMessage_locals_valueArgAt_(m, locals, 0), 0, setter, m);
            return self;
        });
    }

    // Calls the bound method through virtual dispatch. By the host rules a
    // method without parameters ignores the message's arguments, and one
    // with parameters has them counted with IOASSERT like IoFunctionWrap.
    template <class M>
    static IoObject *methodCallerFunc(IoObject *self, IoObject *locals, IoObject *m) {
        using Sig = detail::CallableTraits<std::remove_cv_t<decltype(M::member)>>;
        static_assert(Sig::ok, "parameters must be taken by value or by const reference");
        constexpr bool host = std::is_same_v<Rules, HostRules>;
        if constexpr (host && Sig::arity > 0)
            IOASSERT(self, m, IoMessage_argCount(m) == Sig::arity, "args error");
        return detail::answerOrRaise(self, m, [&]() -> IoObject * {
            T *object = receiver(self, m);
            auto call = [object](auto &&...args) -> decltype(auto) {
                return (object->*M::member)(std::forward<decltype(args)>(args)...);
            };
            if constexpr (host && Sig::arity == 0)
                return detail::answer<typename Sig::Result>(self, call);
            else
                return detail::callWith<Rules, Sig>(self, locals, m, M::name.c_str(), call);
        });
    }

private:
    template <class M>
    static constexpr bool isBaseMember = requires { M::isBase; };
    template <class M>
    static constexpr bool isCtorMember = requires { M::isCtor; };

    template <class M, class... Rest>
    static auto firstBaseOf(std::tuple<M, Rest...> *) {
        if constexpr (isBaseMember<M>)
            return std::type_identity<typename M::Type>{};
        else if constexpr (sizeof...(Rest) == 0)
            return std::type_identity<void>{};
        else
            return firstBaseOf(static_cast<std::tuple<Rest...> *>(nullptr));
    }
    static auto firstBaseOf(std::tuple<> *) { return std::type_identity<void>{}; }
    using FirstBase = typename decltype(firstBaseOf(static_cast<typename B::Members *>(nullptr)))::type;

    static inline const bool upcastRegistered =
        (detail::upcasts()[reinterpret_cast<void *>(&rawClone)] = &upcast, true);

    template <class... Ms>
    static void *upcastBases(T *p, const void *key, std::tuple<Ms...> *) {
        void *found = nullptr;
        (
            [&] {
                if constexpr (isBaseMember<Ms>) {
                    using Bs = typename Ms::Type;
                    static_assert(std::derived_from<T, Bs>, "Base<B> names a base class of the bound type");
                    if (!found)
                        found = IoDStruct<Bs>::upcast(static_cast<Bs *>(p), key);
                }
            }(),
            ...);
        return found;
    }

    static void releaseShared(void *owner) { delete static_cast<std::shared_ptr<T> *>(owner); }

    // A bound type may not take the name of a core prototype of the VM: its
    // Lobby slot would hide the core one.
    static void refuseCoreName(IoState *state) {
        IoObject *protos = IoObject_getSlot_(IoState_lobby(state), IOSYMBOL(state, "Protos"));
        IoObject *core = protos && protos != state->ioNil ? IoObject_getSlot_(protos, IOSYMBOL(state, "Core")) : nullptr;
        if (core && core != state->ioNil && IoObject_rawGetSlot_(core, IOSYMBOL(state, B::name.view())))
            throw std::invalid_argument(std::string("cannot bind a type named '") + name + "': " + name +
                                        " is a core prototype of the VM");
    }

    // The bound functions live in the prototype's slots; a script can still
    // send them to an object that only inherits them. Refuse such receivers.
    static T *receiver(IoObject *self, IoObject *m) {
        if (T *t = instance(self))
            return t;
        refuse(IoObject_state(self), m, std::string("Receiver is '") + IoObject_name(self) + "'. expected '" + name + "'.");
    }

    // A new object of T made with the constructor taking `args`.
    template <class... A>
    static IoObject *construct(IoState *state, A &&...args) {
        if constexpr (isClass)
            return newWithData(state, new T(std::forward<A>(args)...));
        else
            return newWithData(state, T(std::forward<A>(args)...));
    }

    template <class C>
    static auto constructor(IoState *state) {
        return [state]<class... A>(std::tuple<A...> *) {
            return [state](A... args) -> IoObject * { return construct(state, std::move(args)...); };
        }(static_cast<typename C::Params *>(nullptr));
    }

    // The methods and properties of every bound base, the nearest last, on
    // `self`; they reach the base part through instance().
    template <class... Ms>
    static void addBaseMembers(IoState *state, IoObject *self, std::tuple<Ms...> *) {
        (
            [&] {
                if constexpr (isBaseMember<Ms>)
                    IoDStruct<typename Ms::Type>::addOwnMembers(state, self);
            }(),
            ...);
    }

public:
    // This type's own methods and properties, and its bases', on `self`.
    static void addOwnMembers(IoState *state, IoObject *self) {
        addBaseMembers(state, self, static_cast<typename B::Members *>(nullptr));
        addMethodsOf(state, self, static_cast<typename B::Members *>(nullptr));
    }

private:
    template <class... Ms>
    static void addMethodsOf(IoState *state, IoObject *self, std::tuple<Ms...> *) {
        (
            [&] {
                if constexpr (!isBaseMember<Ms> && !isCtorMember<Ms> && !requires { Ms::isStatic; } &&
                              !requires { Ms::isRules; })
                    addMember<Ms>(state, self);
            }(),
            ...);
    }

    template <class... Ms>
    static void addMembers(IoState *state, IoObject *self, std::tuple<Ms...> *) {
        (addMember<Ms>(state, self), ...);
        using Ctors = decltype(std::tuple_cat(std::declval<std::conditional_t<isCtorMember<Ms>, std::tuple<Ms>, std::tuple<>>>()...));
        addConstructors(self, state, static_cast<Ctors *>(nullptr));
    }

    template <class... Cs>
    static void addConstructors(IoObject *self, IoState *state, std::tuple<Cs...> *) {
        if constexpr (sizeof...(Cs) == 1)
            def<Rules>(self, "with", constructor<Cs...>(state));
        else if constexpr (sizeof...(Cs) > 1)
            def<Rules>(self, "with", overload(constructor<Cs>(state)...));
    }

    template <class M>
    static void addMember(IoState *state, IoObject *self) {
        if constexpr (isBaseMember<M> || isCtorMember<M> || requires { M::isRules; }) {
            // the prototype's proto, `with`, and the rules
        } else if constexpr (requires { M::isStatic; }) {
            def<Rules>(self, M::name.c_str(), M::fn);
        } else if constexpr (requires { M::isProperty; }) {
            addField<M>(state, self);
        } else {
            IoObject_addMethod_(self, IoState_symbolWithCString_(state, M::name.c_str()), &methodCallerFunc<M>);
        }
    }

    template <class... Fs>
    static void addFields(IoState *state, IoObject *self, std::tuple<Fs...> *) {
        (addRecordField<Fs>(state, self), ...);
    }

    template <class F>
    static void addRecordField(IoState *state, IoObject *self) {
        if constexpr (!requires { F::isRules; }) {
            static_assert(std::is_same_v<typename detail::MemberTraits<std::remove_cv_t<decltype(F::member)>>::Class, T>,
                          "a bound field must be a member of the bound type");
            static_assert(FieldType<typename F::Type>, "a bound field has a type without a FieldKind");
            addField<F>(state, self);
        }
    }

    template <class F>
    static void addField(IoState *state, IoObject *self) {
        constexpr auto &setter = setterNameOf<F::name>;
        IoObject_addMethod_(self, IOSYMBOL(state, F::name.view()), &getterFunc<F>);
        IoObject_addMethod_(self, IOSYMBOL(state, std::string_view(setter.data(), F::name.size() + 3)),
                            &setterFunc<F>);
    }

    template <class... Fs>
    static void showFields(std::string &out, const T *record, std::tuple<Fs...> *) {
        (showField<Fs>(out, record), ...);
    }

    template <class F>
    static void showField(std::string &out, const T *record) {
        if constexpr (!requires { F::isRules; }) {
            out += "  ";
            out += FieldKind<typename F::Type>::name;
            out += ' ';
            out += F::name.view();
            out += " \t= ";
            FieldKind<typename F::Type>::write(out, record->*F::member);
            out += '\n';
        }
    }
};

// Record conversions: a clone holding a copy, and a copy out of a clone,
// traced while the state traces its bound types.
template <BoundRecord T>
struct Convert<T> {
    static constexpr bool checksItself = true;
    static std::string kind() { return IoDStruct<T>::name; }
    static bool accepts(IoObject *o) { return IoDStruct<T>::is_(o); }
    static T to(IoObject *o) {
        const bool trace = IoDStruct<T>::traces(IoObject_state(o));
        if (trace)
            std::printf("name: %s\n", IoObject_name(o));
        if (IoDStruct<T>::is_(o)) {
            if (trace)
                std::fputs("pass\n", stdout);
            return *IoDStruct<T>::data(o);
        }
        if (trace)
            std::fputs("error\n", stdout);
        raise(IoObject_state(o), nullptr,
              std::string("IoObjectTo() got '") + IoObject_name(o) + "'. expected '" + IoDStruct<T>::name + "'.",
              "record mismatch");
    }
    static IoObject *from(IoState *s, const T &v) { return IoDStruct<T>::newWithData(s, v); }
};

// By the strict rules a record's kind is checked first: a refused argument
// names its place, and an overload tries its next alternative.
template <BoundRecord T>
struct Strict<T> : Convert<T> {
    static constexpr bool checksItself = false;
};

// A bound class instance, by pointer: the object's own instance (or the base
// part of a derived one). nil gives null.
template <BoundClass T>
struct Convert<T *> {
    static constexpr bool checksItself = true;
    static std::string kind() { return IoDStruct<T>::name; }
    static bool accepts(IoObject *o) { return detail::isNil(o) || IoDStruct<T>::instance(o); }
    static T *to(IoObject *o) {
        if (detail::isNil(o))
            return nullptr;
        if (T *t = IoDStruct<T>::instance(o))
            return t;
        detail::raiseKind(o, kind());
    }
};

template <BoundClass T>
struct Convert<const T *> {
    static std::string kind() { return IoDStruct<T>::name; }
    static bool accepts(IoObject *o) { return Convert<T *>::accepts(o); }
    static const T *to(IoObject *o) { return Convert<T *>::to(o); }
};

// A class value: a result becomes a new object owning a copy; an argument is
// a copy of the object's instance.
template <BoundClass T>
    requires std::copy_constructible<T>
struct Convert<T> {
    static std::string kind() { return IoDStruct<T>::name; }
    static bool accepts(IoObject *o) { return IoDStruct<T>::instance(o) != nullptr; }
    static T to(IoObject *o) { return *Convert<T *>::to(o) ; }
    static IoObject *from(IoState *s, const T &v) { return IoDStruct<T>::newWithData(s, new T(v)); }
};

// Shared with C++: a result makes an object owning a share of the instance;
// an argument holds a pin on the object's instance while C++ keeps it.
template <BoundClass T>
struct Convert<std::shared_ptr<T>> {
    static constexpr bool checksItself = true;
    static std::string kind() { return IoDStruct<T>::name; }
    static bool accepts(IoObject *o) { return Convert<T *>::accepts(o); }
    static std::shared_ptr<T> to(IoObject *o) {
        T *t = Convert<T *>::to(o);
        if (!t)
            return nullptr;
        void *raw = IoObject_dataPointer(o);
        nativeRoots().addRoot(raw);
        return std::shared_ptr<T>(t, [raw](T *) { nativeRoots().removeRoot(raw); });
    }
    static IoObject *from(IoState *s, const std::shared_ptr<T> &v) {
        return v ? IoDStruct<T>::newShared(s, v) : s->ioNil;
    }
};

} // namespace iowrap

#endif
