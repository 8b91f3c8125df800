// iowrap embedding: iowrap::Vm owns one VM state and runs, evaluates and
// calls Io from C++. An uncaught Io exception throws ScriptError; a script's
// exit throws ScriptExit and ends the Vm's use.
#ifndef IOWRAP_EMBED_HPP
#define IOWRAP_EMBED_HPP

#include "bound.hpp"
#include "enums.hpp"
#include "functional.hpp"
#include "object.hpp"
#include "stl.hpp"

namespace iowrap {

// One VM state. Movable, not copyable; a moved-from Vm throws ScriptError on
// use. It may be made, used and destroyed on different threads, one at a
// time; its handles and blocks go with it.
class Vm {
public:
    Vm() : state_(IoState_new()) {
        IoState_init(state_);
        IoState_exitCallback_(state_, &detail::throwScriptExit);
        iowrap::traceBoundTypes(state_, false);
        site_ = detail::ScriptGuard::of(state_);
    }
    ~Vm() {
        if (state_)
            IoState_free(state_);
    }
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;
    Vm(Vm &&other) noexcept : state_(std::exchange(other.state_, nullptr)), site_(std::move(other.site_)) {}
    Vm &operator=(Vm &&other) noexcept {
        if (this != &other) {
            if (state_)
                IoState_free(state_);
            state_ = std::exchange(other.state_, nullptr);
            site_ = std::move(other.site_);
        }
        return *this;
    }

    IoState *state() const { return live(); }
    IoObject *lobby() const { return IoState_lobby(live()); }

    // Whether bound types trace their clones and record conversions on
    // standard output (off for a Vm until turned on).
    void traceBoundTypes(bool on) { iowrap::traceBoundTypes(live(), on); }

    // Runs the script file at `path` in the Lobby.
    void run(const std::string &path) { detail::ScriptGuard::call(live(), lobby(), "doFile", path); }

    // The value of `code`, run in the Lobby.
    template <class T = Object>
    T eval(const std::string &code) {
        return detail::resultOf<T>(evalRaw(code));
    }
    // The same as the VM's own object, valid until the next call into the
    // VM (hold an Object to keep it).
    IoObject *evalRaw(const std::string &code) {
        return detail::ScriptGuard::call(live(), lobby(), "doString", code, std::string("[string]"));
    }

    // Lobby slots.
    template <class T>
    void set(const std::string &name, const T &value) {
        IoState *state = live();
        IoObject_setSlot_to_(IoState_lobby(state), IOSYMBOL(state, name),
                             detail::ScriptGuard::toIo<std::decay_t<const T>>(state, value));
    }
    template <class T = Object>
    T get(const std::string &name) {
        IoState *state = live();
        IoObject *v = IoObject_rawGetSlot_(IoState_lobby(state), IOSYMBOL(state, name));
        if (!v)
            throw ScriptError("Lobby has no slot '" + name + "'");
        detail::FetchedFrom from(IoState_lobby(state)); // a method taken as std::function runs on the Lobby
        return detail::resultOf<T>(v);
    }

    // Sends `name` to the Lobby with the arguments, as a script would.
    template <class R = Object, class... Args>
    R call(const std::string &name, const Args &...args) {
        return detail::resultOf<R>(detail::ScriptGuard::call(live(), lobby(), name, args...));
    }
    // Sends `name` to `target`, an object of this Vm.
    template <class R = Object, class... Args>
    R call(const Object &target, std::string_view name, const Args &...args) {
        IoState *state = live();
        return detail::resultOf<R>(
            detail::ScriptGuard::call(state, detail::ScriptGuard::toIo<Object>(state, target), name, args...));
    }
    template <class R = Object, class... Args>
    R call(IoObject *target, std::string_view name, const Args &...args) {
        IoState *state = live();
        return detail::resultOf<R>(
            detail::ScriptGuard::call(state, detail::ScriptGuard::toIo<IoObject *>(state, target), name, args...));
    }

    // Installs a callable as a Lobby method (see iowrap::def and its options).
    template <class F, class... Options>
    IoObject *def(const char *name, F &&f, Options &&...options) {
        return iowrap::def(lobby(), name, std::forward<F>(f), std::forward<Options>(options)...);
    }

    // Registers the C++ exception type E as the Io exception `name` (see
    // iowrap::registerException).
    template <class E, class Base = void>
    IoObject *registerException(std::string_view name) {
        return iowrap::registerException<E, Base>(live(), name);
    }

    // Registers the bound type or enum T's prototype in this state.
    template <class T>
    void bind() {
        if constexpr (BoundEnum<T>)
            EnumProto<T>::addTo(lobby());
        else
            IoDStruct<T>::registerProto(live());
    }

private:
    IoState *live() const {
        if (!state_)
            throw ScriptError("use of a moved-from iowrap::Vm");
        detail::ScriptGuard::check(*site_);
        return state_;
    }

    IoState *state_;
    detail::ScriptGuard::SiteRef site_;
};

} // namespace iowrap

#endif
