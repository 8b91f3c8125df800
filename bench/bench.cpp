// Cost of a bound native call against a plain Io method call, of the
// conversions, and of common VM work.
#include "iowrap.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace iowrap;

std::size_t consumed = 0;
// Taking the text by const reference to std::string means that each bound call also pays for
// converting its Io argument to a std::string, not just for the dispatch.
void consume(const std::string &s) { consumed += s.size(); }

void quiet(void *, const UArray *) {}

// Owns one VM for the length of a benchmark. It is built before the timed loop and freed after it,
// so neither cost is measured. Copying is deleted because two owners would free the same state
// twice.
struct BenchVm {
    IoState *state;
    BenchVm() : state(IoState_new()) {
        IoState_init(state);
        IoState_printCallback_(state, quiet);
        IoObject_addMethod_(IoState_lobby(state), IOSYMBOL(state, "bound"), IoFunctionWrap<consume>);
        IoState_doCString_(state, "ioMethod := method(s, s); ioSendingMethod := method(s, s size)");
    }
    ~BenchVm() { IoState_free(state); }
    BenchVm(const BenchVm &) = delete;
    BenchVm &operator=(const BenchVm &) = delete;
};

// Each iteration hands source text to the VM, so 10000 sends share the cost of compiling it once.
constexpr int kCalls = 10000;

// Runs a loop of kCalls sends per iteration; the empty loop is the baseline.
void runLoop(benchmark::State &st, const std::string &body) {
    BenchVm vm;
    // A body of "nil" gives "for(i, 1, 10000, nil)". If that took 1 ms and a bound call's loop 3
    // ms, one call would cost about (3 - 1) ms / 10000 = 200 ns.
    std::string code = "for(i, 1, " + std::to_string(kCalls) + ", " + body + ")";
    for (auto _ : st) benchmark::DoNotOptimize(IoState_doCString_(vm.state, code.c_str()));
    st.SetItemsProcessed(st.iterations() * kCalls);
}

void BM_EmptyLoop(benchmark::State &st) { runLoop(st, "nil"); }
void BM_BoundNativeCall(benchmark::State &st) { runLoop(st, "bound(\"hello\")"); }
void BM_IoMethodCall(benchmark::State &st) { runLoop(st, "ioMethod(\"hello\")"); }
// a body of one name runs without making its locals; one that sends makes them
void BM_IoSendingMethodCall(benchmark::State &st) { runLoop(st, "ioSendingMethod(\"hello\")"); }
BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_BoundNativeCall);
BENCHMARK(BM_IoMethodCall);
BENCHMARK(BM_IoSendingMethodCall);

template <class T>
void convertTo(benchmark::State &st, const char *source) {
    BenchVm vm;
    IoObject *o = IoState_doCString_(vm.state, source);
    // The slot on the lobby keeps the object reachable; a C++ pointer alone would not stop the
    // collector from reclaiming it during the loop.
    IoObject_setSlot_to_(IoState_lobby(vm.state), IOSYMBOL(vm.state, "keep"), o);
    for (auto _ : st) benchmark::DoNotOptimize(IoObjectTo<T>(o));
}
void BM_ToDouble(benchmark::State &st) { convertTo<double>(st, "3.5"); }
void BM_ToInt32(benchmark::State &st) { convertTo<std::int32_t>(st, "42"); }
void BM_ToUint32FromNumber(benchmark::State &st) { convertTo<std::uint32_t>(st, "-1"); }
void BM_ToUint32FromSequence(benchmark::State &st) { convertTo<std::uint32_t>(st, "\"12.75\""); }
void BM_ToText(benchmark::State &st) { convertTo<std::string>(st, "\"hello world\""); }
BENCHMARK(BM_ToDouble);
BENCHMARK(BM_ToInt32);
BENCHMARK(BM_ToUint32FromNumber);
BENCHMARK(BM_ToUint32FromSequence);
BENCHMARK(BM_ToText);

template <class T>
void convertFrom(benchmark::State &st, const T &value) {
    BenchVm vm;
    // The evaluation of "nil" is inside the timed loop. It first runs on the 4096th conversion,
    // which spreads its cost over 4096 results.
    int n = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(IoObjectFrom<T>(vm.state, value));
        // let the collector reclaim the results now and then
        if (++n % 4096 == 0) IoState_doCString_(vm.state, "nil");
    }
}
void BM_FromInt32(benchmark::State &st) { convertFrom<std::int32_t>(st, 123456); }
void BM_FromText(benchmark::State &st) { convertFrom<std::string>(st, "hello world"); }
void BM_FromRawBytes(benchmark::State &st) { convertFrom<RawBytes>(st, RawBytes(64, 7)); }
BENCHMARK(BM_FromInt32);
BENCHMARK(BM_FromText);
BENCHMARK(BM_FromRawBytes);

void BM_Script(benchmark::State &st, const char *code) {
    BenchVm vm;
    for (auto _ : st) benchmark::DoNotOptimize(IoState_doCString_(vm.state, code));
}
// fib(20) is 6765 and takes 21891 calls of fib, so method calls and number arithmetic dominate
// over compiling the text.
BENCHMARK_CAPTURE(BM_Script, fib20, "fib := method(n, if(n < 2, n, fib(n - 1) + fib(n - 2))); fib(20)");
BENCHMARK_CAPTURE(BM_Script, map_10k_keys,
                  "m := Map clone; for(i, 1, 10000, m atPut(i asString, i)); m size");
// A string literal is an immutable symbol in Io, so appending needs the mutable copy. The final
// size is 20000.
BENCHMARK_CAPTURE(BM_Script, append_10k, "s := \"\" asMutable; 10000 repeat(s appendSeq(\"ab\")); s size");
// 7919 and 10007 share no factor and i stays below 10007, so the values are all distinct and come
// in the same scrambled order on every run: 7919, 5831, 3743 and so on.
BENCHMARK_CAPTURE(BM_Script, list_sort_10k,
                  "l := list; for(i, 1, 10000, l append((i * 7919) % 10007)); l sort size");

}  // namespace

BENCHMARK_MAIN();
