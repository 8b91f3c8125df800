// A VM state freed by a global object's destructor, after the thread's own
// objects are gone, still releases every record and class instance.
#include "iowrap.hpp"

#include <cstdio>
#include <unistd.h>

using namespace iowrap;

namespace {

constinit int alive = 0; // trivially destroyed: readable at the very end

struct Counted {
    Counted() { ++alive; }
    Counted(const Counted &) { ++alive; }
    Counted &operator=(const Counted &) = default;
    ~Counted() { --alive; }
};

struct Rec {
    std::int32_t i = 0;
    Counted c;
};

class Obj {
public:
    void touch() {}
    Counted c;
};

} // namespace

template <>
struct iowrap::Binding<Rec> : Record<"Rec", Field<"i", &Rec::i>> {};
template <>
struct iowrap::Binding<Obj> : Class<"Obj", SharedInstance, Method<"touch", &Obj::touch>> {};

namespace {

struct GlobalVm {
    IoState *state = nullptr;
    ~GlobalVm() {
        IoState_free(state);
        std::fflush(stdout);
        if (alive != 0) {
            std::fprintf(stderr, "%d native objects leaked\n", alive);
            ::_exit(1);
        }
        std::fputs("released\n", stderr);
    }
} global;

} // namespace

int main() {
    global.state = IoState_new();
    IoState_init(global.state);
    IoObject *lobby = IoState_lobby(global.state);
    IoObject_setSlot_to_(lobby, IOSYMBOL(global.state, "r"), IoObjectFrom<Rec>(global.state, Rec{}));
    IoObject_setSlot_to_(lobby, IOSYMBOL(global.state, "o"), IoDStruct<Obj>::newWithData(global.state, new Obj));
    IoState_doCString_(global.state, "r2 := r clone; o2 := o clone");
    // Records of the prototype, r and r2; the prototype instance of Obj and the
    // one o and o2 share. The destructor above checks that all go.
    return alive == 5 ? 0 : 2;
}
