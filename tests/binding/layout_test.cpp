// Every member offset and record size of the binding's declarations equals
// the VM's definitions.
#include "layout_members.hpp"

#include <gtest/gtest.h>

#include <string>

// Walks the two tables in step: a differing row count or name stops the test, since later rows
// would no longer pair up, while differing offsets and sizes are all reported in one run.
TEST(RecordLayout, BindingDeclarationsMatchTheVm) {
    ASSERT_EQ(vmLayoutSize, bindingLayoutSize);
    for (std::size_t i = 0; i < vmLayoutSize; ++i) {
        const LayoutRow &vm = vmLayout[i];
        const LayoutRow &mine = bindingLayout[i];
        const std::string where = std::string(vm.record) + "." + vm.member;
        ASSERT_STREQ(vm.record, mine.record);
        ASSERT_STREQ(vm.member, mine.member);
        EXPECT_EQ(vm.offset, mine.offset) << where;
        EXPECT_EQ(vm.size, mine.size) << where;
    }
}

// Counts rows with a non-empty member, which leaves out IoState's own size row.
TEST(RecordLayout, IoStateHasSeventyMembers) {
    std::size_t members = 0;
    for (std::size_t i = 0; i < bindingLayoutSize; ++i)
        if (std::string(bindingLayout[i].record) == "IoState" && *bindingLayout[i].member)
            ++members;
    EXPECT_EQ(70u, members);
}
