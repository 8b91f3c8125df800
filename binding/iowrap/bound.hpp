// iowrap bound types: IoDStruct<T>, a native record (copied) or class (by
// reference) as a VM prototype, declared by one Binding<T> beside the type.
#ifndef IOWRAP_BOUND_HPP
#define IOWRAP_BOUND_HPP

#include "functional.hpp"

#include <memory>
#include <typeindex>
#include <typeinfo>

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

namespace detail {
template <auto Get>
constexpr bool writableMember() {
    if constexpr (std::is_member_object_pointer_v<decltype(Get)>)
        return !std::is_const_v<typename MemberTraits<decltype(Get)>::Type>;
    else
        return false;
}
} // namespace detail

// How a method's or property's result that refers to an instance of a
// bound class (U &, U *) becomes an object.
enum class Return {
    automatic,         // U & and U *: referenceInternal; const U &: copy
    copy,              // a new object owning a copy
    reference,         // refers to the instance, which C++ keeps alive and deletes
    referenceInternal, // refers to a part of the receiver's instance and keeps that instance alive
    takeOwnership,     // the new object owns the instance, made by new
};

// Values for a bound method's last parameters, used when a call leaves
// them out: Method<"f", &T::f, defaultArgs<2>> for int f(int a, int b). A
// text is given as FixedString("x").
template <auto... Values>
struct DefaultArgs {
    static constexpr bool isDefaultArgs = true;
};
template <auto... Values>
inline constexpr DefaultArgs<Values...> defaultArgs{};

// The doc text of a bound method or property, which scripts read as the
// method object's `doc` slot: Method<"f", &T::f, docText<"Adds.">>.
template <FixedString Text>
struct DocText {
    static constexpr bool isDocText = true;
};
template <FixedString Text>
inline constexpr DocText<Text> docText{};

namespace detail {
template <auto V>
constexpr auto defaultValue() {
    if constexpr (requires { V.c_str(); })
        return V.c_str();
    else
        return V;
}
// A bound member's options: its return policy, defaults and doc.
template <auto... Options>
struct MemberOptions {
    static constexpr Return policy = Return::automatic;
    static constexpr NoDefaults defaults{};
    static constexpr const char *doc = nullptr;
};
template <class Option, auto O, class Next>
struct OptionLayer {
    static_assert(sizeof(Option) == 0, "a bound member's options are a Return policy, defaultArgs<...> and docText<...>");
};
template <auto O, auto... Rest>
struct MemberOptions<O, Rest...> : OptionLayer<std::remove_cv_t<decltype(O)>, O, MemberOptions<Rest...>> {};
template <Return P, class Next>
struct OptionLayer<Return, P, Next> : Next {
    static constexpr Return policy = P;
};
template <auto... Vs, auto O, class Next>
struct OptionLayer<DefaultArgs<Vs...>, O, Next> : Next {
    static constexpr Defaults<decltype(defaultValue<Vs>())...> defaults{{defaultValue<Vs>()...}};
};
template <FixedString Text, auto O, class Next>
struct OptionLayer<DocText<Text>, O, Next> : Next {
    static constexpr const char *doc = Text.c_str();
};
} // namespace detail

// A bound class method: its name and a member function of the class (or of
// a base), or a function or lambda taking the instance first (T &,
// const T &, T * or const T *). The options: a Return policy saying what a
// reference result becomes, defaultArgs<...> and docText<...>.
template <FixedString Name, auto Member, auto... Options>
struct Method : detail::MemberOptions<Options...> {
    static constexpr auto name = Name;
    static constexpr auto member = Member;
};

// A class property: a getter `name` and a setter `setName`. Get is a data
// member (a const one is read-only; one of a bound class type answers an
// object referring to it) or a getter taking the instance; Set, when
// given, a setter taking the instance and the value. Without a setter the
// property is read-only: its setter raises.
template <FixedString Name, auto Get, auto Set = nullptr, auto... Options>
struct Property : detail::MemberOptions<Options...> {
    static constexpr bool isProperty = true;
    static constexpr auto name = Name;
    static constexpr auto get = Get;
    static constexpr auto set = Set;
    static constexpr bool readOnly = std::is_null_pointer_v<decltype(Set)> && !detail::writableMember<Get>();
};

// A property that scripts read and never write, over any Get of Property.
template <FixedString Name, auto Get, auto... Options>
struct ReadOnly : Property<Name, Get, nullptr, Options...> {
    static constexpr bool readOnly = true;
};

// A static data member of the class as the prototype's getter `name` and,
// unless it is const, setter `setName`.
template <FixedString Name, auto *Pointer, auto... Options>
struct StaticProperty : detail::MemberOptions<Options...> {
    static constexpr bool isStaticProperty = true;
    static constexpr auto name = Name;
    static constexpr auto pointer = Pointer;
};

// Clones of the class share the instance of the object they are cloned
// from, as every clone of a HostRules binding does; without it a clone gets
// a copy of the instance (see IoDStruct).
struct SharedInstance {
    static constexpr bool isSharedInstance = true;
};

// A trampoline class Tr, derived from Overridable<T>, whose overrides of T's
// virtual functions run the Io method of the instance's object when it has
// one: instances made by `with`, clones and the prototype are Tr.
template <class Tr>
struct Trampoline {
    static constexpr bool isTrampoline = true;
    using Type = Tr;
};

// A function of the type, installed on its prototype; its options are
// defaultArgs<...> and docText<...>.
template <FixedString Name, auto Fn, auto... Options>
struct StaticMethod : detail::MemberOptions<Options...> {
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
// What an instance of a trampoline class knows of the object it was made
// for; null before, and after that object is freed or lets the instance go.
struct IoSelf {
    IoObject *object = nullptr;
};

// The Io overrides, and the bound C++ functions that scripts called, running
// on this thread for trampoline instances. While either runs for an
// instance, a virtual call of that name on the instance runs the C++ body:
// an Io method reaching the C++ one (resend, super) does not recurse.
struct Overriding {
    const void *instance;
    const char *name;
};
inline thread_local std::vector<Overriding> overriding;

inline bool isOverriding(const void *instance, const char *name) {
    for (const Overriding &o : overriding)
        if (o.instance == instance && std::strcmp(o.name, name) == 0)
            return true;
    return false;
}

// Marks `name` running for `instance`; a null instance marks nothing.
class OverrideScope {
public:
    OverrideScope(const void *instance, const char *name) : instance_(instance) {
        if (instance)
            overriding.push_back({instance, name});
    }
    ~OverrideScope() {
        if (instance_)
            overriding.pop_back();
    }
    OverrideScope(const OverrideScope &) = delete;
    OverrideScope &operator=(const OverrideScope &) = delete;

private:
    const void *instance_;
};

[[noreturn]] inline void pureVirtual(const char *type, const char *name) {
    throw std::logic_error(std::string("pure virtual ") + type + "::" + name + " has no Io method");
}
} // namespace detail

// The base of a trampoline class for Base: its overrides call ioOverride
// (through IOWRAP_OVERRIDE), which runs the Io method of that name when the
// instance's object or one of its protos holds one, else the C++ body.
template <class Base>
class Overridable : public Base, public detail::IoSelf {
public:
    using Base::Base;
    Overridable() = default;
    // A copy of a Base, so that a copy the binding makes is a trampoline.
    explicit Overridable(const Base &b) : Base(b) {}

    // The object the instance was made for, while it lives.
    IoObject *ioObject() const { return object; }

protected:
    template <class R, class Body, class... A>
    R ioOverride(const char *name, Body &&body, const A &...args) const {
        IoObject *self = object;
        const detail::IoSelf *key = this;
        if (!self || detail::isOverriding(key, name))
            return body();
        IoState *state = IoObject_state(self);
        IoSymbol *slot = IoState_symbolWithCString_(state, name);
        // Nothing may reach the object but this instance: making the symbol
        // may have freed it.
        if (!(self = object))
            return body();
        IoObject *found = IoObject_getSlot_(self, slot);
        if (!found || found == state->ioNil || hasTypeName(found, "CFunction"))
            return body();
        detail::OverrideScope running(key, name);
        return detail::resultOf<R>(detail::ScriptGuard::call(state, self, name, args...));
    }
};

// The body of an override in a trampoline class: the Io method `name` when
// the object has one, else Base::name.
#define IOWRAP_OVERRIDE(Ret, Base, name, ...)                                                                      \
    return this->template ioOverride<Ret>(#name, [&]() -> Ret { return Base::name(__VA_ARGS__); } __VA_OPT__(, ) \
                                              __VA_ARGS__)
// The same for a pure virtual function: without an Io method it throws.
#define IOWRAP_OVERRIDE_PURE(Ret, Base, name, ...)                                                                 \
    return this->template ioOverride<Ret>(                                                                         \
        #name, [&]() -> Ret { ::iowrap::detail::pureVirtual(#Base, #name); } __VA_OPT__(, ) __VA_ARGS__)

namespace detail {
// Per bound class, keyed by its clone callback: how its objects reach the
// bound types it derives from, and give their instance away.
struct Kin {
    void *(*upcast)(void *instance, const void *key); // as the type of `key`
    bool (*derives)(const void *key);                 // from the type of `key` (or is it)
    NativeRoots::Release (*ownRelease)(const void *instance); // when an object owns it, or null
};
// Filled before main; never freed.
inline std::unordered_map<void *, Kin> &kins() {
    static auto *k = new std::unordered_map<void *, Kin>;
    return *k;
}

// A bound method's callable: a member function, or a function or lambda
// taking the instance first (Self) and then the arguments.
template <class F>
struct FreeTraits;
template <class R, class S, class... A>
struct FreeTraits<R (*)(S, A...)> : Signature<R, A...> {
    using Self = S;
};
template <class R, class S, class... A>
struct FreeTraits<R (*)(S, A...) noexcept> : FreeTraits<R (*)(S, A...)> {};
template <class L, class R, class S, class... A>
struct FreeTraits<R (L::*)(S, A...) const> : FreeTraits<R (*)(S, A...)> {};
template <class L, class R, class S, class... A>
struct FreeTraits<R (L::*)(S, A...) const noexcept> : FreeTraits<R (*)(S, A...)> {};

template <class F>
auto methodTraits() {
    if constexpr (std::is_member_function_pointer_v<F>)
        return std::type_identity<CallableTraits<F>>{};
    else if constexpr (std::is_pointer_v<F>)
        return std::type_identity<FreeTraits<F>>{};
    else
        return std::type_identity<FreeTraits<decltype(&F::operator())>>{};
}
template <class F>
using MethodTraits = typename decltype(methodTraits<std::remove_cv_t<F>>())::type;

// Sig answering R instead.
template <class Sig, class R>
struct WithResult : Sig {
    using Result = R;
};

// A result referring to an instance of the bound class U, by policy P; the
// owner is the receiver's storage.
template <class U, Return P>
struct Returned {
    U *instance;
    void *owner;
};

// As a one-type tuple, the X of a binding's member that is Marker<X>; for
// any other member an empty tuple.
template <template <class> class Marker, class M>
struct Marked {
    using type = std::tuple<>;
};
template <template <class> class Marker, class X>
struct Marked<Marker, Marker<X>> {
    using type = std::tuple<X>;
};
template <class Found, class Otherwise>
struct FirstOf {
    using type = Otherwise;
};
template <class F, class... Rest, class Otherwise>
struct FirstOf<std::tuple<F, Rest...>, Otherwise> {
    using type = F;
};
template <class Found, class Otherwise>
using FirstOr = typename FirstOf<Found, Otherwise>::type;

// The X of each member Marker<X> of a binding, in order, as a tuple.
template <template <class> class Marker, class Members>
struct Collect;
template <template <class> class Marker, class... Ms>
struct Collect<Marker, std::tuple<Ms...>> {
    using type = decltype(std::tuple_cat(std::declval<typename Marked<Marker, Ms>::type>()...));
};
} // namespace detail

// ---------------------------------------------------------------------------
// IoDStruct<T>: a native record or class as a VM prototype.
//
// Storage: every VM object of T points at native storage holding exactly one
// pin on it while the object lives; the tag's free callback removes that pin.
// A record object owns its own storage (value semantics). A class object
// refers to an instance: a clone gets a copy of the instance of the object
// it is cloned from, made by the copy constructor of the instance's type (by
// the default one when there is no copy constructor), unless the binding
// lists SharedInstance or HostRules, or no such constructor is known: then
// clones share the instance (reference semantics). An abstract class, or
// one without a default constructor, has a prototype without an instance;
// `with` makes objects that have one.

template <class T>
struct IoDStruct {
    using B = Binding<T>;
    static_assert(BoundRecord<T> || BoundClass<T>, "declare Binding<T> beside the type");
    static constexpr bool isClass = B::isClass;
    static constexpr const char *name = B::name.c_str();

private:
    template <class X>
    static constexpr bool lists = []<class... Ms>(std::tuple<Ms...> *) {
        return (std::is_same_v<Ms, X> || ...);
    }(static_cast<typename B::Members *>(nullptr));

    template <template <class> class Marker>
    using Collected = typename detail::Collect<Marker, typename B::Members>::type;

public:
    // The rules the binding's members convert by.
    using Rules = std::conditional_t<lists<HostRules>, HostRules,
                                     std::conditional_t<lists<NativeRules>, NativeRules, StrictRules>>;
    static constexpr bool sharesInstance = lists<SharedInstance> || std::is_same_v<Rules, HostRules>;
    // The trampoline class, or void.
    using Tramp = detail::FirstOr<Collected<Trampoline>, void>;
    static constexpr bool overridable = !std::is_void_v<Tramp>;
    // What instances of the type are made as: the trampoline class when the
    // binding names one.
    using Made = std::conditional_t<overridable, Tramp, T>;
    static_assert([] {
        if constexpr (overridable)
            return std::is_base_of_v<Overridable<T>, Tramp>;
        return true;
    }(), "a Trampoline<Tr> derives from iowrap::Overridable<T>");

    // Whether the type traces while its state does; an addon's types never
    // do (addProto).
    static inline bool traced = true;
    static bool traces(IoState *state) { return traced && tracesBoundTypes(state); }

    // Registration: the prototype, kept in its state's data under this
    // type's key.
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
        (void)kinRegistered;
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
        if constexpr (!isClass) {
            T *storage = new T();
            nativeRoots().addRoot(storage, &detail::release<T, T>);
            IoObject_setDataPointer_(self, storage);
        } else if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
            using P = std::conditional_t<overridable && std::is_default_constructible_v<Made>, Made, T>;
            own(self, new P());
        }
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

    // The prototype in `state`, made and registered on first use.
    static IoObject *ensureProto(IoState *state) {
        if (IoObject *p = registeredProto(state))
            return p;
        IoObject *p = proto(state);
        nativeRoots().registerProto(&typeKey, state, p);
        return p;
    }

    static void registerProto(IoState *state) {
        if (isRegisteredProto(state))
            return;
        refuseCoreName(state);
        IoObject_setSlot_to_(IoState_lobby(state), IOSYMBOL(state, B::name.view()), ensureProto(state));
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

    // A clone owning `t`, which must come from `new U`. The registry
    // releases `t` when the last object referring to it is freed; a caller
    // that keeps using `t` holds a pin of its own (nativeRoots().addRoot).
    template <class U>
        requires(isClass && std::derived_from<U, T>)
    static IoObject *newWithData(IoState *state, U *t) {
        if (t == nullptr)
            throw AssertionFailure(std::string(name) + "::newWithData given a null instance");
        IoObject *child = newBare(state);
        own(child, t);
        return child;
    }

    // A clone sharing the instance that `t` owns with C++: the instance
    // lives while either side holds it.
    template <class U>
        requires(isClass && std::derived_from<U, T>)
    static IoObject *newShared(IoState *state, std::shared_ptr<U> t) {
        if (!t)
            throw AssertionFailure(std::string(name) + "::newShared given a null instance");
        (void)knownKind<U>;
        IoObject *child = newBare(state);
        T *own = t.get();
        nativeRoots().addRoot(own, &releaseShared, new std::shared_ptr<T>(std::move(t)));
        IoObject_setDataPointer_(child, own);
        attach(own, child, false);
        return child;
    }

    // A clone referring to `t`, which it does not own: with `owner` (pinned
    // storage holding `t`) it keeps the owner alive; without, C++ keeps `t`
    // alive and deletes it.
    static IoObject *newReferring(IoState *state, T *t, void *owner)
        requires isClass
    {
        IoObject *child = newBare(state);
        if (owner) {
            nativeRoots().addRoot(owner);
            nativeRoots().addRoot(t, &unpin, owner);
        } else {
            nativeRoots().addRoot(t, &NativeRoots::notOwned);
        }
        IoObject_setDataPointer_(child, t);
        attach(t, child, false);
        return child;
    }

    // A clone owning a copy of `t`, a trampoline instance when the type has
    // one.
    static IoObject *newCopy(IoState *state, const T &t)
        requires isClass
    {
        if constexpr (std::is_constructible_v<Made, const T &>)
            return newWithData(state, new Made(t));
        else
            return newWithData(state, new T(t));
    }

    static T *data(IoObject *self) { return static_cast<T *>(IoObject_dataPointer(self)); }

    static bool is_(IoObject *self) { return IoObject_hasCloneFunc_(self, &rawClone) != 0; }

    // The T behind an object of T or of a type bound with T as a Base, or
    // null.
    static T *instance(IoObject *self) {
        if (is_(self))
            return data(self);
        const detail::Kin *k = kinOf(self);
        if (!k || !IoObject_dataPointer(self))
            return nullptr;
        return static_cast<T *>(k->upcast(IoObject_dataPointer(self), &typeKey));
    }

    // Whether `self` is an object of T or of a type derived from it, with an
    // instance or without.
    static bool isKind(IoObject *self) {
        if (is_(self))
            return true;
        const detail::Kin *k = kinOf(self);
        return k && k->derives(&typeKey);
    }

    // The instance of an argument or converted value `o`, which must have one.
    static T *instanceOf(IoObject *o) {
        if (T *t = instance(o))
            return t;
        if (isKind(o))
            detail::raiseValue(o, noInstance(o));
        detail::raiseKind(o, name);
    }

    // `o`'s instance moved out of it to C++, when `o` alone holds it and
    // deleting it as a T is sound; null otherwise. `o` has no instance
    // after.
    static T *take(IoObject *o) {
        void *raw = IoObject_dataPointer(o);
        const detail::Kin *k = kinOf(o);
        if (!raw || !k)
            return nullptr;
        T *t = static_cast<T *>(k->upcast(raw, &typeKey));
        const NativeRoots::Release release = k->ownRelease(raw);
        if (!release || (!std::has_virtual_destructor_v<T> && release != &detail::release<T, T>))
            return nullptr;
        if (!nativeRoots().take(raw, release))
            return nullptr;
        IoObject_setDataPointer_(o, nullptr);
        if constexpr (std::is_polymorphic_v<T>)
            if (auto *h = dynamic_cast<detail::IoSelf *>(t); h && h->object == o)
                h->object = nullptr;
        return t;
    }

    // `p`, a T, as the bound type whose key is `key` (T or one of its bases).
    static void *upcast(void *p, const void *key) {
        if (key == &typeKey)
            return p;
        return upcastBases(static_cast<T *>(p), key, static_cast<typename B::Members *>(nullptr));
    }

    static bool derives(const void *key) {
        return key == &typeKey || [key]<class... Ms>(std::tuple<Ms...> *) {
            return (IoDStruct<Ms>::derives(key) || ...);
        }(static_cast<Collected<Base> *>(nullptr));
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
            T *p = data(self);
            if (!p)
                return child;
            const Kind *k = sharesInstance ? nullptr : kindOf(p);
            if (T *fresh = k && k->copy ? k->copy(p) : nullptr) {
                nativeRoots().addRoot(fresh, k->release);
                IoObject_setDataPointer_(child, fresh);
                attach(fresh, child, true);
            } else {
                nativeRoots().addRoot(p);
                IoObject_setDataPointer_(child, p);
            }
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
        if (p) {
            if constexpr (isClass)
                detach(static_cast<T *>(p), self);
            nativeRoots().removeRoot(p);
        }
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
            detail::checkCount<Rules>(self, m, "show");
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
            detail::checkCount<Rules>(self, m, F::name.c_str());
            return detail::resultObject<typename F::Type>(IoObject_state(self), receiver(self, m)->*F::member);
        });
    }

    // Stores argument 0 in the receiver's Member. By the host rules only
    // argument 0 is evaluated and nothing is counted.
    template <auto Member, class V>
    static IoObject *assignMember(IoObject *self, IoObject *locals, IoObject *m, const char *setter) {
        detail::checkCount<Rules, std::tuple<V>>(self, m, setter);
        T *object = receiver(self, m);
        object->*Member = detail::argument<Rules, V>(IoMessage_locals_valueArgAt_(m, locals, 0), 0, setter, m);
        return self;
    }

    template <class F>
    static IoObject *setterFunc(IoObject *self, IoObject *locals, IoObject *m) {
        return detail::answerOrRaise(self, m, [&] {
            return assignMember<F::member, typename F::Type>(self, locals, m, setterNameOf<F::name>.data());
        });
    }

    // What a result of type R becomes by policy P: Answer is the type the
    // adapter converts, and wrap turns the call's result into it.
    template <class R, Return P>
    struct ResultOf {
        using U = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<R>>>;
        static constexpr bool refers = (std::is_lvalue_reference_v<R> || std::is_pointer_v<R>) && BoundClass<U>;
        static_assert(refers || P == Return::automatic,
                      "a return policy is for a result that is a reference or pointer to a bound class");
        static constexpr Return policy =
            P != Return::automatic ? P
            : (std::is_lvalue_reference_v<R> && std::is_const_v<std::remove_reference_t<R>>) ? Return::copy
                                                                                               : Return::referenceInternal;
        using Answer = std::conditional_t<refers, detail::Returned<U, policy>, R>;

        template <class Call>
        static decltype(auto) wrap(IoObject *self, Call &&call) {
            if constexpr (!refers) {
                return call();
            } else if constexpr (std::is_pointer_v<R>) {
                return Answer{const_cast<U *>(call()), IoObject_dataPointer(self)};
            } else {
                return Answer{const_cast<U *>(&call()), IoObject_dataPointer(self)};
            }
        }
    };

    // Calls the bound method through virtual dispatch. By the host rules a
    // method without parameters ignores the message's arguments, and one
    // with parameters has them counted with IOASSERT like IoFunctionWrap.
    template <class M>
    using MethodSig = detail::MethodTraits<decltype(M::member)>;
    // A method's signature with the result the adapter converts.
    template <class M>
    using MethodCall =
        detail::WithResult<MethodSig<M>, typename ResultOf<typename MethodSig<M>::Result, M::policy>::Answer>;

    template <class M>
    static IoObject *methodCallerFunc(IoObject *self, IoObject *locals, IoObject *m) {
        using Sig = MethodSig<M>;
        static_assert(Sig::ok, "parameters must be taken by value or by const reference");
        checkSelf<Sig>();
        using Result = ResultOf<typename Sig::Result, M::policy>;
        using CallSig = MethodCall<M>;
        constexpr bool host = std::is_same_v<Rules, HostRules>;
        constexpr int least = Sig::arity - std::remove_cvref_t<decltype(M::defaults)>::count;
        if constexpr (host && Sig::arity > 0)
            IOASSERT(self, m, IoMessage_argCount(m) <= Sig::arity && IoMessage_argCount(m) >= least, "args error");
        return detail::answerOrRaise(self, m, [&]() -> IoObject * {
            T *object = receiver(self, m);
            // the C++ function runs, not an Io method overriding it
            detail::OverrideScope running(hookOf(object), M::name.c_str());
            auto call = [self, object](auto &&...args) -> decltype(auto) {
                return Result::wrap(self, [&]() -> decltype(auto) {
                    return invokeOn<M::member>(object, std::forward<decltype(args)>(args)...);
                });
            };
            if constexpr (host && Sig::arity == 0)
                return detail::answer<typename CallSig::Result>(self, call);
            else
                return detail::callWith<Rules, CallSig>(self, locals, m, M::name.c_str(), call, M::defaults);
        });
    }

    // A property's getter: the member's value, or the getter's answer; a
    // member of a bound class type answers an object referring to it.
    template <class P>
    static decltype(auto) propertyValue(T *object) {
        if constexpr (std::is_member_object_pointer_v<decltype(P::get)>) {
            return (object->*P::get);
        } else {
            using Sig = detail::MethodTraits<decltype(P::get)>;
            static_assert(Sig::arity == 0, "a property's getter takes nothing but the instance");
            checkSelf<Sig>();
            return invokeOn<P::get>(object);
        }
    }
    template <class P>
    using PropertyResult = ResultOf<decltype(propertyValue<P>(nullptr)), P::policy>;
    template <class P>
    using PropertyAnswer = typename PropertyResult<P>::Answer;
    // The value a property's setter takes.
    template <class P, class = std::remove_cv_t<decltype(P::set)>>
    struct SetterTakes {
        using type = std::tuple_element_t<0, typename detail::MethodTraits<decltype(P::set)>::Args>;
    };
    template <class P>
    struct SetterTakes<P, std::nullptr_t> {
        using type = std::remove_cvref_t<decltype(propertyValue<P>(nullptr))>;
    };
    template <class P>
    using PropertyValue = typename SetterTakes<P>::type;

    template <class P>
    static IoObject *propertyGetter(IoObject *self, IoObject *, IoObject *m) {
        return detail::answerOrRaise(self, m, [&] {
            detail::checkCount<Rules>(self, m, P::name.c_str());
            T *object = receiver(self, m);
            using Result = PropertyResult<P>;
            return detail::answer<typename Result::Answer>(self, [&] {
                return Result::wrap(self, [object]() -> decltype(auto) { return propertyValue<P>(object); });
            });
        });
    }

    // A property's setter; a read-only property's raises.
    template <class P>
    static IoObject *propertySetter(IoObject *self, IoObject *locals, IoObject *m) {
        return detail::answerOrRaise(self, m, [&]() -> IoObject * {
            const char *setter = setterNameOf<P::name>.data();
            if constexpr (P::readOnly) {
                refuse(IoObject_state(self), m, std::string("'") + P::name.c_str() + "' is a read-only property of " + name);
            } else if constexpr (std::is_null_pointer_v<decltype(P::set)>) {
                using V = typename detail::MemberTraits<std::remove_cv_t<decltype(P::get)>>::Type;
                return assignMember<P::get, V>(self, locals, m, setter);
            } else {
                using Sig = detail::MethodTraits<decltype(P::set)>;
                static_assert(Sig::arity == 1, "a property's setter takes the instance and the value");
                checkSelf<Sig>();
                T *object = receiver(self, m);
                return detail::callWith<Rules, detail::WithResult<Sig, void>>(self, locals, m, setter, [object](auto &&value) {
                    invokeOn<P::set>(object, std::forward<decltype(value)>(value));
                });
            }
        });
    }

    // This type's own methods and properties, and its bases', on `self`.
    static void addOwnMembers(IoState *state, IoObject *self) {
        addBaseMembers(state, self, static_cast<typename B::Members *>(nullptr));
        addMethodsOf(state, self, static_cast<typename B::Members *>(nullptr));
    }

private:

    // How an instance of the dynamic type U is copied (null: it cannot be)
    // and released.
    struct Kind {
        T *(*copy)(const T *);
        NativeRoots::Release release;
    };
    // Filled before main; never freed.
    static std::unordered_map<std::type_index, Kind> &kinds() {
        static auto *k = new std::unordered_map<std::type_index, Kind>;
        return *k;
    }
    template <class U>
    static T *copyAs(const T *p) {
        if constexpr (std::is_abstract_v<U>) {
            return nullptr;
        } else if constexpr (std::is_copy_constructible_v<U>) {
            if constexpr (std::is_same_v<U, T>)
                return new U(*p);
            else
                return new U(dynamic_cast<const U &>(*p));
        } else if constexpr (std::is_default_constructible_v<U>) {
            return new U();
        } else {
            return nullptr;
        }
    }
    template <class U>
    static inline const bool knownKind =
        (kinds().emplace(std::type_index(typeid(U)), Kind{&copyAs<U>, &detail::release<T, U>}), true);

    static const Kind *kindOf(const T *p) {
        (void)knownKind<T>;
        const std::type_index type = [p] {
            if constexpr (std::is_polymorphic_v<T>)
                return std::type_index(typeid(*p));
            else
                return std::type_index(typeid(T));
        }();
        const auto &k = kinds();
        auto it = k.find(type);
        return it == k.end() ? nullptr : &it->second;
    }

    // `self` owning `t`, made by `new U`.
    template <class U>
    static void own(IoObject *self, U *t) {
        static_assert(std::is_polymorphic_v<T> || std::is_same_v<U, T> || sharesInstance,
                      "clones copy an instance by its type: bind a derived class of a non-polymorphic one as its own type");
        (void)knownKind<U>;
        T *storage = t;
        nativeRoots().addRoot(storage, &detail::release<T, U>);
        IoObject_setDataPointer_(self, storage);
        attach(storage, self, false);
    }

    // A trampoline instance learns the object it belongs to (`force`: a new
    // copy's), and forgets it when that object goes.
    static void attach(T *t, IoObject *o, bool force) {
        if constexpr (overridable)
            if (auto *h = dynamic_cast<detail::IoSelf *>(t); h && (force || !h->object))
                h->object = o;
    }
    static const detail::IoSelf *hookOf(T *t) {
        if constexpr (overridable)
            return dynamic_cast<const detail::IoSelf *>(t);
        else
            return nullptr;
    }
    static void detach(T *t, IoObject *o) {
        if constexpr (overridable)
            if (auto *h = dynamic_cast<detail::IoSelf *>(t); h && h->object == o)
                h->object = nullptr;
    }

    static NativeRoots::Release ownRelease(const void *instance) {
        const Kind *k = kindOf(static_cast<const T *>(instance));
        return k ? k->release : nullptr;
    }

    static const detail::Kin *kinOf(IoObject *self) {
        const auto &k = detail::kins();
        auto it = k.find(reinterpret_cast<void *>(IoObject_tag(self)->cloneFunc));
        return it == k.end() ? nullptr : &it->second;
    }

    static std::string noInstance(IoObject *o) {
        return std::string(IoObject_name(o)) + " has no instance: make one with with(...)";
    }

    template <class M>
    static constexpr bool isBaseMember = requires { M::isBase; };
    template <class M>
    static constexpr bool isCtorMember = requires { M::isCtor; };
    // Members that add no slot of their own.
    template <class M>
    static constexpr bool addsNoSlot = isBaseMember<M> || isCtorMember<M> || requires { M::isRules; } ||
                                       requires { M::isSharedInstance; } || requires { M::isTrampoline; };

    using FirstBase = detail::FirstOr<Collected<Base>, void>;

    static inline const bool kinRegistered =
        (detail::kins()[reinterpret_cast<void *>(&rawClone)] = detail::Kin{&upcast, &derives, &ownRelease}, true);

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
    static void unpin(void *owner) { nativeRoots().removeRoot(owner); }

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
    // send them to an object that only inherits them, or to one without an
    // instance. Refuse such receivers.
    static T *receiver(IoObject *self, IoObject *m) {
        if (T *t = instance(self))
            return t;
        if (isKind(self))
            refuse(IoObject_state(self), m, noInstance(self));
        refuse(IoObject_state(self), m, std::string("Receiver is '") + IoObject_name(self) + "'. expected '" + name + "'.");
    }

    // A method's callable on `object`.
    template <auto F, class... A>
    static decltype(auto) invokeOn(T *object, A &&...args) {
        if constexpr (std::is_member_function_pointer_v<decltype(F)>) {
            constexpr auto f = F;
            return (object->*f)(std::forward<A>(args)...);
        }
        else if constexpr (std::is_pointer_v<typename detail::MethodTraits<decltype(F)>::Self>)
            return F(object, std::forward<A>(args)...);
        else
            return F(*object, std::forward<A>(args)...);
    }

    // A callable taking the instance takes it as T or a base of T.
    template <class Sig>
    static constexpr void checkSelf() {
        if constexpr (requires { typename Sig::Self; }) {
            using S = typename Sig::Self;
            using C = std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<S>>>;
            static_assert((std::is_lvalue_reference_v<S> || std::is_pointer_v<S>) && std::derived_from<T, C>,
                          "a method written as a function takes the instance first, as T &, const T &, T * or const T *");
        }
    }

    // A new object of T made with the constructor taking `args`.
    template <class... A>
    static IoObject *construct(IoState *state, A &&...args) {
        if constexpr (isClass) {
            static_assert(!std::is_abstract_v<Made>, "an abstract class is made through its Trampoline<...>");
            return newWithData(state, new Made(std::forward<A>(args)...));
        } else {
            return newWithData(state, T(std::forward<A>(args)...));
        }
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

    template <class... Ms>
    static void addMethodsOf(IoState *state, IoObject *self, std::tuple<Ms...> *) {
        (
            [&] {
                if constexpr (!addsNoSlot<Ms> && !requires { Ms::isStatic; } && !requires { Ms::isStaticProperty; })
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
        if constexpr (addsNoSlot<M>) {
            // the prototype's proto, `with`, the rules and the clone rule
        } else if constexpr (requires { M::isStatic; }) {
            describe<M>(def<Rules>(self, M::name.c_str(), M::fn, M::defaults));
        } else if constexpr (requires { M::isStaticProperty; }) {
            using V = std::remove_reference_t<decltype(*M::pointer)>;
            describe<M>(def<Rules>(self, M::name.c_str(), []() -> std::remove_cv_t<V> { return *M::pointer; }));
            if constexpr (!std::is_const_v<V>)
                describe<M>(def<Rules>(self, setterNameOf<M::name>.data(),
                                       [](std::remove_cv_t<V> v) { *M::pointer = std::move(v); }));
        } else if constexpr (requires { M::isProperty; }) {
            using Value = detail::Signature<PropertyAnswer<M>>;
            addMethod<M, Value>(state, self, M::name.view(), &propertyGetter<M>);
            addMethod<M, detail::Signature<void, PropertyValue<M>>>(state, self, setterName<M>(), &propertySetter<M>);
        } else {
            addMethod<M, MethodCall<M>>(state, self, M::name.view(), &methodCallerFunc<M>);
        }
    }

    // The C function `fn` as the method `name` of `self`, described by the
    // signature Sig and the member's options.
    template <class M, class Sig>
    static void addMethod(IoState *state, IoObject *self, std::string_view name, IoMethodFunc *fn) {
        IoObject *method = IoObject_addMethod_(self, IOSYMBOL(state, name), fn);
        describe<M>(method, detail::signatureOf<Rules, Sig>(std::string(name), M::defaults));
    }

    template <class M>
    static void describe(IoObject *method, const std::string &signature) {
        const std::string doc = M::doc ? M::doc : "";
        detail::describeMethod(method, signature, M::doc ? &doc : nullptr);
    }
    // A method def made: its own signature, the member's doc.
    template <class M>
    static void describe(IoObject *method) {
        IoState *state = IoObject_state(method);
        if (M::doc)
            IoObject_setSlot_to_(method, IOSYMBOL(state, "doc"), Convert<std::string>::from(state, M::doc));
    }

    template <class F>
    static std::string_view setterName() {
        return {setterNameOf<F::name>.data(), F::name.size() + 3};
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
            IoObject_addMethod_(self, IOSYMBOL(state, F::name.view()), &getterFunc<F>);
            IoObject_addMethod_(self, IOSYMBOL(state, setterName<F>()), &setterFunc<F>);
        }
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
    static bool accepts(IoObject *o) { return detail::isNil(o) || IoDStruct<T>::isKind(o); }
    static T *to(IoObject *o) { return detail::isNil(o) ? nullptr : IoDStruct<T>::instanceOf(o); }
};

template <BoundClass T>
struct Convert<const T *> {
    static constexpr bool checksItself = true;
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
    static T to(IoObject *o) { return *IoDStruct<T>::instanceOf(o); }
    static IoObject *from(IoState *s, const T &v) { return IoDStruct<T>::newCopy(s, v); }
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

// Ownership moves: a result's instance goes to a new object, which deletes
// it with its last clone; an argument takes the instance out of its object,
// which must hold it alone (no clone, C++ share or owner holds it too), and
// the object has no instance after. nil is an empty pointer.
template <BoundClass T>
struct Convert<std::unique_ptr<T>> {
    static constexpr bool checksItself = true;
    static std::string kind() { return IoDStruct<T>::name; }
    static bool accepts(IoObject *o) { return Convert<T *>::accepts(o); }
    static std::unique_ptr<T> to(IoObject *o) {
        if (detail::isNil(o))
            return nullptr;
        IoDStruct<T>::instanceOf(o);
        if (T *t = IoDStruct<T>::take(o))
            return std::unique_ptr<T>(t);
        detail::raiseValue(o, std::string("the ") + IoObject_name(o) +
                                  " is held by more than its object (a clone, C++ or its owner): it cannot move to C++");
    }
    // The result is the adapter's own temporary: its instance moves.
    static IoObject *from(IoState *s, const std::unique_ptr<T> &v) {
        T *t = const_cast<std::unique_ptr<T> &>(v).release();
        return t ? IoDStruct<T>::newWithData(s, t) : s->ioNil;
    }
};

// A method's result referring to an instance, by its return policy.
template <class U, Return P>
    requires BoundClass<U>
struct Convert<detail::Returned<U, P>> {
    static std::string kind() { return IoDStruct<U>::name; }
    static IoObject *from(IoState *s, const detail::Returned<U, P> &r) {
        if (!r.instance)
            return s->ioNil;
        if constexpr (P == Return::copy)
            return IoDStruct<U>::newCopy(s, *r.instance);
        else if constexpr (P == Return::takeOwnership)
            return IoDStruct<U>::newWithData(s, r.instance);
        else
            return IoDStruct<U>::newReferring(s, r.instance, P == Return::reference ? nullptr : r.owner);
    }
};

} // namespace iowrap

#endif
