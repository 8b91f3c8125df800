// A small fake of the VM's C interface for unit tests of the binding. It
// keeps objects in plain containers, records what the binding asks of it,
// and its raise (IoState_error_) returns to the caller unless told to throw.
#ifndef FAKE_VM_HPP
#define FAKE_VM_HPP

#include "iotype.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fakevm {

// Thrown by IoState_error_ when a state is set to raise like the real VM.
struct Raise {
    std::string text;
};

struct Message {
    std::vector<IoObject *> args; // values the arguments evaluate to
    int argCount = 0;             // argument expressions as written
    std::vector<int> asked;       // indices asked, in order
};

// One fake VM state for the life of a test.
class Vm {
public:
    Vm();
    ~Vm();
    Vm(const Vm &) = delete;
    Vm &operator=(const Vm &) = delete;

    IoState *state() const { return state_; }
    IoObject *lobby() const;
    IoObject *nil() const;

    IoObject *number(double d) const;
    IoObject *sequence(std::string_view bytes) const;
    IoObject *object(const char *typeName) const; // an object of another VM type
    IoObject *message(std::vector<IoObject *> args) const;
    IoObject *message(std::vector<IoObject *> args, int argCount) const;
    static Message &messageOf(IoObject *m);

    // The slot `name` found on `target` or its protos, or null.
    IoObject *lookup(IoObject *target, std::string_view name) const;
    // Sends `name` to `target` as the VM would for a native method.
    IoObject *send(IoObject *target, std::string_view name, IoObject *m) const;
    std::vector<std::string> slotNames(IoObject *target) const;

    const std::vector<std::string> &errors() const;
    void raiseThrows(bool on) const; // emulate a raise that does not return
    void onRaise(std::function<void()> f) const; // runs inside every raise, before it returns or throws
    void onEvaluate(std::function<void()> f) const; // runs as each argument is evaluated

    static std::string bytesOf(IoObject *seq);
    static int itemTypeOf(IoObject *seq);
    static int encodingOf(IoObject *seq);
    std::size_t symbolLength() const; // length of the last symbol asked for

private:
    IoState *state_;
};

} // namespace fakevm

#endif
