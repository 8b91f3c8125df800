// iohost: embeds the Io VM, offers a few natives and bound types to the
// script test.io in the working directory, and runs it.
#include "fileread.hpp"
#include "iowrap.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include <unistd.h>

using namespace iowrap;

// Thrown when a script exits. Not a std::exception: adapters let it pass,
// and only the top level reports it.
class Exit {
public:
    explicit Exit(std::int32_t code) : code(code) {}
    std::int32_t code;
};

extern "C" void MyPrint(void *, const UArray *s) { std::printf("%s", UArray_asCString(s)); }

extern "C" void MyExit(void *, int) {
    std::fputs("myexit\n", stdout);
    throw Exit(0);
}

void mywrite(const std::string &s) {
    std::fputs("mywrite: ", stdout);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
}

// A value record: scripts get copies. Its fields convert by the host rules.
struct Hoge {
    std::int32_t i = 0;
    std::string s;
    std::int32_t n = 0; // not bound
};
template <>
struct iowrap::Binding<Hoge> : Record<"Hoge", HostRules, Field<"i", &Hoge::i>, Field<"s", &Hoge::s>> {};

// A class: scripts share the instance. Its method callers keep the host
// rules (arguments of show are ignored).
class Fuga {
public:
    struct H; // a member that is neither field nor method
    Fuga() = default;
    explicit Fuga(std::int32_t i) : i(i) {}
    virtual void show() { std::printf("Fuga.i: %" PRId32 "\n", i); }
    std::int32_t i = 0;
};
template <>
struct iowrap::Binding<Fuga> : Class<"Fuga", HostRules, Method<"show", &Fuga::show>> {};

void hogefun(Hoge h) {
    std::printf("i:%" PRId32 " s:", h.i);
    std::fwrite(h.s.data(), 1, h.s.size(), stdout);
    std::fputc('\n', stdout);
}

namespace {

struct FreeState {
    IoState *state;
    ~FreeState() { IoState_free(state); }
};

struct ExitLine {
    ~ExitLine() { std::fputs("exit\n", stdout); }
};

int run() {
    IoState *self = IoState_new();
    FreeState freeState{self};
    IoState_init(self);
    IoState_printCallback_(self, MyPrint);
    IoState_exitCallback_(self, MyExit);
    IoObject *lobby = IoState_lobby(self);

    IoObject_addMethod_(lobby, IOSYMBOL(self, "read"), IoFunctionWrap<readFile>);
    IoObject_addMethod_(lobby, IOSYMBOL(self, "mywrite"), IoFunctionWrap<mywrite>);
    IoObject_addMethod_(lobby, IOSYMBOL(self, "hogefun"), IoFunctionWrap<hogefun>);

    const Hoge h{100, "start", 0};
    IoObject *hobject = IoObjectFrom<Hoge>(self, h); // also registers the Hoge prototype
    IoObject_setSlot_to_(lobby, IOSYMBOL(self, "h"), hobject);
    IoObjectFrom<Hoge>(self, h);
    IoDStruct<Fuga>::registerProto(self);

    IoState_doFile_(self, "test.io");
    std::fputs("doend\n", stdout);
    {
        ExitLine exitLine;
        IoObject *piobj = IoState_doCString_(self, "1 atan * 4");
        // Converted outside any script: a failure throws ScriptError.
        const double pi = [&] {
            HostScope host;
            return IoObjectTo<double>(piobj);
        }();
        std::printf("%g\n", pi);
        std::fputs("end\n", stdout);
    }
    return 0;
}

// Written straight to the output handle, after everything buffered.
void report(std::string line) {
    line += '\n';
    std::fflush(stdout);
    [[maybe_unused]] const ssize_t written = ::write(1, line.data(), line.size());
}

} // namespace

int main() {
    try {
        return run();
    } catch (const Exit &) {
        report("main.Exit");
    } catch (const AssertionFailure &e) {
        report("AssertionFailure: " + e.message());
    } catch (const std::exception &e) {
        report(e.what());
    } catch (...) {
        report("unknown exception");
    }
    return 1;
}
