// Shared by the fuzzers: a quiet VM state, and a watchdog that interrupts a
// script running past its time budget.
#pragma once

#include "iovm.h"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace fuzz {

struct Exit {};

inline void quietPrint(void *, const UArray *) {}
inline void exitThrows(void *, int) { throw Exit{}; }

inline IoState *newState() {
    IoState *s = IoState_new();
    IoState_init(s);
    IoState_printCallback_(s, quietPrint);
    IoState_exitCallback_(s, exitThrows);
    return s;
}

// Runs code at the top level; null after exit().
inline IoObject *run(IoState *s, const std::string &code) {
    try {
        return IoState_doCString_(s, code.c_str());
    } catch (const Exit &) {
        return nullptr;
    }
}

// Takes away what reaches outside the process: files, sleeping, the
// environment.
inline void sandbox(IoState *s) {
    run(s, "Protos Core removeSlot(\"File\"); Object removeSlot(\"doFile\"); "
           "System removeSlot(\"sleep\"); System removeSlot(\"setEnvironmentVariable\")");
}

// Sets a state's interrupt flag while its script runs past the budget, as
// the io command's signal handler does; repeats until the script returns.
class Watchdog {
public:
    static Watchdog &instance(int budgetMs) {
        static Watchdog *w = new Watchdog(budgetMs);  // its thread outlives static destruction
        return *w;
    }
    void start(IoState *s) {
        std::lock_guard<std::mutex> lock(mu_);
        state_ = s;
        __atomic_store_n(&s->receivedSignal, 0, __ATOMIC_RELAXED);
        deadline_ = Clock::now() + budget_;
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mu_);
        state_ = nullptr;
    }

private:
    using Clock = std::chrono::steady_clock;
    explicit Watchdog(int budgetMs) : budget_(budgetMs) {
        std::thread([this] {
            while (true) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::lock_guard<std::mutex> lock(mu_);
                if (state_ && Clock::now() > deadline_) __atomic_store_n(&state_->receivedSignal, 1, __ATOMIC_RELAXED);
            }
        }).detach();
    }
    std::chrono::milliseconds budget_;
    std::mutex mu_;
    IoState *state_ = nullptr;
    Clock::time_point deadline_;
};

}  // namespace fuzz
