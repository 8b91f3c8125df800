// A test fixture: an iowrap::Vm whose printing is captured.
#ifndef TESTS_HOST_CAPTURED_VM_HPP
#define TESTS_HOST_CAPTURED_VM_HPP

#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace capturedvm {

inline std::string printed;
extern "C" inline void capture(void *, const UArray *s) { printed += UArray_asCString(s); }

class CapturedVm : public ::testing::Test {
protected:
    CapturedVm() { IoState_printCallback_(vm.state(), capture); }
    // The text `code` prints, errors included as Io reports them.
    std::string out(const std::string &code) {
        printed.clear();
        IoState_doCString_(vm.state(), code.c_str());
        return printed;
    }
    // The error text of `code` run inside try.
    std::string error(const std::string &code) { return out("e := try(" + code + "); e error print"); }
    // The value `code` prints, or the error it raised.
    std::string result(const std::string &code) { return out("e := try(r := " + code + "); if(e, e error, r) print"); }
    struct Case {
        const char *code;
        const char *result;
    };
    void expectResults(std::initializer_list<Case> cases) {
        for (const Case &c : cases)
            EXPECT_EQ(c.result, result(c.code)) << c.code;
    }
    iowrap::Vm vm;
};

} // namespace capturedvm

#endif
