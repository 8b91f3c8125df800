// A program embedding the VM through iowrap::Vm loads addons: the project's,
// found beside the program, and those of a folder it adds.
#include "iowrap.hpp"

#include <gtest/gtest.h>

TEST(EmbeddedAddons, FoundBesideTheProgramAndInAnAddedFolder) {
    iowrap::Vm vm;
    iowrap::addAddonSearchPath(vm, FIXTURE_ADDONS);
    EXPECT_EQ(vm.eval<int>("PureIo answer"), 42);
    EXPECT_EQ(vm.eval<std::string>("MD5; \"abc\" md5String"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(vm.eval<double>("Random setSeed(5489) value"), 3499211612.0 / 4294967296.0);
    EXPECT_EQ(vm.eval<std::string>("AddonLoader searchPaths last"), FIXTURE_ADDONS);
}

TEST(EmbeddedAddons, AFailedLoadThrowsItsText) {
    iowrap::Vm vm;
    iowrap::addAddonSearchPath(vm, FIXTURE_ADDONS);
    try {
        vm.eval("NoInit");
        FAIL() << "NoInit loaded";
    } catch (const iowrap::ScriptError &e) {
        EXPECT_STREQ(e.what(), "Error resolving call 'IoNoInitInit'.");
    }
    EXPECT_EQ(vm.eval<int>("PureIo answer"), 42);
}
