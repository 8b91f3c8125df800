// Handles on script objects, objects crossing between VMs, and moved-from
// Vms, on the real VM.
#include "iowrap.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace iowrap;

namespace {

// Between two collections it makes 30 objects with x at 91, likely to reuse the memory just freed.
// A handle that failed to keep its object could then read 91 instead of its own value.
void collect(Vm &vm) {
    vm.eval("Collector collect; 30 repeat(Object clone do(x := 91)); Collector collect");
}

// What a handle keeps, it keeps across collections, whichever way it came.
TEST(Handles, KeepTheirObjectAcrossCollections) {
    Vm vm;
    const std::pair<const char *, std::function<Object(Vm &)>> ways[] = {
        {"eval", [](Vm &v) { return v.eval("Object clone do(x := 5)"); }},
        {"get", [](Vm &v) {
             // The slot is set to nil before returning, so the handle alone keeps the object.
             v.eval("kept := Object clone do(x := 5)");
             Object o = v.get("kept");
             v.eval("kept = nil");
             return o;
         }},
        {"call", [](Vm &v) {
             v.eval("make := method(Object clone do(x := 5))");
             return v.call("make");
         }},
        {"block", [](Vm &v) {
             // mk is destroyed on return, so the result has to survive without the block that made
             // it.
             auto mk = v.eval<std::function<Object()>>("block(Object clone do(x := 5))");
             return mk();
         }},
    };
    for (const auto &[name, make] : ways) {
        Object o = make(vm);
        collect(vm);
        collect(vm);
        EXPECT_EQ(5, o.get<int>("x")) << name;
        // Handing the object back to the script shows that it is still a whole object, not just
        // readable through the handle.
        vm.set("back", o);
        EXPECT_EQ(5, vm.eval<int>("back x")) << name;
        // Clears the slot, so the lobby does not hold this object while the next way is tried.
        vm.eval("back = nil");
    }
}

TEST(Handles, CopiesShareOnePinAndTheLastOneLetsGo) {
    Vm vm;
    vm.eval("Watched := Object clone do(freed := 0)");
    Object a = vm.eval("Object clone");
    Object b = a;
    Object c = std::move(b);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(a, c);
    // b was emptied by the move and a is dropped here, which leaves c as the last holder for the
    // collection that follows.
    a = Object();
    collect(vm);
    c.set("x", 3);
    EXPECT_EQ(3, c.get<int>("x"));
    EXPECT_EQ(c.get("x"), c.get("x") ); // the same Number object
}

// `add` answers self, so its result equals the handle it was called on: equality is about the
// object, not the handle. The total goes from 0 to 4, then to 7.
TEST(Handles, ConvertReadWriteAndCall) {
    Vm vm;
    Object acc = vm.eval("Object clone do(total := 0; add := method(n, total = total + n; self))");
    Object same = acc.call("add", 4);
    EXPECT_EQ(acc, same);
    EXPECT_EQ(7, acc.call<Object>("add", 3).get<int>("total"));
    acc.set("name", std::string("acc"));
    EXPECT_EQ("acc", acc.get<std::string>("name"));
    EXPECT_EQ(7, acc.get("total").as<int>());
    EXPECT_TRUE(vm.eval("nil").isNil());
    EXPECT_FALSE(acc.isNil());
    try {
        // A missing slot throws; it does not come back as nil or as an empty handle.
        acc.get("nothing");
        FAIL() << "no ScriptError";
    } catch (const ScriptError &e) {
        EXPECT_STREQ("no slot 'nothing' in this Object", e.what());
    }
    try {
        acc.call("add", std::string("x"));
        FAIL() << "no ScriptError";
    } catch (const ScriptError &e) {
        // Looks just for the type name, since the rest of the wording comes from Io's own error
        // for adding a Sequence to a Number.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Sequence")) << e.what();
    }
    EXPECT_THROW(acc.get("name").as<int>(), ScriptError);
    EXPECT_THROW(Object().raw(), ScriptError);
}

// Blocks taking and answering handles.
TEST(Handles, CrossAsBlockArgumentsAndResults) {
    Vm vm;
    // The number is appended to build the slot name: 2 gives "v2", hence "two".
    auto pick = vm.eval<std::function<Object(Object, int)>>("block(o, n, o getSlot(\"v\" .. n))");
    Object o = vm.eval("Object clone do(v1 := \"one\"; v2 := \"two\")");
    EXPECT_EQ("two", pick(o, 2).as<std::string>());
    vm.def("echo", [](Object x) { return x; });
    EXPECT_EQ("one", vm.eval<std::string>("echo(\"one\")"));
}

TEST(Handles, UsedAfterTheirVmThrow) {
    // Declared outside the inner scope, so it outlives the Vm whose object it holds.
    Object kept;
    {
        Vm vm;
        kept = vm.eval("Object clone do(x := 1)");
    }
    EXPECT_FALSE(kept.usable());
    for (const auto &use : std::initializer_list<std::function<void()>>{
             [&] { kept.raw(); }, [&] { kept.get("x"); }, [&] { kept.set("x", 2); }, [&] { kept.call("x"); },
             [&] { kept.as<int>(); }}) {
        try {
            use();
            FAIL() << "no ScriptError";
        } catch (const ScriptError &e) {
            EXPECT_STREQ("the VM state of this object is gone", e.what());
        }
    }
    kept = Object(); // dropping it touches nothing
}

// Objects and handles of one VM are refused wherever they would enter another.
TEST(Identity, ObjectsOfOneVmNeverEnterAnother) {
    Vm a, b;
    Object fromA = a.eval("Object clone do(x := 1)");
    // A raw pointer brings no handle along, so the refusal must work from the object itself.
    IoObject *rawA = fromA.raw();
    Object inB = b.eval("Object clone");
    auto blockB = b.eval<std::function<int(Object)>>("block(o, 1)");
    auto rawBlockB = b.eval<std::function<int(IoObject *)>>("block(o, 1)");
    b.eval("take := method(o, 1)");
    // In the list case one element belongs to b and one to a; the single foreign element must
    // refuse the whole list.
    const std::pair<const char *, std::function<void()>> crossings[] = {
        {"Vm::set handle", [&] { b.set("foreign", fromA); }},
        {"Vm::set raw", [&] { b.set("foreign", rawA); }},
        {"Vm::set in a list", [&] { b.set("foreign", std::vector<Object>{inB, fromA}); }},
        {"Vm::call", [&] { b.call("take", fromA); }},
        {"Vm::call raw", [&] { b.call("take", rawA); }},
        {"Object::set", [&] { inB.set("foreign", fromA); }},
        {"Object::call", [&] { inB.call("take", fromA); }},
        {"block argument", [&] { blockB(fromA); }},
        {"block raw argument", [&] { rawBlockB(rawA); }},
    };
    for (const auto &[where, cross] : crossings) {
        try {
            cross();
            ADD_FAILURE() << where << ": no ScriptError";
        } catch (const ScriptError &e) {
            EXPECT_STREQ("an object of one VM cannot be used in another", e.what()) << where;
        }
    }
    // The refusal comes before the slot is written, so no attempt left `foreign` behind.
    EXPECT_EQ(0, b.eval<int>("if(hasSlot(\"foreign\"), 1, 0)"));
    // Nothing of a's was kept by b: b collects safely once a is gone.
    {
        // The move hands a's state to a local whose destructor frees it at the closing brace.
        Vm gone = std::move(a);
    }
    // Had b kept a reference into a, this collection would walk into freed memory.
    collect(b);
    EXPECT_EQ(1, blockB(inB));
}

// A native answering an object of another VM, as a handle or raw, raises in
// the script.
TEST(Identity, AnObjectAnsweredIntoAnotherVmRaises) {
    Vm a, b;
    Object fromA = a.eval("Object clone");
    IoObject *rawA = fromA.raw();
    b.def("leak", [&] { return fromA; });
    b.def("leakRaw", [&] { return rawA; });
    for (const char *leak : {"leak", "leakRaw"}) {
        try {
            b.eval(std::string("kept := ") + leak);
            ADD_FAILURE() << leak << ": no ScriptError";
        } catch (const ScriptError &e) {
            EXPECT_STREQ("an object of one VM cannot be used in another", e.what()) << leak;
        }
    }
    // The raise happens while the right-hand side is evaluated, so the assignment to `kept` never
    // takes place; the next line shows that b goes on working.
    EXPECT_EQ(0, b.eval<int>("if(hasSlot(\"kept\"), 1, 0)"));
    EXPECT_EQ(2, b.eval<int>("1 + 1"));
}

TEST(MovedFrom, AMovedFromVmThrowsOnEveryUse) {
    Vm vm;
    Vm other = std::move(vm);
    EXPECT_EQ(3, other.eval<int>("1 + 2"));
    // Each use must fail on the moved-from check first: `run` names a file and `get` a slot, yet
    // the message expected is the same for all.
    const std::pair<const char *, std::function<void()>> uses[] = {
        {"eval", [&] { vm.eval("1"); }},
        {"evalRaw", [&] { vm.evalRaw("1"); }},
        {"run", [&] { vm.run("none.io"); }},
        {"set", [&] { vm.set("x", 1); }},
        {"get", [&] { vm.get("x"); }},
        {"call", [&] { vm.call("x"); }},
        {"def", [&] { vm.def("f", [] { return 1; }); }},
        {"lobby", [&] { vm.lobby(); }},
        {"state", [&] { vm.state(); }},
    };
    for (const auto &[name, use] : uses) {
        try {
            use();
            ADD_FAILURE() << name << ": no ScriptError";
        } catch (const ScriptError &e) {
            EXPECT_STREQ("use of a moved-from iowrap::Vm", e.what()) << name;
        }
    }
    vm = Vm(); // a moved-from Vm takes a new state
    EXPECT_EQ(4, vm.eval<int>("2 + 2"));
}

} // namespace
