// iowrap bound types: IoDStruct<T>, a native record (copied) or class (by
// reference) as a VM prototype, declared by one Binding<T> beside the type.
#ifndef IOWRAP_BOUND_HPP
#define IOWRAP_BOUND_HPP

#include "functional.hpp"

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
