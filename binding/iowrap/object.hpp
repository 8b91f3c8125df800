// iowrap handles: iowrap::Object owns a pin on one script object, so that C++
// may keep it across collections and calls.
#ifndef IOWRAP_OBJECT_HPP
#define IOWRAP_OBJECT_HPP

#include "functional.hpp"

#include <memory>

namespace iowrap {

// A script object held from C++. While a handle (or a copy of it) lives, its
// object stays alive; copies share one pin. Every use checks that the VM
// state still lives and has not exited, and throws ScriptError otherwise.
// A handle belongs to the thread that uses its VM: copy, use and drop it
// only there. An empty handle (default-made) holds nothing.
class Object {
public:
    Object() = default;
    // Pins `o`, an object that is alive now (just answered by the VM, or
    // held in a slot).
    explicit Object(IoObject *o) {
        if (!o)
            return;
        IoState *state = IoObject_state(o);
        const detail::ScriptGuard::SiteRef &site = detail::ScriptGuard::of(state);
        pin_ = std::make_shared<const Pin>(o, site);
    }

    bool empty() const noexcept { return !pin_; }
    // Whether the handle holds an object whose state can still run code.
    bool usable() const noexcept { return pin_ && !pin_->site->closed; }

    // The object. Stays valid while this handle lives.
    IoObject *raw() const { return live().object; }
    IoState *state() const { return live().site->state; }

    bool isNil() const { return raw() == state()->ioNil; }

    // The object converted to T; a refusal throws ScriptError.
    template <class T>
    T as() const {
        return detail::resultOf<T>(raw());
    }

    // The slot `name` (found through the protos), converted to T. A missing
    // slot throws ScriptError.
    template <class T = Object>
    T get(std::string_view name) const {
        const Pin &pin = live();
        IoObject *v = IoObject_rawGetSlot_(pin.object, IOSYMBOL(pin.site->state, name));
        if (!v)
            throw ScriptError("no slot '" + std::string(name) + "' in this " + IoObject_name(pin.object));
        detail::FetchedFrom from(pin.object); // a method taken as std::function runs on this object
        return detail::resultOf<T>(v);
    }

    // Sets the object's own slot `name`.
    template <class T>
    const Object &set(std::string_view name, const T &value) const {
        const Pin &pin = live();
        IoState *state = pin.site->state;
        IoObject_setSlot_to_(pin.object, IOSYMBOL(state, name),
                             detail::ScriptGuard::toIo<std::decay_t<const T>>(state, value));
        return *this;
    }

    // Sends `name` to the object with the arguments, as a script would.
    template <class R = Object, class... Args>
    R call(std::string_view name, const Args &...args) const {
        const Pin &pin = live();
        return detail::resultOf<R>(detail::ScriptGuard::call(pin.site->state, pin.object, name, args...));
    }

    // The same object (or both empty).
    friend bool operator==(const Object &a, const Object &b) noexcept {
        return (a.pin_ ? a.pin_->object : nullptr) == (b.pin_ ? b.pin_->object : nullptr);
    }

private:
    struct Pin {
        IoObject *object;
        detail::ScriptGuard::SiteRef site;
        Pin(IoObject *o, detail::ScriptGuard::SiteRef s) : object(o), site(std::move(s)) {
            IoState_retain_(site->state, object);
        }
        ~Pin() {
            if (site->state)
                IoState_stopRetaining_(site->state, object);
        }
        Pin(const Pin &) = delete;
        Pin &operator=(const Pin &) = delete;
    };

    const Pin &live() const {
        if (!pin_)
            throw ScriptError("empty iowrap::Object");
        detail::ScriptGuard::check(*pin_->site, "object");
        return *pin_;
    }

    std::shared_ptr<const Pin> pin_;
};

// A handle crosses as its object, into its own state only; an empty handle
// is nil.
template <>
struct Convert<Object> {
    static std::string kind() { return "Object"; }
    static bool accepts(IoObject *) { return true; }
    static Object to(IoObject *o) { return Object(o); }
    static IoObject *from(IoState *s, const Object &v) {
        if (v.empty())
            return s->ioNil;
        if (!v.usable() || v.state() != s)
            raise(s, nullptr, "an object of one VM cannot be used in another", "foreign object");
        return v.raw();
    }
};

namespace detail {
template <>
inline IoObject *ScriptGuard::toIo<Object>(IoState *state, const Object &value) {
    return value.empty() ? state->ioNil : ofState(state, value.raw());
}
} // namespace detail

} // namespace iowrap

#endif
