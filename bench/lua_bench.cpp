// The binding against the same work done through Lua 5.4's own C API: a
// bound two-argument function called from a script, a vector of 1,000 ints
// passed in, a script block called from C++, and a bound instance made and
// freed (with the trace of bound types and without).
#include "iowrap.hpp"

#include <benchmark/benchmark.h>

#include <lua5.4/lua.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kCalls = 10000;

int add(int a, int b) { return a + b; }

// For the numbers 1 to 1000 used below the answer is 500500. Both languages call this same
// function, so the difference between them lies in building the vector and making the call.
long sumOf(const std::vector<int> &v) {
    long n = 0;
    for (int x : v)
        n += x;
    return n;
}

// Both sides construct this same type from a double: Io through the bound constructor, Lua inside
// a userdata block.
struct Particle {
    Particle() = default; // the prototype's instance
    explicit Particle(double mass) : mass(mass) {}
    double mass = 0;
};

void quiet(void *, const UArray *) {}

// Every clone of a bound type prints "rawClone": sent to /dev/null while a
// benchmark runs, its cost included.
class Muted {
public:
    // The duplicate keeps the real output open while descriptor 1 points elsewhere.
    Muted() : saved_(::dup(1)) {
        // Text already buffered must leave before the switch, or it would end up in /dev/null.
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(null);
    }
    ~Muted() {
        // What was buffered while muted has to be flushed before descriptor 1 is restored, or it
        // would appear on the real output.
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }

private:
    int saved_;
};

// The callback drops only what the VM prints through it. Text that the binding writes with C stdio
// bypasses it, which is why Muted exists as well.
iowrap::Vm quietVm() {
    iowrap::Vm vm;
    IoState_printCallback_(vm.state(), quiet);
    return vm;
}

// The caller owns the state and ends it with lua_close.
lua_State *newLua() {
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    return L;
}

// Compiles and runs the text on every call, as IoState_doCString_ does on the Io side. On failure
// Lua leaves the message on top of the stack, and the exception copies it.
void luaRun(lua_State *L, const std::string &code) {
    if (luaL_dostring(L, code.c_str()) != LUA_OK)
        throw std::runtime_error(lua_tostring(L, -1));
}

} // namespace

// A specialisation of iowrap::Binding cannot be declared inside the unnamed namespace, so that is
// closed here and reopened below. It must come before the first use of the binding for Particle.
template <>
struct iowrap::Binding<Particle> : Class<"Particle", Ctor<double>> {};

namespace {

// A bound two-argument function called kCalls times from a script loop.
void BM_Io_CallTwoArgFunction(benchmark::State &st) {
    auto vm = quietVm();
    vm.def("add", &add);
    const std::string code = "for(i, 1, " + std::to_string(kCalls) + ", add(i, 2))";
    for (auto _ : st)
        IoState_doCString_(vm.state(), code.c_str());
    st.SetItemsProcessed(st.iterations() * kCalls);
}
void BM_Lua_CallTwoArgFunction(benchmark::State &st) {
    lua_State *L = newLua();
    // A lambda without captures converts to the plain function pointer Lua expects. Its return
    // value is the number of results it left on the stack.
    lua_register(L, "add", [](lua_State *l) -> int {
        lua_pushinteger(l, add(static_cast<int>(luaL_checkinteger(l, 1)), static_cast<int>(luaL_checkinteger(l, 2))));
        return 1;
    });
    const std::string code = "for i = 1, " + std::to_string(kCalls) + " do add(i, 2) end";
    for (auto _ : st)
        luaRun(L, code);
    st.SetItemsProcessed(st.iterations() * kCalls);
    lua_close(L);
}

// A List of 1,000 Numbers converted to std::vector<int> per call.
void BM_Io_PassVectorOf1000(benchmark::State &st) {
    auto vm = quietVm();
    vm.def("sum", &sumOf);
    vm.eval("items := list(); for(i, 1, 1000, items append(i))");
    for (auto _ : st)
        IoState_doCString_(vm.state(), "for(k, 1, 100, sum(items))");
    // An item is one call of sum, not one element: each iteration makes 100 calls and so converts
    // 100,000 elements.
    st.SetItemsProcessed(st.iterations() * 100);
}
void BM_Lua_PassVectorOf1000(benchmark::State &st) {
    lua_State *L = newLua();
    lua_register(L, "sum", [](lua_State *l) -> int {
        luaL_checktype(l, 1, LUA_TTABLE);
        const lua_Integer n = luaL_len(l, 1);
        std::vector<int> v;
        v.reserve(static_cast<std::size_t>(n));
        // Lua sequences start at 1. Each pass pushes one element and pops it again, so the stack
        // stays level however long the table is.
        for (lua_Integer i = 1; i <= n; ++i) {
            lua_rawgeti(l, 1, i);
            v.push_back(static_cast<int>(luaL_checkinteger(l, -1)));
            lua_pop(l, 1);
        }
        lua_pushinteger(l, sumOf(v));
        return 1;
    });
    luaRun(L, "items = {} for i = 1, 1000 do items[i] = i end");
    for (auto _ : st)
        luaRun(L, "for k = 1, 100 do sum(items) end");
    st.SetItemsProcessed(st.iterations() * 100);
    lua_close(L);
}

// A script block called from C++ through std::function.
void BM_Io_CallBlockFromCpp(benchmark::State &st) {
    auto vm = quietVm();
    // Declared after vm, so it is destroyed first, while the VM it calls into still exists.
    auto f = vm.eval<std::function<int(int)>>("block(x, x + 1)");
    int n = 0;
    // Each result is the next argument, so the calls form a chain: after three iterations n is 3.
    for (auto _ : st)
        n = f(n);
    benchmark::DoNotOptimize(n);
    st.SetItemsProcessed(st.iterations());
}
void BM_Lua_CallFunctionFromCpp(benchmark::State &st) {
    lua_State *L = newLua();
    luaRun(L, "function f(x) return x + 1 end");
    lua_Integer n = 0;
    for (auto _ : st) {
        // The function goes on the stack before its argument. lua_pcall removes both and leaves
        // one result, which the pop below clears. Finding f by name is part of the measured cost.
        lua_getglobal(L, "f");
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK)
            throw std::runtime_error(lua_tostring(L, -1));
        n = lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(n);
    st.SetItemsProcessed(st.iterations());
    lua_close(L);
}

// An instance of a bound class made from a script and left to the collector,
// with the demonstration's trace on.
void BM_Io_MakeAndFreeInstance(benchmark::State &st) {
    auto vm = quietVm();
    vm.traceBoundTypes(true);
    vm.bind<Particle>();
    const std::string code = "for(i, 1, " + std::to_string(kCalls) + ", Particle with(i))";
    Muted muted;
    for (auto _ : st)
        IoState_doCString_(vm.state(), code.c_str());
    st.SetItemsProcessed(st.iterations() * kCalls);
}
// The same with the trace off, as an embedder runs it.
void BM_Io_MakeAndFreeInstanceUntraced(benchmark::State &st) {
    auto vm = quietVm();
    vm.bind<Particle>();
    const std::string code = "for(i, 1, " + std::to_string(kCalls) + ", Particle with(i))";
    for (auto _ : st)
        IoState_doCString_(vm.state(), code.c_str());
    st.SetItemsProcessed(st.iterations() * kCalls);
}
void BM_Lua_MakeAndFreeInstance(benchmark::State &st) {
    lua_State *L = newLua();
    luaL_newmetatable(L, "Particle");
    lua_pushcfunction(L, [](lua_State *l) -> int {
        static_cast<Particle *>(luaL_checkudata(l, 1, "Particle"))->~Particle();
        return 0;
    });
    lua_setfield(L, -2, "__gc");
    lua_pop(L, 1);
    lua_register(L, "Particle", [](lua_State *l) -> int {
        void *p = lua_newuserdatauv(l, sizeof(Particle), 0);
        new (p) Particle(luaL_checknumber(l, 1));
        luaL_setmetatable(l, "Particle");
        return 1;
    });
    const std::string code = "for i = 1, " + std::to_string(kCalls) + " do local p = Particle(i) end";
    for (auto _ : st)
        luaRun(L, code);
    st.SetItemsProcessed(st.iterations() * kCalls);
    lua_close(L);
}

BENCHMARK(BM_Io_CallTwoArgFunction);
BENCHMARK(BM_Lua_CallTwoArgFunction);
BENCHMARK(BM_Io_PassVectorOf1000);
BENCHMARK(BM_Lua_PassVectorOf1000);
BENCHMARK(BM_Io_CallBlockFromCpp);
BENCHMARK(BM_Lua_CallFunctionFromCpp);
BENCHMARK(BM_Io_MakeAndFreeInstance);
BENCHMARK(BM_Io_MakeAndFreeInstanceUntraced);
BENCHMARK(BM_Lua_MakeAndFreeInstance);

} // namespace
