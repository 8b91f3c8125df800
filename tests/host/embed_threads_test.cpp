// Vms handed between threads, and two Vms on two threads at once.
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace iowrap;

namespace {

class Tracked {
public:
    Tracked() { ++live; }
    Tracked(const Tracked &) { ++live; }
    virtual ~Tracked() { --live; }
    std::int32_t value() const { return 7; }
    static inline std::atomic<int> live{0};
};

} // namespace

template <>
struct iowrap::Binding<Tracked> : Class<"Tracked", Method<"value", &Tracked::value>> {};

namespace {

// Runs f on a thread of its own and waits for it.
template <class F>
void onThread(F &&f) {
    std::thread t(std::forward<F>(f));
    t.join();
}

void exercise(Vm &vm, int round) {
    vm.bind<Tracked>();
    vm.def("twice", [](int x) { return 2 * x; });
    auto add = vm.eval<std::function<int(int)>>("block(x, x + " + std::to_string(round) + ")");
    EXPECT_EQ(round + 1, add(1));
    EXPECT_EQ(7, vm.eval<int>("Tracked clone value"));
    EXPECT_EQ(2 * round, vm.eval<int>("twice(" + std::to_string(round) + ")"));
    Object o = vm.eval("Object clone do(n := 3)");
    vm.eval("Collector collect");
    EXPECT_EQ(3, o.get<int>("n"));
}

// Made on one thread, used on a second, destroyed on a third, many times:
// each new state may reuse the last one's address.
TEST(Threads, AVmMadeUsedAndDestroyedOnThreeThreads) {
    for (int round = 0; round < 8; ++round) {
        std::optional<Vm> vm;
        onThread([&] { vm.emplace(); });
        onThread([&] { exercise(*vm, round); });
        onThread([&] { vm.reset(); });
    }
    EXPECT_EQ(0, Tracked::live.load());
    EXPECT_EQ(0u, nativeRoots().size());
}

TEST(Threads, TwoVmsOnTwoThreadsAtOnce) {
    auto work = [](int seed) {
        for (int round = 0; round < 5; ++round) {
            Vm vm;
            exercise(vm, seed + round);
            EXPECT_EQ(5050, vm.eval<int>("s := 0; for(i, 1, 100, s = s + i); s"));
        }
    };
    std::thread a(work, 0), b(work, 100);
    a.join();
    b.join();
    EXPECT_EQ(0, Tracked::live.load());
}

// A shared_ptr that Io gave to C++, released on another thread, frees its
// instance once Io lets go of it too (and the other way round).
TEST(Threads, ASharedInstanceReleasedOnAnotherThreadIsFreed) {
    for (bool vmFirst : {false, true}) {
        std::shared_ptr<Tracked> kept;
        {
            Vm vm;
            vm.bind<Tracked>();
            vm.def("keep", [&](std::shared_ptr<Tracked> t) { kept = std::move(t); });
            vm.eval("keep(Tracked clone)");
            ASSERT_TRUE(kept);
            if (!vmFirst) {
                onThread([&] { kept.reset(); });
                vm.eval("Collector collect");
            }
        }
        onThread([&] { kept.reset(); });
        EXPECT_EQ(0, Tracked::live.load()) << vmFirst;
    }
    EXPECT_EQ(0u, nativeRoots().size());
}

// Shares released on one thread while the VM makes and frees instances on
// another: the pins of both sides change at the same time.
TEST(Threads, SharesReleasedWhileTheVmRuns) {
    std::vector<std::shared_ptr<Tracked>> kept;
    {
        Vm vm;
        vm.bind<Tracked>();
        vm.def("keep", [&](std::shared_ptr<Tracked> t) { kept.push_back(std::move(t)); });
        vm.eval("200 repeat(keep(Tracked clone))");
        vm.eval("Collector collect");
        std::thread releaser([&] {
            while (!kept.empty())
                kept.pop_back();
        });
        vm.eval("300 repeat(Tracked clone value); Collector collect");
        releaser.join();
        vm.eval("Collector collect");
        EXPECT_EQ(1, Tracked::live.load()); // the prototype's own
    }
    EXPECT_EQ(0, Tracked::live.load());
}

} // namespace
