// Builds scripts from the input in which callbacks (compare, ==, asString,
// blocks, argument expressions) mutate the receiver or the arguments of the
// native running them, and runs them with the collector at every allocation.
// IO_FUZZ_SHOW=1 prints each script to standard error.
#include "fuzz_vm.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace {

// Input bytes act as a stream of choices: a byte taken modulo a table's length picks a script
// fragment. For each input, generate builds up to six independent cases, each with fresh objects
// and two native calls whose @ marks fill has replaced by mutations. The script then runs in one
// state that lives as long as the process, between the watchdog's start and stop. When the bytes
// run out, next yields 0, so a case already begun is completed with the first entry of each table.
struct Bytes {
    const uint8_t *p;
    size_t n;
    uint8_t next() {
        if (!n) return 0;
        n--;
        return *p++;
    }
    // The table must not be empty. A byte of 7 on the five entries of kLists picks index 2. One
    // byte reaches at most 256 entries.
    const char *pick(const std::vector<const char *> &v) { return v[next() % v.size()]; }
};

// What a callback does to the objects in use: l list, s text, mp map,
// o object, f file, g message, k block, h the object whose methods run.
const std::vector<const char *> kMutations = {
    "l removeAll", "l append(1, 2, 3)", "for(i, 1, 30, l append(Object clone))", "l atPut(0, nil)", "l pop",
    "l removeFirst", "l reverseInPlace", "l append(l)", "l sortInPlace", "l preallocateToSize(1000)",
    "s setSize(0)", "s appendSeq(\"x\" repeated(300))", "s removeSlice(0, 2)", "s empty", "s atPut(0, 65)",
    "s reverseInPlace", "s appendSeq(s)",
    "mp removeAll", "for(i, 1, 20, mp atPut(\"k\" .. i asString, i))", "mp removeAt(\"a\")",
    "o removeAllSlots", "for(i, 1, 30, o setSlot(\"s\" .. i asString, i))", "o removeSlot(\"a\")", "o a := nil",
    "o b := h",
    "f close", "f write(\"zz\")", "f close; f remove",
    "g setNext(nil)", "g setArguments(list())", "g setName(\"q\")", "g setArguments(list(g))",
    "k setMessage(message(nil))", "k setMessage(g)", "k setScope(o)",
    "h compare := method(x, 1)", "h removeSlot(\"==\")", "h asString := nil", "h removeAllSlots",
    "System collectGarbage",
};

// Natives whose callbacks or arguments run a mutation (each @).
const std::vector<const char *> kCalls = {
    // lists
    "l map(x, @; x)", "l select(x, @; true)", "l reject(x, @; false)", "l foreach(i, x, @)",
    "l reverseForeach(x, @)", "l detect(x, @; false)", "l reduce(a, b, @; b)", "l map(@; 1)", "l select(@; true)",
    "l foreach(@)", "l sortInPlaceBy(block(a, b, @; true))", "l sortBy(block(a, b, @; false))", "l sort",
    "l sortInPlace", "l max", "l min", "l unique", "l contains(h)", "l indexOf(h)", "l remove(h)",
    "l == list(h, h, h)", "l atPut((@; 0), (@; 1))", "l atInsert((@; 1), (@; h))", "l append((@; h), (@; 2))",
    "l slice((@; 0), (@; 3))", "l asString", "l appendIfAbsent(h)", "l swapIndices((@; 0), (@; 1))",
    "l removeAt((@; 0))", "l flatten", "l copy((@; l))", "l join((@; \",\"))", "l appendSeq((@; l))",
    "l with((@; 1))", "l sum",
    // text
    "s containsSeq((@; \"b\"))", "s findSeq((@; \"c\"))", "s reverseFindSeq((@; \"c\"))",
    "s replaceSeq((@; \"a\"), (@; \"bb\"))", "s appendSeq((@; s))", "s split((@; \"c\"))", "s foreach(c, @)",
    "s copy((@; s))", "s atInsertSeq((@; 1), (@; s))", "s .. (@; s)", "s alignLeft((@; 20), (@; \"-\"))",
    "s beforeSeq((@; \"d\"))", "s afterSeq((@; \"b\"))", "s removeSeq((@; \"a\"))", "s occurancesOfSeq((@; \"a\"))",
    "s slice((@; 1), (@; 4))", "s == h", "s compare(h)", "s atPut((@; 0), (@; 66))", "s setSize((@; 3))",
    "s removeSlice((@; 0), (@; 2))", "s beginsWithSeq((@; s))", "s endsWithSeq((@; s))", "s asList",
    "s replaceFirstSeq((@; \"b\"), (@; s))", "s removePrefix((@; \"a\"))", "s repeated((@; 3))",
    "s at((@; 1))", "s exSlice((@; 0), (@; 2))", "s asHex",
    // maps
    "mp foreach(k, v, @)", "mp map(k, v, @; v)", "mp select(k, v, @; true)", "mp atPut((@; \"a\"), (@; h))",
    "mp atIfAbsentPut((@; \"z\"), (@; 1))", "mp keys", "mp asObject", "mp asString", "mp hasValue(h)",
    // objects
    "o foreachSlot(k, v, @)", "o setSlotsFrom(o)", "o setSlotsFrom(h)", "o slotNames", "o slotValues",
    "o setSlot((@; \"a\"), (@; h))", "o updateSlot((@; \"a\"), (@; 2))", "o perform((@; \"a\"))",
    "o do(@; a)", "o getSlot((@; \"b\"))", "o hasSlot((@; \"c\"))", "o ancestors", "o asString",
    "o performWithArgList((@; \"setSlot\"), (@; list(\"a\", h)))",
    // files
    "f write((@; \"a\"), (@; \"b\"))", "f readLine", "f readLines", "f contents", "f readToEnd",
    "f setContents((@; \"x\"))", "f atEnd", "f size", "f write((@; s))",
    // messages and blocks
    "g code", "g argAt((@; 0))", "g setArguments((@; list(g)))", "g doInContext((@; o))",
    "g arguments map(x, @; x code)", "g last", "k call((@; 1))",
    "k performOn((@; o), (@; o), (@; g))", "k code", "k setMessage((@; g)); k call(1)",
    // the hostile object itself
    "h asString", "list(h, h clone, h) sortInPlace", "h == h", "list(h) asString", "h compare(h)",
    "list(h, 1, \"a\") unique", "list(h clone, h) == list(h, h clone)", "Map clone atPut(\"h\", h) asString",
};

// Several lists hold h, so sorting or comparing their items can run h's own compare and ==
// methods, and with them a mutation.
const std::vector<const char *> kLists = {
    "list(3, 1, 2)", "list(h, h clone, h)", "list(1, \"b\", list(4), nil, h)", "list()", "list(list(1, 2), list(3))",
};

const std::vector<const char *> kFileModes = {"openForReading", "openForWriting", "openForAppending", "openForUpdating"};

// Uses one byte for each @, so a template with two marks can get two different mutations. Inserted
// text is not scanned again.
std::string fill(const char *tmpl, Bytes &in) {
    std::string out;
    for (const char *c = tmpl; *c; c++) {
        if (*c == '@') out += in.pick(kMutations);
        else out += *c;
    }
    return out;
}

// Takes the reader by value, so the caller's position does not move. Empty input gives an empty
// script.
std::string generate(Bytes in, const std::string &path) {
    std::string script;
    for (int cases = 0; cases < 6 && in.n; cases++) {
        // A case runs inside try, so an Io error in it does not keep the following cases from
        // running.
        script += "try(\n";
        script += "  h := Object clone\n";
        // The last byte gives the result of compare: 5 % 3 - 1 is 1, and the possible values are
        // -1, 0 and 1.
        script += "  h compare := method(x, " + fill("@", in) + "; " + std::to_string(int(in.next() % 3) - 1) + ")\n";
        script += "  h setSlot(\"==\", method(x, " + fill("@", in) + "; true))\n";
        script += "  h asString := method(" + fill("@", in) + "; \"h\")\n";
        script += std::string("  l := ") + in.pick(kLists) + "\n";
        // Io literals are immutable symbols; without asMutable the calls that change s in place
        // would raise an error.
        script += "  s := \"abcdef\" asMutable\n";
        script += "  mp := Map clone; mp atPut(\"a\", 1); mp atPut(\"b\", h)\n";
        script += "  o := Object clone; o a := 1; o b := 2; o c := 3\n";
        // Written anew for each case, since an earlier mutation may have removed or overwritten
        // the file. The doubled backslashes leave \n for Io to interpret.
        script += "  File with(\"" + path + "\") setContents(\"one\\ntwo\\nthree\\n\")\n";
        script += std::string("  f := File with(\"") + path + "\") " + in.pick(kFileModes) + "\n";
        script += "  g := message(a b(c, d) e)\n";
        script += "  k := block(x, x + 1)\n";
        script += "  " + fill(in.pick(kCalls), in) + "\n";
        script += "  " + fill(in.pick(kCalls), in) + "\n";
        // Closing has a try of its own because f may be closed already, or may not have been set
        // if the case failed early.
        script += ")\ntry(f close)\n";
    }
    return script;
}

// The variable is set only while this state is created, so it has to be in place before newState
// and does not affect a state created later.
IoState *reentrancyState() {
    setenv("IO_GC_STRESS", "1", 1);
    IoState *s = fuzz::newState();
    unsetenv("IO_GC_STRESS");
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Built once and reused, so slots set by one input are still there for the next. fuzz::sandbox
    // is not called because it would remove File, which each case uses.
    static IoState *s = reentrancyState();
    static std::string path = [] {
        // mkdtemp writes the generated name into this buffer, so it must be a writable array and
        // not a pointer to a literal. If it fails, the file goes directly under /tmp.
        char dir[] = "/tmp/io_reentrancy_XXXXXX";
        return std::string(mkdtemp(dir) ? dir : "/tmp") + "/f.txt";
    }();
    static bool show = std::getenv("IO_FUZZ_SHOW") != nullptr;
    std::string script = generate(Bytes{data, size}, path);
    if (show) std::fprintf(stderr, "%s", script.c_str());
    fuzz::Watchdog &dog = fuzz::Watchdog::instance(1000);
    // Clears the interrupt flag a timed-out run may have left, then sets the new deadline. The
    // matching stop keeps the flag from being raised between runs.
    dog.start(s);
    fuzz::run(s, script);
    dog.stop();
    return 0;
}
