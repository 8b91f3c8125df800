// The host program run as a process on small test.io scripts: exact standard
// output and exit status, and nothing on standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What one run of the host leaves behind. The text in `out` is unmasked, so a caller comparing
// record dumps passes it through maskAddresses first.
struct Result {
    std::string out;
    std::string err;
    // The exit status, or 128 plus the signal number if a signal ended the process. A crash by
    // signal 11 gives 139 and so can't be mistaken for the 0 or 1 the cases expect.
    int status;
};

// Binary mode and the string's own length keep the bytes as given, NULs and line ends included. An
// existing file of the same name is replaced.
void writeFile(const fs::path &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

// Collects everything up to end of file. A pipe hands over data in pieces of any size, so a short
// read is no sign of the end: only a result of 0 is. A read interrupted by a signal is tried
// again, and another error ends the loop with what has arrived so far.
std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return out;
}

// Runs iohost in a fresh directory holding test.io and `files`.
Result runHost(const std::string &script, const std::vector<std::pair<std::string, std::string>> &files) {
    // mkdtemp replaces the six X's inside this very string and returns a pointer into it, so
    // `templ` has to stay alive and unchanged for as long as `dir` is used.
    std::string templ = (fs::temp_directory_path() / "iohost.XXXXXX").string();
    const char *dir = ::mkdtemp(templ.data());
    if (!dir)
        throw std::runtime_error("mkdtemp failed");
    writeFile(fs::path(dir) / "test.io", script);
    // These are written after the script, so an entry named test.io would replace it.
    for (const auto &[name, bytes] : files)
        writeFile(fs::path(dir) / name, bytes);
    // Standard error goes to a file, which leaves a single pipe to drain. With two pipes the child
    // could block on a full one while the parent waits on the other.
    const std::string errPath = (fs::path(dir) / "stderr.txt").string();

    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    // The child is given the pipe as descriptor 1 and then becomes the host. It leaves through
    // _exit if something fails, so the test program's copied exit handlers and unflushed buffers
    // don't run a second time there.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], 1);
        // The change of directory lets the host and its scripts use bare names such as data.txt. A
        // failure here ends with 126 and a failed execl with 127, and no case expects either
        // status.
        if (::chdir(dir) != 0 || !std::freopen(errPath.c_str(), "w", stderr))
            ::_exit(126);
        ::execl(IOHOST_PATH, "iohost", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    Result r;
    // Reading comes before waitpid because a child with more output than the pipe holds would
    // block and not exit. End of file is seen only when every write end is closed, which is why
    // the parent has just closed its own.
    r.out = readAll(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status is meaningful only after a normal exit, hence the test by WIFEXITED first.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream err(errPath, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    // The directory also holds stderr.txt, so it can go only once that file has been read into the
    // result.
    fs::remove_all(dir);
    return r;
}

// Storage addresses in a record dump vary from run to run.
std::string maskAddresses(const std::string &s) {
    // Matches at least eight lower-case hex digits, so [ptr:0x55d0c1a2b3c0] becomes [ptr:ADDR]
    // while a shorter number stays as it is. Being static, the pattern is compiled once for all
    // cases.
    static const std::regex address(R"(\[ptr:0x[0-9a-f]{8,}\])");
    return std::regex_replace(s, address, "[ptr:ADDR]");
}

// The lines a run prints ahead of the script's own output. This and the helpers' other data must
// be defined above `cases`: objects in one source file are initialised in order of definition, and
// the table calls ran() and exited() while it is being built.
const std::string before = "rawClone\nrawClone\n";
// Output of a run whose script prints `middle` and ends normally.
std::string ran(const std::string &middle) { return before + middle + "doend\n3.14159\nend\nexit\n"; }
// Output of a run whose script prints `middle` and then exits.
std::string exited(const std::string &middle) { return before + middle + "myexit\nmain.Exit\n"; }

// One hundred bytes running through a to z again and again, ending in v (99 % 26 is 21). A prefix
// of it is easy to state: the first three bytes are abc, or 97, 98, 99 when the script prints them
// as numbers.
const std::string hundred = [] {
    std::string s;
    for (int i = 0; i < 100; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}();

std::string repeated(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The text of a /sys file (its reported size is a whole page), read by the standard library.
std::string sysCpuOnline() {
    // Read on the machine running the test, as the text differs between machines. The file's text
    // has its own line end, and the one added here is what println writes after it.
    std::ifstream f("/sys/devices/system/cpu/online", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {}) + "\n";
}

// One script and what it must produce. The table fills the members by position, so their order
// matters, and a row may leave out the last two for status 0 and no extra files. `name` becomes
// part of the test's name, so it must be unique and made of letters and digits.
struct Case {
    const char *name;
    std::string script;
    std::string expected;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> files = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be described by a dump of the struct's bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Rows built with exited() expect status 1 whatever code the script passes: System exit(3) and
// System exit(0) end alike. Rows built with ran() expect 0 even after an uncaught script error,
// whose report is part of standard output. The two rows on failed conversions spell out their
// whole output, since it ends in neither of the usual ways. An argument such as mywrite("never")
// shows by its missing output that it was not evaluated.
const Case cases[] = {
    // Program entry and VM lifetime
    {"EmptyScript", "", ran("")},
    {"TextWithoutLineEnd", R"(write("abc"))", ran("abc")},
    {"TextHoldingNul", R"(write("ab\0cd\n"))", ran("ab")},
    {"ExitFirst", "exit\nwrite(\"not reached\")", exited(""), 1},
    {"SystemExitWithCode", "System exit(3)", exited(""), 1},
    {"SystemExitWithZero", "System exit(0)", exited(""), 1},
    // from an actor's coroutine: the host's exception reaches main unchanged
    {"ExitInsideAnActor", "Object clone do(go := method(exit)) @@go; yield", exited(""), 1},
    {"NativeInsideAnActor", "Object clone do(go := method(mywrite(\"in actor\"))) @@go; yield; \"back\" println",
     ran("mywrite: in actor\nback\n")},
    {"ExitAfterOutput", "\"out\" println\nSystem exit(-1)\n\"never\" println", exited("out\n"), 1},
    {"UncaughtError", "\"one\" println\nException raise(\"boom\")\n\"never\" println",
     ran("one\n\n  Exception: boom\n  ---------\n  Exception raise                      test.io 2\n\n")},
    {"UncaughtNativeError", "mywrite(1)\nmywrite(\"never\")",
     ran("\n  Exception: Unsupported type 'Number'\n  ---------\n  mywrite                             test.io 1\n\n")},

    // read
    {"ReadLimitZero", R"(read("data.txt", 0) size println)", ran("0\n"), 0, {{"data.txt", hundred}}},
    {"ReadLimitTen", R"(r := read("data.txt", 10); r size println; r asMutable setEncoding("utf8") println)",
     ran("10\n" + hundred.substr(0, 10) + "\n"), 0, {{"data.txt", hundred}}},
    {"ReadLimitMinusOneReadsAll", R"(read("data.txt", -1) asMutable setEncoding("utf8") println)", ran(hundred + "\n"), 0,
     {{"data.txt", hundred}}},
    {"ReadLimitAsText", R"(read("data.txt", "3") asMutable setEncoding("utf8") println)", ran("abc\n"), 0, {{"data.txt", hundred}}},
    {"ReadLimitAboveSize", R"(read("data.txt", 1000) size println)", ran("100\n"), 0, {{"data.txt", hundred}}},
    {"ReadAnswersNumberEncodedBytes", R"(read("data.txt", 3) println)", ran("97, 98, 99\n"), 0,
     {{"data.txt", hundred}}},
    {"ReadEmptyFile", R"(read("empty.txt", 10) size println; read("empty.txt", 0) size println)", ran("0\n0\n"),
     0, {{"empty.txt", ""}}},
    {"ReadMissingFile", R"(e := try(read("nope.txt", 10)); e error println)",
     ran("Caught C++-Exception 'nope.txt: No such file or directory'\n")},
    {"ReadMissingFileLimitZero", R"(e := try(read("nope.txt", 0)); e error println)",
     ran("Caught C++-Exception 'nope.txt: No such file or directory'\n")},
    {"ReadNameCutAtNul", R"(read("data.txt\0junk", -1) size println)", ran("100\n"), 0, {{"data.txt", hundred}}},
    {"ReadOneArgument", R"(e := try(read("data.txt")); e error println)", ran("Io Assertion 'args error'\n"), 0,
     {{"data.txt", hundred}}},
    {"ReadLimitNotANumberReadsNothing", R"(read("data.txt", 0/0) size println)", ran("0\n"), 0,
     {{"data.txt", hundred}}},
    {"ReadLimitAboveInt32Max", R"(read("data.txt", 3000000000) size println)", ran("100\n"), 0,
     {{"data.txt", hundred}}},
    {"ReadFileOfUnknownSize", R"((read("/proc/version", 10000) size > 10) println)", ran("true\n")},
    {"ReadEndlessDeviceToTheLimit", R"(read("/dev/zero", 70000) size println)", ran("70000\n")},
    {"ReadSysFileShorterThanItsSize", R"(read("/sys/devices/system/cpu/online", -1) asMutable setEncoding("utf8") println)",
     ran(sysCpuOnline())},
    {"ReadDirectoryIsRefusedAtAnyLimit",
     R"(list(0, 10, -1) foreach(n, e := try(read(".", n)); e error println))",
     ran(repeated("Caught C++-Exception '.: Is a directory'\n", 3))},
    {"ReadStopsAtTheFirstBadArgument",
     R"(e := try(read(mywrite("first"), mywrite("second"))); e error println)",
     ran("mywrite: first\nUnsupported type 'Object'\n")},

    // mywrite and the adapter
    {"MywriteText", R"(mywrite("abc"); mywrite(""))", ran("mywrite: abc\nmywrite: \n")},
    {"MywriteNonAsciiTextAsUtf8", "mywrite(\"h\u00e9llo \U0001D11E\")", ran("mywrite: h\u00e9llo \U0001D11E\n")},
    {"MywriteAnswersItsReceiver", R"((mywrite("x") mywrite("y") == Lobby) println)",
     ran("mywrite: x\nmywrite: y\ntrue\n")},
    {"MywriteNumber", R"(e := try(mywrite(1)); e error println)", ran("Unsupported type 'Number'\n")},
    {"MywriteNoArgument", R"(e := try(mywrite); e error println)", ran("Io Assertion 'args error'\n")},
    {"MywriteTwoArguments", R"(e := try(mywrite("a", mywrite("b"))); e error println)",
     ran("Io Assertion 'args error'\n")},
    {"ExitWhileEvaluatingAnArgument", R"(mywrite(System exit(2)))", exited(""), 1},
    {"ExitInsideTryPassesThrough", R"(e := try(mywrite(exit)); "never" println)", exited(""), 1},

    // Hoge, Fuga and hogefun
    {"HogefunWithH", R"((hogefun(h) == Lobby) println)", ran("name: Hoge\npass\ni:100 s:start\ntrue\n")},
    {"HogefunAfterSetI", R"(h setI(-3); hogefun(h))", ran("name: Hoge\npass\ni:-3 s:start\n")},
    {"HogefunWithPrototype", R"(hogefun(Hoge))", ran("name: Hoge\npass\ni:0 s:\n")},
    {"HogefunWithClone", R"(hogefun(h clone))", ran("rawClone\nname: Hoge\npass\ni:100 s:start\n")},
    {"HogefunWithNumber", R"(e := try(hogefun(3)); e error println)",
     ran("name: Number\nerror\nIoObjectTo() got 'Number'. expected 'Hoge'.\n")},
    {"HogefunWithFuga", R"(e := try(hogefun(Fuga)); e error println)",
     ran("name: Fuga\nerror\nIoObjectTo() got 'Fuga'. expected 'Hoge'.\n")},
    {"ShowOnH", R"((h show == h) println)",
     ran(" Hoge[ptr:ADDR]\n  int i \t= 100\n  string s \t= start\ntrue\n")},
    {"ShowOnFugaAndClone", R"((Fuga show == Fuga) println; Fuga clone show)",
     ran("Fuga.i: 0\ntrue\nrawClone\nFuga.i: 0\n")},
    {"ShowIgnoresArguments", R"(Fuga show(mywrite("never")))", ran("Fuga.i: 0\n")},
    {"SlotsOfTheBoundTypes",
     R"(Hoge slotNames sort println; Fuga slotNames println; h hasSlot("n") println; h hasSlot("setN") println)",
     ran("list(i, s, setI, setS, show)\nlist(show)\nfalse\nfalse\n")},
    {"RecordClonesAreValues",
     R"(a := Hoge clone; b := a clone; a setI(5); b setS("bee")
list(Hoge i, a i, b i, Hoge s, a s, b s) println)",
     ran("rawClone\nrawClone\nlist(0, 5, 0, , , bee)\n")},
    {"PrototypeChangesReachNewClones", R"(Hoge setI(7); Hoge clone i println; h i println)",
     ran("rawClone\n7\n100\n")},
    {"SetterEvaluatesOnlyItsFirstArgument", R"(h setI(1, mywrite("never")) i println; h i(mywrite("never")) println)",
     ran("1\n1\n")},
    {"NonAsciiFieldTextEqualsTheLiteral",
     "h setS(\"h\u00e9llo \U0001D11E\"); list(h s == \"h\u00e9llo \U0001D11E\", h s size) println; hogefun(h)",
     ran("list(true, 7)\nname: Hoge\npass\ni:100 s:h\u00e9llo \U0001D11E\n")},
    {"SetSWithNumberKeepsTheText", R"(e := try(h setS(3)); e error println; h s println)",
     ran("Unsupported type 'Number'\nstart\n")},
    {"SetIOutOfRangeByOneRuleForNumbersAndText",
     R"(list(3000000000, "3000000000", 1e20, "1e20", 1/0, -1/0, 0/0) foreach(v, h setI(v) i println))",
     ran(repeated("-2147483648\n", 7))},
    {"ClassObjectsSharingAnInstanceAreEqual",
     R"(f := Fuga clone; list(Fuga == f, f == Fuga, Fuga != f, Fuga compare(f), h == h clone, Fuga == h) println)",
     ran("rawClone\nrawClone\nlist(true, true, false, 0, false, false)\n")},
    {"FailedConversionOutsideAScriptIsReported", "Number atan := method(Lobby)\nLobby setSlot(\"*\", method(n, self))",
     before + "doend\nexit\nUnsupported type 'Object'\n", 1},
    {"FailedExpressionAndConversionAreReported", R"(Number atan := method("x"))",
     before + "doend\n\n  Exception: Io Assertion 'operation not valid on non-number encodings'\n  ---------\n"
              "  *                                   [string] 1\n\nexit\nUnsupported type 'Object'\n",
     1},
    {"MethodOfAnotherTypeRefusesTheReceiver",
     R"(o := h clone; o setProto(Fuga); e := try(o show); e error println)",
     ran("rawClone\nCFunction defined for type Fuga but called on type Hoge\n")},
};

// Holds no state: each case gets its own process and its own directory, so cases can run in any
// order or side by side.
class HostRun : public ::testing::TestWithParam<Case> {};

TEST_P(HostRun, OutputAndStatus) {
    const Case &c = GetParam();
    const Result r = runHost(c.script, c.files);
    // Addresses are masked in the actual output only, so expected text has to be written with
    // [ptr:ADDR] already in place. These are EXPECT checks, so a wrong output doesn't hide a wrong
    // status or a message on standard error.
    EXPECT_EQ(c.expected, maskAddresses(r.out));
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("", r.err);
}

// The last argument names each test after its row instead of its index, as in
// Scripts/HostRun.OutputAndStatus/EmptyScript, so adding a row doesn't rename the others.
INSTANTIATE_TEST_SUITE_P(Scripts, HostRun, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

// The demonstration script runs to its end: no uncaught error, status 0.
TEST(Demo, RunsCleanly) {
    std::ifstream f(DEMO_SCRIPT, std::ios::binary);
    // Stops here if the script can't be opened. An empty script would otherwise be run and fail
    // further down with a less telling message.
    ASSERT_TRUE(f) << DEMO_SCRIPT;
    const std::string script((std::istreambuf_iterator<char>(f)), {});
    const Result r = runHost(script, {});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    // Needed besides the status and standard error: the host prints an uncaught script error on
    // standard output and still ends with 0, as the UncaughtError case shows.
    EXPECT_EQ(std::string::npos, r.out.find("Exception:"));
    EXPECT_NE(std::string::npos, r.out.find("--- done\n"));
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with `before`.
    EXPECT_EQ(0u, r.out.rfind(before, 0));
    // Nothing may come between the script's last line and the host's closing lines, which are the
    // same ones ran() appends.
    EXPECT_TRUE(r.out.ends_with("--- done\ndoend\n3.14159\nend\nexit\n"));
}
