// iowrap embedding: iowrap::Vm owns one VM state and runs, evaluates and
// calls Io from C++. An uncaught Io exception throws ScriptError.
#ifndef IOWRAP_EMBED_HPP
#define IOWRAP_EMBED_HPP

#include "bound.hpp"
#include "functional.hpp"
#include "stl.hpp"

namespace iowrap {

class Vm {
public:
    Vm() : state_(IoState_new()) { IoState_init(state_); }
    ~Vm() {
        if (state_)
            IoState_free(state_);
    }
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;
    Vm(Vm &&other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    Vm &operator=(Vm &&other) noexcept {
        if (this != &other) {
            if (state_)
                IoState_free(state_);
            state_ = std::exchange(other.state_, nullptr);
        }
        return *this;
    }

    IoState *state() const { return state_; }
    IoObject *lobby() const { return IoState_lobby(state_); }

    // Runs the script file at `path` in the Lobby.
    void run(const std::string &path) { detail::ScriptGuard::call(state_, lobby(), "doFile", path); }

    // The value of `code`, run in the Lobby.
    template <class T = IoObject *>
    T eval(const std::string &code) {
        return detail::resultOf<T>(detail::ScriptGuard::call(state_, lobby(), "doString", code, std::string("[string]")));
    }

    // Lobby slots.
    template <class T>
    void set(const std::string &name, const T &value) {
        IoObject_setSlot_to_(lobby(), IOSYMBOL(state_, name), IoObjectFrom<std::decay_t<const T>>(state_, value));
    }
    template <class T = IoObject *>
    T get(const std::string &name) {
        IoObject *v = IoObject_rawGetSlot_(lobby(), IOSYMBOL(state_, name));
        if (!v)
            throw ScriptError("Lobby has no slot '" + name + "'");
        return detail::resultOf<T>(v);
    }

    // Sends `name` to the Lobby with the arguments, as a script would.
    template <class R = IoObject *, class... Args>
    R call(const std::string &name, const Args &...args) {
        return detail::resultOf<R>(detail::ScriptGuard::call(state_, lobby(), name, args...));
    }

    // Installs a callable as a Lobby method (see iowrap::def).
    template <class F>
    IoObject *def(const char *name, F &&f) {
        return iowrap::def(lobby(), name, std::forward<F>(f));
    }

    // Registers the bound type T's prototype in this state.
    template <class T>
    void bind() {
        IoDStruct<T>::registerProto(state_);
    }

private:
    IoState *state_;
};

} // namespace iowrap

#endif
