// iowrap function adapters: argument parsing, IoFunctionWrap for a native
// function given at compile time, def and overload for any callable. One
// pipeline serves them all, with the rule family (HostRules or StrictRules)
// as its parameter: one signature trait, one argument pack, one result
// conversion, and failures raised from the adapter's own frame once
// everything its call made is gone.
#ifndef IOWRAP_FUNCTIONAL_HPP
#define IOWRAP_FUNCTIONAL_HPP

#include "cast.hpp"

#include <functional>
#include <memory>

namespace iowrap {

namespace detail {

// ---------------------------------------------------------------------------
// Signatures

template <class A>
using Param = std::remove_cvref_t<A>;

template <class A>
constexpr bool passable = !(std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>);

// Parameter and result types of a callable, and for a member the class.
template <class R, class... A>
struct Signature {
    using Result = R;
    using Args = std::tuple<Param<A>...>;
    static constexpr int arity = static_cast<int>(sizeof...(A));
    static constexpr bool ok = (passable<A> && ...);
};

template <class F>
struct CallableTraits : CallableTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct CallableTraits<R (*)(A...)> : Signature<R, A...> {};
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : Signature<R, A...> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...)> : Signature<R, A...> {
    using Class = C;
};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const> : CallableTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (C::*)(A...)> {};

// A data member: its class and type.
template <class M>
struct MemberTraits;
template <class C, class V>
struct MemberTraits<V C::*> {
    using Class = C;
    using Type = V;
};

// ---------------------------------------------------------------------------
// Arguments

// Converted arguments made in place, left to right: braced initialisation
// orders the elements, and each prvalue initialises its member directly
// (a std::tuple would move every element once more).
template <std::size_t I, class T>
struct ArgSlot {
    T value;
};

template <class Indexes, class... Ts>
struct ArgPackOf;

template <std::size_t... Is, class... Ts>
struct ArgPackOf<std::index_sequence<Is...>, Ts...> : ArgSlot<Is, Ts>... {
    template <class Call>
    decltype(auto) apply(Call &call) {
        return std::invoke(call, std::move(static_cast<ArgSlot<Is, Ts> &>(*this).value)...);
    }
};

template <class... Ts>
using ArgPack = ArgPackOf<std::index_sequence_for<Ts...>, Ts...>;

// A parameter type without a conversion fails the build here, naming T.
template <class T>
constexpr bool hasParameterConversion() {
    static_assert(ConvertibleTo<T>, "no conversion from a VM object to this parameter type (T)");
    return ConvertibleTo<T>;
}

// One argument, converted by the strict rules with its place known for the
// error text.
template <class T>
[[gnu::noinline]] T checkedArgument(IoObject *o, int index, const char *method, IoObject *m, IoObject *locals) {
    ArgumentScope place(index, method, m, locals);
    return strictTo<T>(o);
}

template <class T>
constexpr bool isOptional = false;
template <class T>
constexpr bool isOptional<std::optional<T>> = true;

// Whether T's rule asks for the sender's context (std::function: a method
// given as the argument runs there when C++ calls it, as a method called
// with `call` runs in its caller's).
template <class T>
constexpr bool takesSender = requires { requires Convert<T>::takesSender; };

// Argument `index` by the rules of the family. By the native rules a
// std::optional argument left out is empty; given, it converts as its value.
template <class Rules, class T>
T argument(IoObject *o, int index, const char *method, IoObject *m) {
    if constexpr (std::is_same_v<Rules, NativeRules> && isOptional<T>) {
        if (index >= IoMessage_argCount(m))
            return std::nullopt;
        return argument<Rules, typename T::value_type>(o, index, method, m);
    }
    AdapterScope converting;
    if constexpr (std::is_same_v<Rules, HostRules>)
        return hostTo<T>(o);
    else
        return quickTo<T>(o, [&] { return checkedArgument<T>(o, index, method, m, nullptr); });
}

// Argument `index`; a T that takes it gets the sender's context, `locals`.
template <class Rules, class T>
[[gnu::always_inline]] inline T argumentFrom(IoObject *o, int index, const char *method, IoObject *m, IoObject *locals) {
    if constexpr (takesSender<T> && !std::is_same_v<Rules, HostRules>) {
        AdapterScope converting;
        return checkedArgument<T>(o, index, method, m, locals);
    } else {
        return argument<Rules, T>(o, index, method, m);
    }
}

// Values for the last parameters of a callable, used when a call leaves
// them out.
template <class... Ds>
struct Defaults {
    static constexpr bool isDefaults = true;
    static constexpr int count = static_cast<int>(sizeof...(Ds));
    std::tuple<Ds...> values;
};
using NoDefaults = Defaults<>;

// A default value as a signature shows it.
template <class D>
std::string defaultText(const D &v) {
    if constexpr (std::is_same_v<D, bool>)
        return v ? "true" : "false";
    else if constexpr (std::is_arithmetic_v<D>)
        return numberText(static_cast<double>(v));
    else if constexpr (std::is_convertible_v<const D &, std::string_view>)
        return "\"" + std::string(std::string_view(v)) + "\"";
    else if constexpr (std::is_same_v<D, std::nullopt_t>)
        return "nil";
    else if constexpr (requires { Convert<D>::nameOf(v); })
        return Convert<D>::nameOf(v);
    else if constexpr (std::is_enum_v<D>)
        return numberText(static_cast<double>(static_cast<std::underlying_type_t<D>>(v)));
    else
        return "...";
}

// The kind a call answers, for signatures: nothing for a function without
// a result (it answers its receiver).
template <class R>
std::string resultText() {
    if constexpr (std::is_void_v<R>)
        return {};
    else
        return " -> " + kindOf<std::remove_cvref_t<R>>();
}

// What holds a parameter's value for the call: the parameter's type, or
// for one that refers to storage (std::span) the storage its rule names.
template <class T>
struct StoredAs {
    using type = T;
};
template <class T>
    requires requires { typename Convert<T>::Argument; }
struct StoredAs<T> {
    using type = typename Convert<T>::Argument;
};
template <class T>
using Stored = typename StoredAs<T>::type;

template <class Rules, class Args>
struct Arguments;

template <class Rules, class... Ts>
struct Arguments<Rules, std::tuple<Ts...>> {
    static constexpr int arity = static_cast<int>(sizeof...(Ts));
    static constexpr bool convertible = (hasParameterConversion<Stored<Ts>>() && ...);

    // Parameter I's value: argument I converted, or its default when the
    // call leaves it out.
    template <std::size_t I, class ValueAt, class D>
    static auto at(ValueAt &valueAt, const char *method, IoObject *m, IoObject *locals, const D &defaults) {
        using T = Stored<std::tuple_element_t<I, std::tuple<Ts...>>>;
        constexpr int first = arity - D::count;
        if constexpr (static_cast<int>(I) >= first) {
            static_assert(std::is_constructible_v<T, const std::tuple_element_t<I - first, decltype(D::values)> &>,
                          "a default value must make its parameter's type");
            if (static_cast<int>(I) >= IoMessage_argCount(m))
                return T(std::get<I - first>(defaults.values));
        }
        return argumentFrom<Rules, T>(valueAt(static_cast<int>(I)), static_cast<int>(I), method, m, locals);
    }

    // Converted one by one, left to right; valueAt(i) gives argument i's
    // value when it is asked for.
    template <class ValueAt, class D = NoDefaults>
    static ArgPack<Stored<Ts>...> convert(ValueAt &&valueAt, const char *method, IoObject *m,
                                          IoObject *locals = nullptr, const D &defaults = {}) {
        static_assert(D::count <= arity, "more defaults than parameters");
        if constexpr (convertible)
            return [&]<std::size_t... Is>(std::index_sequence<Is...>) {
                return ArgPack<Stored<Ts>...>{{at<Is>(valueAt, method, m, locals, defaults)}...};
            }(std::index_sequence_for<Ts...>{});
        else
            return ArgPack<Stored<Ts>...>{};
    }
    static bool matches(IoObject *const *values, int count) {
        return count == arity && [&]<std::size_t... Is>(std::index_sequence<Is...>) {
            return (fits<Ts>(values[Is]) && ...);
        }(std::index_sequence_for<Ts...>{});
    }
    static std::string signature(const std::string &method) { return signature(method, NoDefaults{}); }
    // "f(Number, Sequence = "x")", the defaults shown after their kinds.
    template <class D>
    static std::string signature(const std::string &method, const D &defaults) {
        std::string out = method + "(";
        std::string shown[arity > 0 ? arity : 1];
        std::apply([&](const auto &...ds) {
            int i = arity - D::count;
            ((shown[i++] = " = " + defaultText(ds)), ...);
        }, defaults.values);
        int i = 0;
        ((out += (i ? ", " : "") + kindOf<Ts>() + shown[i], ++i), ...);
        return out + ")";
    }
};

// The signature text of a callable of signature Sig named `name`, as its
// method object's `signature` slot holds it: "f(Number, Sequence) -> Number".
template <class Rules, class Sig, class D = NoDefaults>
std::string signatureOf(const std::string &name, const D &defaults = {}) {
    return Arguments<Rules, typename Sig::Args>::signature(name, defaults) + resultText<typename Sig::Result>();
}

// "method 'f(Number, Number = 2)' takes 1 or 2 arguments, not 3": the
// method's parameters, as its signature shows them.
template <class Args, class D>
[[noreturn, gnu::noinline, gnu::cold]] void raiseArgCount(IoObject *self, IoObject *m, const char *method,
                                                          const D &defaults, int given) {
    const int least = Args::arity - D::count, most = Args::arity;
    const std::string count = least == most ? std::to_string(most)
                              : least + 1 == most ? std::to_string(least) + " or " + std::to_string(most)
                                                  : std::to_string(least) + " to " + std::to_string(most);
    refuse(IoObject_state(self), m,
           "method '" + Args::signature(method ? method : "?", defaults) + "' takes " + count + " argument" +
               (least == 1 && most == 1 ? "" : "s") + ", not " + std::to_string(given));
}

// Strict rules count the arguments before evaluating any, for a method of
// the parameters Params; the defaults say how many may be left out.
template <class Rules, class Params = std::tuple<>, class D = NoDefaults>
void checkCount(IoObject *self, IoObject *m, const char *method, const D &defaults = {}) {
    if constexpr (std::is_same_v<Rules, StrictRules>) {
        using Args = Arguments<Rules, Params>;
        const int given = IoMessage_argCount(m);
        if (given > Args::arity || given < Args::arity - D::count) [[unlikely]]
            raiseArgCount<Args>(self, m, method, defaults, given);
    }
}

// ---------------------------------------------------------------------------
// Results

// `v` as a VM object, by an adapter.
template <class T>
IoObject *resultObject(IoState *state, const T &v) {
    static_assert(ConvertibleFrom<T>, "no conversion for the result type");
    AdapterScope converting;
    return Convert<T>::from(state, v);
}

// The answer of a call: the receiver when there is no result.
template <class R, class Call>
IoObject *answer(IoObject *self, Call &&call) {
    if constexpr (std::is_void_v<R>) {
        call();
        return self;
    } else {
        return resultObject<std::remove_cvref_t<R>>(IoObject_state(self), call());
    }
}

// `call` with the arguments of `m`, evaluated in `locals` and converted by
// the rules of the family, and its answer. Trailing parameters left out take
// their `defaults`.
template <class Rules, class Sig, class Call, class D = NoDefaults>
[[gnu::always_inline]] inline IoObject *callWith(IoObject *self, IoObject *locals, IoObject *m, const char *method,
                                                 Call &&call, const D &defaults = {}) {
    using Args = Arguments<Rules, typename Sig::Args>;
    checkCount<Rules, typename Sig::Args>(self, m, method, defaults);
    auto args = Args::convert([&](int i) { return IoMessage_locals_valueArgAt_(m, locals, i); }, method, m, locals,
                              defaults);
    return answer<typename Sig::Result>(self, [&]() -> decltype(auto) { return args.apply(call); });
}

// ---------------------------------------------------------------------------
// Failures

// The failure that left an adapter's body, made the pending error.
[[gnu::noinline, gnu::cold]] inline void pendFailure(IoObject *self, IoObject *m, const std::exception &e) {
    IoState *state = IoObject_state(self);
    // A registered kind raises its proto with the exception's own text.
    for (const ExceptionKind &k : stateData(state).exceptions)
        if (k.is(e)) {
            pend(state, m, e.what());
            pending.proto = k.proto;
            return;
        }
    // A ScriptError is an Io error passing back through C++: its own text.
    if (dynamic_cast<const ScriptError *>(&e))
        pend(state, m, e.what());
    else
        pend(state, m, std::string("Caught C++-Exception '") + e.what() + "'");
}

// Runs the body of a native that the VM called; answers whether it gave
// `result`, else its failure is pending: a refused conversion, or a
// std::exception as a VM error. Anything else (the VM's own raise, the
// host's Exit, AssertionFailure) passes through untouched. The caller raises
// the pending error from the frame the VM called, once this one is gone.
template <class Body>
[[gnu::always_inline]] inline bool attempt(IoObject *self, IoObject *m, IoObject *&result, Body &&body) {
    try {
        result = body();
        return true;
    } catch (const Refusal &) {
    } catch (const std::exception &e) {
        pendFailure(self, m, e);
    }
    return false;
}

// The answer of `body`, or its failure raised. Inlined into the function the
// VM called, so that the raise comes from the frame the VM called.
template <class Body>
[[gnu::always_inline]] inline IoObject *answerOrRaise(IoObject *self, IoObject *m, Body &&body) {
    IoObject *result;
    if (attempt(self, m, result, std::forward<Body>(body))) [[likely]]
        return result;
    raisePending();
}

// A VM method function's body: the host rules count with IOASSERT, whose
// raise may return (parsing then goes on), and before anything is owned.
template <class Rules, class Sig, class Call>
[[gnu::always_inline]] inline IoObject *adapt(IoObject *self, IoObject *locals, IoObject *m, const char *method,
                                              const Call &call) {
    if constexpr (std::is_same_v<Rules, HostRules>)
        IOASSERT(self, m, IoMessage_argCount(m) == Sig::arity, "args error");
    return answerOrRaise(self, m, [&] { return callWith<Rules, Sig>(self, locals, m, method, call); });
}

} // namespace detail

// The converted arguments of `m`, after checking their count. If the VM's
// raise for a wrong count returns, parsing goes on and asks exactly
// sizeof...(Ts) arguments.
template <class... Ts>
std::tuple<Ts...> ParseArguments(IoObject *self, IoObject *locals, IoObject *m) {
    IOASSERT(self, m, IoMessage_argCount(m) == static_cast<int>(sizeof...(Ts)), "args error");
    auto parse = [&] {
        auto args = detail::Arguments<HostRules, std::tuple<Ts...>>::convert(
            [&](int i) { return IoMessage_locals_valueArgAt_(m, locals, i); }, nullptr, m);
        auto toTuple = [](Ts &&...values) { return std::tuple<Ts...>{std::move(values)...}; };
        return args.apply(toTuple);
    };
    if (detail::side == detail::Side::vm)
        return detail::raisingLast(parse);
    return parse();
}

// Copies each element of `args` into the matching parameter variable.
template <class... Ts>
void Tupleconv(const std::tuple<Ts...> &args, Ts &...params) {
    std::tie(params...) = args;
}

// A VM method function for the native function F, by the host rules unless
// asked otherwise. Native exceptions of the std::exception family become VM
// errors; anything else (the VM's own raise, the host's Exit,
// AssertionFailure) passes through untouched.
template <auto F, class Rules = HostRules>
IoObject *IoFunctionWrap(IoObject *self, IoObject *locals, IoObject *m) {
    using Sig = detail::CallableTraits<decltype(F)>;
    static_assert(Sig::ok, "parameters must be taken by value or by const reference");
    constexpr auto f = F;
    return detail::adapt<Rules, Sig>(self, locals, m, nullptr, f);
}

// ---------------------------------------------------------------------------
// Callables of any kind as VM methods: def and overload.

namespace detail {

// A native callable as the body of a VM method. Counted by hand: the VM
// objects that hold it and the calls running it (one VM state is used by
// one thread at a time, so the count needs no atomics).
class NativeCallable {
public:
    explicit NativeCallable(std::string name) : name_(std::move(name)) {}
    virtual ~NativeCallable() = default;
    // Answers whether the call gave `result`; else its failure is pending.
    virtual bool call(IoObject *self, IoObject *locals, IoObject *m, IoObject *&result) = 0;
    const std::string &name() const { return name_; }

    void hold() { ++holders_; }
    void release() {
        if (--holders_ == 0)
            delete this;
    }

private:
    std::string name_;
    std::size_t holders_ = 0;
};

template <class F, class Rules = StrictRules, class D = NoDefaults>
class Callable final : public NativeCallable {
public:
    using Sig = CallableTraits<std::decay_t<F>>;
    using Args = Arguments<Rules, typename Sig::Args>;
    static_assert(Sig::ok, "parameters must be taken by value or by const reference");

    // By the host rules the count is checked with IOASSERT, before the call
    // holds anything (see activateCallable).
    static constexpr bool assertsCount = std::is_same_v<Rules, HostRules>;
    static constexpr int arity = Sig::arity;
    static constexpr int leastArity = Sig::arity - D::count;

    Callable(std::string name, F f, D defaults = {})
        : NativeCallable(std::move(name)), f_(std::move(f)), defaults_(std::move(defaults)) {}

    bool call(IoObject *self, IoObject *locals, IoObject *m, IoObject *&result) override {
        return attempt(self, m, result,
                       [&] { return callWith<Rules, Sig>(self, locals, m, name().c_str(), f_, defaults_); });
    }

    // For overload: calls when the values match the parameters.
    bool tryCall(IoObject *self, IoObject *locals, IoObject *const *values, int count, IoObject *m, IoObject *&result) {
        if (!Args::matches(values, count))
            return false;
        auto args = Args::convert([values](int i) { return values[i]; }, name().c_str(), m, locals);
        result = answer<typename Sig::Result>(self, [&]() -> decltype(auto) { return args.apply(f_); });
        return true;
    }
    // The parameters' kinds, as overload errors list them.
    std::string parameters() const { return Args::signature(name()); }
    std::string signature() const { return signatureOf<Rules, Sig>(name(), defaults_); }

private:
    F f_;
    D defaults_;
};

// Runs the first alternative whose parameter count and kinds match the
// values of every argument of `m`.
template <class... Alts>
IoObject *dispatch(IoObject *self, IoObject *locals, IoObject *m, const std::string &name, Alts &...alts) {
    // Up to 8 values need nothing freed if an evaluation raises past us.
    const int count = IoMessage_argCount(m);
    IoObject *few[8];
    std::unique_ptr<IoObject *[]> many(count > 8 ? new IoObject *[static_cast<std::size_t>(count)] : nullptr);
    IoObject **values = many ? many.get() : few;
    for (int i = 0; i < count; ++i)
        values[i] = IoMessage_locals_valueArgAt_(m, locals, i);
    IoObject *result = nullptr;
    if ((alts.tryCall(self, locals, values, count, m, result) || ...))
        return result;
    std::string given = name + "(";
    for (int i = 0; i < count; ++i)
        given += (i ? ", " : "") + typeOf(values[i]);
    std::string tried;
    ((tried += "\n  " + alts.parameters()), ...);
    refuse(IoObject_state(self), m, "no overload of '" + name + "' takes " + given + "); tried:" + tried);
}

template <class Rules, class... Fs>
class Overloaded final : public NativeCallable {
public:
    Overloaded(std::string name, Fs... fs) : NativeCallable(name), alts_(Callable<Fs, Rules>(name, std::move(fs))...) {}

    bool call(IoObject *self, IoObject *locals, IoObject *m, IoObject *&result) override {
        return attempt(self, m, result, [&] {
            return std::apply([&](auto &...alts) { return dispatch(self, locals, m, name(), alts...); }, alts_);
        });
    }

    // Every alternative's signature, one a line.
    std::string signature() const {
        std::string out;
        std::apply([&](const auto &...alts) { ((out += (out.empty() ? "" : "\n") + alts.signature()), ...); }, alts_);
        return out;
    }

private:
    std::tuple<Callable<Fs, Rules>...> alts_;
};

// The VM object of a native callable: activatable, its tag runs the
// callable, and the callable lives until the object is freed (clones share
// it) and while a call of it runs.
inline NativeCallable *callableOf(IoObject *o) { return static_cast<NativeCallable *>(IoObject_dataPointer(o)); }

// The activation of a tag whose callables are all of type C (final), so the
// call needs no virtual dispatch. A failure is raised once the call has let
// go of the callable.
template <class C>
void *activateCallable(void *value, void *target, void *locals, void *m, void *) {
    struct Held {
        C *callable;
        explicit Held(C *c) : callable(c) { c->hold(); }
        ~Held() { callable->release(); }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;
    };
    if constexpr (requires { requires C::assertsCount; }) {
        const int given = IoMessage_argCount(static_cast<IoObject *>(m));
        IOASSERT(static_cast<IoObject *>(target), static_cast<IoObject *>(m),
                 given <= C::arity && given >= C::leastArity, "args error");
    }
    IoObject *result;
    bool answered;
    {
        Held held(static_cast<C *>(callableOf(static_cast<IoObject *>(value))));
        answered = held.callable->call(static_cast<IoObject *>(target), static_cast<IoObject *>(locals),
                                       static_cast<IoObject *>(m), result);
    }
    if (answered) [[likely]]
        return result;
    raisePending();
}

inline void freeCallable(void *value) {
    auto *o = static_cast<IoObject *>(value);
    if (NativeCallable *c = callableOf(o))
        c->release();
    IoObject_setDataPointer_(o, nullptr);
}

inline void *cloneCallable(void *value) {
    auto *o = static_cast<IoObject *>(value);
    IoObject *child = IoObject_rawClonePrimitive(o);
    IoObject_tag_(child, IoObject_tag(o));
    callableOf(o)->hold();
    IoObject_setDataPointer_(child, callableOf(o));
    IoObject_deref(child)->isActivatable(1);
    return child;
}

template <class C>
IoObject *newCallableObject(IoState *state, std::unique_ptr<C> callable) {
    static_assert(std::is_final_v<C>);
    IoTag *t = IoTag_newWithName_("CFunction");
    t->state = state;
    t->activateFunc = &activateCallable<C>;
    t->freeFunc = &freeCallable;
    t->cloneFunc = &cloneCallable;
    IoObject *o = IoObject_new(state);
    IoObject_tag_(o, t);
    callable->hold();
    IoObject_setDataPointer_(o, callable.release());
    IoObject_deref(o)->isActivatable(1);
    return o;
}

} // namespace detail

// Several callables under one name: the first whose parameter count and
// kinds match the arguments runs.
template <class... Fs>
struct Overload {
    static constexpr bool isOverload = true;
    std::tuple<Fs...> fs;
};

template <class... Fs>
Overload<std::decay_t<Fs>...> overload(Fs &&...fs) {
    return {{std::forward<Fs>(fs)...}};
}

// A member function bound to an instance, as a plain callable.
template <class C, class R, class... A>
auto bindMember(C *object, R (C::*f)(A...)) {
    return [object, f](A... args) -> R { return (object->*f)(std::forward<A>(args)...); };
}
template <class C, class R, class... A>
auto bindMember(const C *object, R (C::*f)(A...) const) {
    return [object, f](A... args) -> R { return (object->*f)(std::forward<A>(args)...); };
}

// Values for the last parameters of a function given to def, used when a
// call leaves them out: def(o, "f", f, defaults(2)) for int f(int a, int b).
template <class... Ds>
detail::Defaults<std::decay_t<Ds>...> defaults(Ds &&...values) {
    return {{std::forward<Ds>(values)...}};
}

// A text that scripts read as the method object's `doc` slot.
struct Doc {
    static constexpr bool isDoc = true;
    std::string text;
};
inline Doc doc(std::string text) { return {std::move(text)}; }

namespace detail {
template <class Rules = StrictRules, class F, class D = NoDefaults>
auto makeCallable(std::string name, F &&f, D defaults = {}) {
    if constexpr (requires { std::decay_t<F>::isOverload; }) {
        static_assert(D::count == 0, "defaults are for one callable, not an overload");
        return std::apply(
            [&](auto &...fs) { return std::make_unique<Overloaded<Rules, std::decay_t<decltype(fs)>...>>(name, std::move(fs)...); },
            f.fs);
    } else {
        return std::make_unique<Callable<std::decay_t<F>, Rules, D>>(std::move(name), std::forward<F>(f),
                                                                     std::move(defaults));
    }
}

// The signature and doc slots of a method object, which scripts read as
// `getSlot("f") signature` and `getSlot("f") doc` (nil when none was given).
inline void describeMethod(IoObject *method, const std::string &signature, const std::string *doc = nullptr) {
    IoState *state = IoObject_state(method);
    IoSymbol *signatureName = IOSYMBOL(state, "signature");
    IoObject_setSlot_to_(method, signatureName, Convert<std::string>::from(state, signature));
    IoSymbol *docName = IOSYMBOL(state, "doc");
    IoObject_setSlot_to_(method, docName, doc ? Convert<std::string>::from(state, *doc) : state->ioNil);
}

// `callable` as the method `name` of `target`, its object described.
template <class C>
IoObject *install(IoObject *target, const char *name, std::unique_ptr<C> callable, const std::string *doc) {
    IoState *state = IoObject_state(target);
    const std::string signature = callable->signature();
    IoObject *method = newCallableObject(state, std::move(callable));
    IoObject_setSlot_to_(target, IOSYMBOL(state, name), method);
    describeMethod(method, signature, doc);
    return method;
}

template <class O>
constexpr bool isOption = requires { std::remove_cvref_t<O>::isDefaults; } || requires { std::remove_cvref_t<O>::isDoc; };

// The defaults among def's options, or none.
inline NoDefaults defaultsIn() { return {}; }
template <class O, class... Os>
auto defaultsIn(O &&o, Os &&...os) {
    if constexpr (requires { std::remove_cvref_t<O>::isDefaults; })
        return std::remove_cvref_t<O>(std::forward<O>(o));
    else
        return defaultsIn(std::forward<Os>(os)...);
}

// The doc among def's options, or null.
inline const std::string *docIn() { return nullptr; }
template <class O, class... Os>
const std::string *docIn(const O &o, const Os &...os) {
    if constexpr (requires { O::isDoc; })
        return &o.text;
    else
        return docIn(os...);
}
} // namespace detail

// Installs `f` (a function pointer, a lambda with or without captures, a
// std::function, bindMember, or an overload) as the method `name` of
// `target`. Arguments and results convert by the strict rules (argument
// errors name the argument) unless Rules says otherwise. The options:
// defaults(...) for its last parameters and doc("..."). The method object
// carries its signature and doc in slots. Answers the method object.
template <class Rules = StrictRules, class F, class... Options>
IoObject *def(IoObject *target, const char *name, F &&f, Options &&...options) {
    static_assert((detail::isOption<Options> && ...), "def's options are defaults(...) and doc(...)");
    return detail::install(target, name, detail::makeCallable<Rules>(name, std::forward<F>(f), detail::defaultsIn(options...)),
                           detail::docIn(options...));
}


} // namespace iowrap

// ---------------------------------------------------------------------------
// Calling Io from C++: an uncaught Io exception comes back as ScriptError.

// Defined by a VM whose raise is a C++ exception that C++ frames may see
// unwind; absent elsewhere (the binding then runs every call under an Io
// `try`).
extern "C" int IoState_raisesWithCppExceptions(IoState *state) __attribute__((weak));

namespace iowrap {

class Object;

// A script ended its VM: `exit`, or a scheduler with nothing left to resume.
// Not a std::exception, so that no adapter turns it into an Io error on its
// way out to the C++ code that called into the VM.
class ScriptExit {
public:
    explicit ScriptExit(int code) : code_(code) {}
    int code() const noexcept { return code_; }
    const char *what() const noexcept { return "the script exited"; }

private:
    int code_;
};

namespace detail {

// The exit callback of states made by iowrap::Vm.
inline void throwScriptExit(void *, int code) { throw ScriptExit(code); }

// Per VM state, a holder object carries the target and arguments of a call
// in its slots, and keeps the messages that make such calls, parsed once
// (for blocks, per arity): a call sets the slots and evaluates its message
// with the holder as locals. The holder is kept in the state's record; its
// Site, shared with the ScriptRefs and Objects of that state, records when
// the state is gone or its script has exited.
//
// Where the VM raises with C++ exceptions (the fast path), a call runs
// without an Io `try`: when something unwinds out of it, the holder's
// `rethrow` throws it again inside one, which answers the exception when it
// is an Io one and lets anything else go on. Elsewhere (the portable path)
// the call runs inside a `try` whose answer is read back, so that no Io
// exception needs to unwind C++ frames. A return or break inside ends only
// the call: `stopStatus` runs after it to clear what it left, while a slot
// of the holder keeps the answer.
class ScriptGuard {
public:
    struct Site {
        IoState *state = nullptr; // null once the state is gone
        bool closed = false;      // the state is gone or its script exited
        bool fast = false;        // the VM raises with C++ exceptions
        int exitCode = 0;
        IoObject *holder = nullptr;
        const IoTag *numberTag = nullptr; // of the state's Numbers
        // A block call's arguments: a small object of its own, so that each
        // slot is found at its first probe.
        IoObject *argHolder = nullptr;
        // Slot names, kept alive as the holder's slots.
        IoSymbol *target = nullptr, *name = nullptr, *args = nullptr, *result = nullptr, *failure = nullptr,
                 *failureText = nullptr, *failureTrace = nullptr, *runMessage = nullptr, *runTarget = nullptr,
                 *runLocals = nullptr;
        std::vector<IoSymbol *> argNames;
        std::vector<IoObject *> blockCalls; // see prepare
        IoObject *send = nullptr;
        IoObject *settle = nullptr;
        IoObject *classify = nullptr;
        IoObject *describe = nullptr;
        IoObject *portable = nullptr;
        std::exception_ptr pending; // what `rethrow` throws
    };
    using SiteRef = std::shared_ptr<Site>;

    static const SiteRef &of(IoState *state) {
        if (IoObject *g = nativeRoots().registered(&key, state))
            return *static_cast<SiteRef *>(IoObject_dataPointer(g));
        IoObject *g = IoObject_new(state);
        IoTag *t = IoTag_newWithName_("ScriptGuard");
        t->state = state;
        t->freeFunc = &free;
        IoObject_tag_(g, t);
        auto *ref = new SiteRef(std::make_shared<Site>());
        IoObject_setDataPointer_(g, ref);
        IoState_retain_(state, g);
        nativeRoots().registerProto(&key, state, g);
        Site &site = **ref;
        site.state = state;
        site.holder = g;
        site.fast = IoState_raisesWithCppExceptions && IoState_raisesWithCppExceptions(state);
        if (IoObject *zero = IoNumber_newWithDouble_(state, 0); hasTypeName(zero, "Number"))
            site.numberTag = IoObject_tag(zero);
        site.argHolder = IoObject_new(state);
        IoObject_setSlot_to_(g, IOSYMBOL(state, "argHolder"), site.argHolder);
        site.target = slot(site, "target");
        site.name = slot(site, "name");
        site.args = slot(site, "args");
        site.result = slot(site, "r");
        site.failure = slot(site, "failure");
        site.failureText = slot(site, "failureText");
        site.failureTrace = slot(site, "failureTrace");
        site.runMessage = slot(site, "runMessage");
        site.runTarget = slot(site, "runTarget");
        site.runLocals = slot(site, "runLocals");
        IoObject_addMethod_(g, IOSYMBOL(state, "rethrow"), &rethrow);
        site.send = parsed(site, "send", "getSlot(\"target\") performWithArgList(name, args)");
        site.settle = parsed(site, "settle", "stopStatus");
        site.classify = parsed(site, "classify", "try(rethrow)");
        site.describe = parsed(site, "describe", R"(try(
    failureText := failure error asString
    failureTrace := "\n  Exception: " .. failureText .. "\n  ---------\n" .. (failure stackTrace ifNil("")) .. "\n"
))");
        site.portable = parsed(site, "portable",
                               "failure := try(r := getSlot(\"runTarget\") doMessage(runMessage, runLocals))");
        return *ref;
    }

    // Throws when calls into the state can no longer run; `what` names the
    // caller's kind (block, object) for the message.
    static void check(const Site &site, const char *what = "call") {
        if (site.closed) [[unlikely]]
            closed(site, what);
    }

    // `name` sent to `target` with the arguments, as a script would.
    template <class... Args>
    static IoObject *call(IoState *state, IoObject *target, std::string_view name, const Args &...args) {
        Site &site = *of(state);
        check(site);
        const Release release{site};
        // the target first: nothing else may keep it while the rest is made
        IoObject_setSlot_to_(site.holder, site.target, target);
        IoObject *list = IoList_new(state);
        IoObject_setSlot_to_(site.holder, site.args, list);
        (IoList_rawAppend_(list, toIo<std::decay_t<const Args>>(state, args)), ...);
        IoObject_setSlot_to_(site.holder, site.name, IOSYMBOL(state, name));
        return run(site, site.send, site.holder, site.holder, site.result);
    }

    // The block or method `block` called with the arguments; `calls` are the
    // site's two call messages for their count (see prepare).
    template <class... Args>
    [[gnu::always_inline]] static IoObject *callBlock(Site &site, IoObject *block, IoObject *const *calls,
                                                      const Args &...args) {
        constexpr std::size_t arity = sizeof...(Args);
        IoObject *r;
        try {
            bool activatable = false;
            [[maybe_unused]] std::size_t i = 0;
            (
                [&] {
                    IoObject *v = toIo<std::decay_t<const Args>>(site.state, args);
                    activatable = activatable || IoObject_deref(v)->isActivatable();
                    IoObject_setSlot_to_(site.argHolder, site.argNames[i++], v);
                }(),
                ...);
            // a branch, not an index: the load need not wait for the flag
            IoObject *m = calls[0];
            if (activatable) [[unlikely]]
                m = calls[1];
            // The first argument's slot, when there is one, keeps the answer:
            // one slot write both lets go of the argument and roots the answer.
            r = run(site, m, block, site.argHolder, arity ? site.argNames[0] : site.result);
        } catch (...) {
            // a call ended early lets go of every argument
            releaseArgs(site, 0, arity);
            throw;
        }
        if constexpr (arity > 1)
            releaseArgs(site, 1, arity);
        return r;
    }

    // The argument holder's slots and the call messages for block calls with
    // up to `arity` arguments, made once. A call with n arguments is sent by
    // blockCalls[2n], or by blockCalls[2n + 1] when a value would run when
    // looked up (a method, a native): that one reads them with getSlot.
    static void prepare(Site &site, std::size_t arity) {
        while (site.argNames.size() < arity)
            site.argNames.push_back(slot(site, argName(site.argNames.size()), site.argHolder));
        while (site.blockCalls.size() < 2 * (arity + 1))
            site.blockCalls.push_back(newBlockCall(site, site.blockCalls.size()));
    }

    // A value made for the state `state` by C++: VM objects and handles only
    // when they are of that state. A refusal inside (a handle of another VM
    // in a container) throws, as nothing runs yet to raise into.
    template <class T>
    static IoObject *toIo(IoState *state, const T &value) {
        if constexpr (std::is_same_v<T, IoObject *>) {
            return value ? ofState(state, value) : state->ioNil;
        } else if constexpr (std::is_arithmetic_v<T>) {
            return IoObjectFrom<T>(state, value);
        } else {
            HostScope host;
            return IoObjectFrom<T>(state, value);
        }
    }

    // `o` when it belongs to `state`; an object of another VM is refused.
    static IoObject *ofState(IoState *state, IoObject *o) {
        if (IoObject_state(o) != state) [[unlikely]]
            foreign();
        return o;
    }

private:
    static inline const char key = 0;

    [[noreturn, gnu::noinline, gnu::cold]] static void foreign() {
        throw ScriptError("an object of one VM cannot be used in another");
    }

    [[noreturn, gnu::noinline, gnu::cold]] static void closed(const Site &site, const char *what) {
        if (!site.state)
            throw ScriptError(std::string("the VM state of this ") + what + " is gone");
        throw ScriptError("the VM's script has exited (code " + std::to_string(site.exitCode) + ")");
    }

    // When a call ends, the holder lets go of its target, name and arguments.
    struct Release {
        Site &site;
        ~Release() {
            if (!site.state)
                return;
            IoObject *nil = site.state->ioNil;
            IoObject_setSlot_to_(site.holder, site.target, nil);
            IoObject_setSlot_to_(site.holder, site.name, nil);
            IoObject_setSlot_to_(site.holder, site.args, nil);
        }
    };

    static void free(void *o) {
        auto *g = static_cast<IoObject *>(o);
        auto *ref = static_cast<SiteRef *>(IoObject_dataPointer(g));
        IoObject_setDataPointer_(g, nullptr);
        if (ref) {
            (*ref)->state = nullptr;
            (*ref)->closed = true;
            delete ref;
        }
    }

    // Throws again, once, what unwound out of the last call.
    static IoObject *rethrow(IoObject *self, IoObject *, IoObject *) {
        Site &site = **static_cast<SiteRef *>(IoObject_dataPointer(self));
        if (!site.pending)
            return self;
        std::rethrow_exception(std::exchange(site.pending, nullptr));
    }

    static std::string argName(std::size_t i) {
        std::string name = "a";
        name += std::to_string(i);
        return name;
    }

    // The argument holder lets go of the arguments from `from` on.
    [[gnu::noinline]] static void releaseArgs(Site &site, std::size_t from, std::size_t arity) {
        if (!site.state)
            return;
        for (std::size_t i = from; i < arity; ++i)
            IoObject_setSlot_to_(site.argHolder, site.argNames[i], site.state->ioNil);
    }

    // A slot of the holder (or of `owner`), nil for now; answers its name.
    static IoSymbol *slot(Site &site, std::string_view name, IoObject *owner = nullptr) {
        IoSymbol *s = IOSYMBOL(site.state, name);
        IoObject_setSlot_to_(owner ? owner : site.holder, s, site.state->ioNil);
        return s;
    }

    // The message of `code`, kept in the holder's slot `name`.
    static IoObject *parsed(Site &site, std::string_view name, const std::string &code) {
        IoObject *m = IoState_on_doCString_withLabel_(site.state, site.holder, ("message(" + code + ")").c_str(), "iowrap");
        IoObject_setSlot_to_(site.holder, IOSYMBOL(site.state, name), m);
        return m;
    }

    // The message blockCalls[at] holds (see prepare).
    static IoObject *newBlockCall(Site &site, std::size_t at) {
        const std::size_t arity = at / 2;
        const bool activatable = at % 2;
        std::string code = "call(";
        for (std::size_t i = 0; i < arity; ++i) {
            if (i)
                code += ", ";
            code += activatable ? "getSlot(\"" + argName(i) + "\")" : argName(i);
        }
        code += ")";
        std::string name = "call";
        name += std::to_string(at);
        return parsed(site, name, code);
    }

    // A script's exit closes the state to further calls.
    [[noreturn, gnu::noinline, gnu::cold]] static void exited(Site &site, const ScriptExit &e) {
        site.closed = true;
        site.exitCode = e.code();
        throw;
    }

    // Sends `m` to `target` in `locals`, the holder or the argument holder:
    // its answer, kept in their slot `keep`, or ScriptError for the Io
    // exception it raised.
    static IoObject *run(Site &site, IoObject *m, IoObject *target, IoObject *locals, IoSymbol *keep) {
        if (!site.fast) [[unlikely]]
            return runPortable(site, m, target, locals, keep);
        try {
            IoObject *r = IoMessage_locals_performOn_(m, locals, target);
            IoObject_setSlot_to_(locals, keep, r);
            // The state's stopStatus is nonzero only while a stop is pending.
            if (site.state->stopStatus != 0)
                IoMessage_locals_performOn_(site.settle, site.holder, site.holder);
            return r;
        } catch (const std::exception &) {
            throw;
        } catch (const AssertionFailure &) {
            throw;
        } catch (const ScriptExit &e) {
            exited(site, e);
        } catch (...) {
            site.pending = std::current_exception();
        }
        if (!site.state)
            std::rethrow_exception(std::exchange(site.pending, nullptr));
        IoObject *caught = IoMessage_locals_performOn_(site.classify, site.holder, site.holder);
        fail(site, caught);
    }

    // run, with the call inside an Io `try` whose answer says how it ended.
    [[gnu::noinline]] static IoObject *runPortable(Site &site, IoObject *m, IoObject *target, IoObject *locals,
                                                   IoSymbol *keep) {
        IoObject *nil = site.state->ioNil;
        // However the call ends, the holder lets go of what it ran.
        struct Slots {
            Site &site;
            ~Slots() {
                if (!site.state)
                    return;
                for (IoSymbol *s : {site.runMessage, site.runTarget, site.runLocals})
                    IoObject_setSlot_to_(site.holder, s, site.state->ioNil);
            }
        } slots{site};
        IoObject_setSlot_to_(site.holder, site.runMessage, m);
        IoObject_setSlot_to_(site.holder, site.runTarget, target);
        IoObject_setSlot_to_(site.holder, site.runLocals, locals);
        IoObject *caught;
        try {
            caught = IoMessage_locals_performOn_(site.portable, site.holder, site.holder);
        } catch (const ScriptExit &e) {
            exited(site, e);
        }
        IoObject *r = IoObject_rawGetSlot_(site.holder, site.result);
        IoObject_setSlot_to_(locals, keep, r ? r : nil);
        if (keep != site.result || locals != site.holder)
            IoObject_setSlot_to_(site.holder, site.result, nil);
        if (site.state->stopStatus != 0)
            IoMessage_locals_performOn_(site.settle, site.holder, site.holder);
        if (caught && caught != nil)
            fail(site, caught);
        return r ? r : nil;
    }

    // Throws the Io exception `caught` as ScriptError, or as the C++ type
    // registered for a proto it is a kind of.
    [[noreturn]] static void fail(Site &site, IoObject *caught) {
        IoObject *nil = site.state->ioNil;
        IoObject_setSlot_to_(site.holder, site.failure, caught);
        IoObject_setSlot_to_(site.holder, site.failureText, nil);
        IoObject_setSlot_to_(site.holder, site.failureTrace, nil);
        IoMessage_locals_performOn_(site.describe, site.holder, site.holder);
        ScriptError error(text(site, site.failureText), text(site, site.failureTrace));
        const ExceptionKind *kind = kindOf(site, caught);
        IoObject_setSlot_to_(site.holder, site.failure, nil);
        if (kind)
            kind->throwAs(error.what());
        throw error;
    }

    // The registered kind `caught` is of, or null.
    static const ExceptionKind *kindOf(Site &site, IoObject *caught) {
        for (const ExceptionKind &k : stateData(site.state).exceptions)
            if (call(site.state, caught, "isKindOf", k.proto) == site.state->ioTrue)
                return &k;
        return nullptr;
    }

    static std::string text(Site &site, IoSymbol *slot) {
        IoObject *v = IoObject_rawGetSlot_(site.holder, slot);
        return v && ISSEQ(v) ? Convert<std::string>::to(v) : std::string();
    }
};

template <class E>
bool isException(const std::exception &e) {
    return dynamic_cast<const E *>(&e) != nullptr;
}
template <class E>
[[noreturn]] void throwException(const std::string &what) {
    throw E(what);
}
template <class E>
IoObject *exceptionKey(void *) {
    return nullptr;
}
} // namespace detail

// Registers the C++ exception type E in `state` as the Io exception proto
// `name`, a clone of Exception or of the proto registered for Base, set on
// the Lobby. A native throwing an E raises that proto with what() as its
// error; an Io exception of that proto (or a kind of it) reaching C++
// throws E(error). Kinds registered later are tried first, so register a
// base before the types derived from it. Answers the proto.
template <class E, class Base = void>
IoObject *registerException(IoState *state, std::string_view name) {
    static_assert(std::derived_from<E, std::exception>, "a registered exception derives from std::exception");
    static_assert(std::is_constructible_v<E, const std::string &>, "a registered exception is made from its text");
    if (IoObject *p = IoState_protoWithInitFunction_(state, &detail::exceptionKey<E>))
        return p;
    IoObject *base;
    if constexpr (std::is_void_v<Base>)
        base = IoObject_getSlot_(IoState_lobby(state), IOSYMBOL(state, "Exception"));
    else
        base = IoState_protoWithInitFunction_(state, &detail::exceptionKey<Base>);
    if (!base || base == state->ioNil)
        throw std::invalid_argument("registerException: no proto to derive " + std::string(name) + " from");
    IoObject *proto = IOCLONE(base);
    IoState_registerProtoWithFunc_(state, proto, &detail::exceptionKey<E>); // the state keeps it
    IoObject_setSlot_to_(proto, IOSYMBOL(state, "type"), Convert<std::string_view>::from(state, name));
    IoObject_setSlot_to_(IoState_lobby(state), IOSYMBOL(state, name), proto);
    auto &kinds = detail::stateData(state).exceptions;
    kinds.insert(kinds.begin(), detail::ExceptionKind{proto, &detail::isException<E>, &detail::throwException<E>});
    return proto;
}

namespace detail {

// A result converted with every check; a refusal throws ScriptError.
template <class T>
[[gnu::noinline]] T checkedResult(IoObject *r) {
    HostScope host;
    return strictTo<T>(r);
}

// Converts what a script answered for C++ code outside the script. A value
// that converts as it is raises nothing, so it needs no host scope. A
// handle pins the answer.
template <class R>
R resultOf(IoObject *r) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<R>) {
        (void)r;
    } else if constexpr (std::is_same_v<T, Object>) {
        return T(r);
    } else {
        return quickTo<T>(r, [r] { return checkedResult<T>(r); });
    }
}

// The object a method converted to std::function runs on: the object it was
// fetched from (Object::get, Vm::get), else for an argument the sender's
// context, as `call` runs a method in its caller's, else the Lobby, where
// C++ code calls from.
inline thread_local IoObject *fetchedFrom = nullptr;

class FetchedFrom {
public:
    explicit FetchedFrom(IoObject *o) : saved_(fetchedFrom) { fetchedFrom = o; }
    ~FetchedFrom() { fetchedFrom = saved_; }
    FetchedFrom(const FetchedFrom &) = delete;
    FetchedFrom &operator=(const FetchedFrom &) = delete;

private:
    IoObject *saved_;
};

inline IoObject *methodReceiver(IoState *state) {
    if (fetchedFrom)
        return fetchedFrom;
    return argumentPlace.locals ? argumentPlace.locals : IoState_lobby(state);
}

// An Io block or method held by C++: kept from the collector while C++
// holds it (and the state lives).
class ScriptRef {
public:
    // For calls with `arity` arguments; a method (a block without a scope)
    // runs on `receiver`.
    ScriptRef(IoObject *o, std::size_t arity, IoObject *receiver) : object_(o) {
        IoState *state = IoObject_state(o);
        IoState_retain_(state, o);
        try {
            site_ = ScriptGuard::of(state);
            ScriptGuard::prepare(*site_, arity);
            calls_[0] = site_->blockCalls[2 * arity];
            calls_[1] = site_->blockCalls[2 * arity + 1];
            bind(state, receiver);
        } catch (...) {
            IoState_stopRetaining_(state, object_);
            throw;
        }
    }
    ~ScriptRef() {
        if (site_->state)
            IoState_stopRetaining_(site_->state, object_);
    }
    ScriptRef(const ScriptRef &) = delete;
    ScriptRef &operator=(const ScriptRef &) = delete;

    template <class R, class... Args>
    [[gnu::always_inline]] R call(const Args &...args) const {
        ScriptGuard::Site &site = *site_;
        ScriptGuard::check(site, "block");
        IoObject *r = ScriptGuard::callBlock(site, object_, calls_, args...);
        // A Number answer is known by the state's own Number tag.
        using T = std::remove_cvref_t<R>;
        if constexpr (!std::is_void_v<T>)
            if constexpr (requires { Strict<T>::ofNumber(0.0); })
                if (IoObject_tag(r) == site.numberTag)
                    if (auto v = Strict<T>::ofNumber(IoObject_dataDouble(r)))
                        return *v;
        return resultOf<R>(r);
    }

private:
    // A method becomes a clone of itself scoped to `receiver`: it then runs
    // with `receiver` as self at the cost of a block call.
    void bind(IoState *state, IoObject *receiver) {
        HostScope host;
        if (ScriptGuard::call(state, object_, "scope") != state->ioNil)
            return;
        IoObject *scoped = IoState_retain_(state, IOCLONE(object_));
        IoState_stopRetaining_(state, std::exchange(object_, scoped));
        ScriptGuard::call(state, scoped, "setScope", receiver);
    }

    IoObject *object_;
    ScriptGuard::SiteRef site_;
    IoObject *calls_[2] = {}; // the site's call messages for this arity
};

} // namespace detail

// An Io block or method as a std::function; C++ may keep it and call it
// later (while the VM state lives). nil gives an empty function. A
// std::function going the other way becomes a method object.
template <class R, class... Args>
struct Convert<std::function<R(Args...)>> {
    static constexpr bool takesSender = true;
    static std::string kind() { return "Block"; }
    static bool accepts(IoObject *o) { return hasTypeName(o, "Block") || detail::isNil(o); }
    static std::function<R(Args...)> to(IoObject *o) {
        static_assert(!std::is_same_v<std::remove_cv_t<R>, IoObject *>,
                      "a block's answer as IoObject * is not kept alive: take std::function<iowrap::Object(...)>");
        if (detail::isNil(o))
            return {};
        if (!hasTypeName(o, "Block"))
            detail::raiseKind(o, kind());
        auto ref = std::make_shared<const detail::ScriptRef>(o, sizeof...(Args), detail::methodReceiver(IoObject_state(o)));
        return [ref](Args... args) -> R { return ref->template call<R, std::remove_cvref_t<Args>...>(args...); };
    }
    static IoObject *from(IoState *s, const std::function<R(Args...)> &f) {
        if (!f)
            return s->ioNil;
        return detail::newCallableObject(s, detail::makeCallable("function", f));
    }
};

} // namespace iowrap

#endif
