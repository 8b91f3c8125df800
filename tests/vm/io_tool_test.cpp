// The io command as a user runs it: files, -e, exit status, the shell.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A file or folder of this process's own (ctest runs the tests of this file
// side by side), removed when the test ends.
struct Scratch {
    std::string path;
    // The process id keeps parallel runs apart; two live objects with the same name in one process
    // would share the path. Leftovers of an earlier process with that id are removed, and nothing
    // is created here.
    explicit Scratch(const std::string &name) : path(::testing::TempDir() + name + "." + std::to_string(getpid())) {
        std::filesystem::remove_all(path);
    }
    ~Scratch() { std::filesystem::remove_all(path); }
};

struct Result {
    std::string out, err;
    // The exit status, or -1 when the command did not exit normally.
    int status;
};

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result run(const std::string &args, const std::string &input = "", const std::string &env = "") {
    Scratch err("io_tool_stderr");
    std::string cmd = env + std::string(IO_PATH) + " " + args + " 2>'" + err.path + "'";
    if (!input.empty()) cmd = "printf '%s' '" + input + "' | " + cmd;
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    return {out, contents(err.path), WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

TEST(IoTool, RunsCodeAndFilesWithArgumentsAndStatus) {
    Result e = run("-e 'writeln(1 + 2)'");
    EXPECT_EQ(e.out, "3\n");
    EXPECT_EQ(e.status, 0);

    Scratch file("io_tool_args.io");
    std::string path = file.path;
    std::ofstream(path) << "System args println\nexit(3)\n\"not reached\" println\n";
    Result f = run(path + " a b");
    EXPECT_EQ(f.out, "list(" + path + ", a, b)\n");
    EXPECT_EQ(f.status, 3);

    // The report of an uncaught exception goes to standard error.
    Result bad = run("-e 'writeln(\"before\"); nosuch'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "before\n");
    EXPECT_EQ(bad.err.rfind("\n  Exception: Object does not respond to 'nosuch'", 0), 0u) << bad.err;

    EXPECT_EQ(run("", "write(\"from stdin\")").out, "from stdin");
    EXPECT_EQ(run("--bogus").status, 2);
}

TEST(IoTool, OptionsStdinAndCompileErrorLine) {
    // one version: the VM's
    EXPECT_EQ(run("--version").out, "io " + run("-e 'System version print'").out + "\n");
    for (const char *help : {"--help", "-h"}) {
        Result r = run(help);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_NE(r.out.find("-e CODE"), std::string::npos) << help << r.out;
    }
    for (const char *bad : {"-e", "-i", "--bogus"}) EXPECT_EQ(run(bad).status, 2) << bad;

    EXPECT_EQ(run("-", "\xEF\xBB\xBFwriteln(1)").out, "1\n");  // a byte-order mark is skipped
    Result dash = run("- x", "System args println; exit(5)");
    EXPECT_EQ(dash.out, "list(-, x)\n");
    EXPECT_EQ(dash.status, 5);

    Result parse = run("-e 'a := 1\nb := (2,'");
    EXPECT_EQ(parse.status, 1);
    // the caret is under the bracket left open
    EXPECT_NE(parse.err.find("\n  2 | b := (2,\n" + std::string(11, ' ') + "^\n"), std::string::npos) << parse.err;
}

TEST(IoTool, EveryCompileErrorShowsItsLineAndColumn) {
    Scratch file("io_tool_unclosed.io");
    std::string path = file.path;
    std::ofstream(path) << "x := 1\nfoo(1,\n\n";
    struct Case {
        std::string args;
        std::string shown;  // the source line and the caret under the column
    };
    const Case cases[] = {
        {"-e 'a :='", "  1 | a :=\n        ^\n"},
        {"-e 'f(a) := 3'", "  1 | f(a) := 3\n           ^\n"},
        {"-e 'x := 1\ny := \"abc'", "  2 | y := \"abc\n           ^\n"},
        {"-e 'f(1,,2)'", "  1 | f(1,,2)\n          ^\n"},
        {path, "  2 | foo(1,\n         ^\n"},  // at the bracket left open
        // the caret counts terminal columns: two for each of these
        {"-e 'x := \"日本語\" .. )'", "  1 | x := \"日本語\" .. )\n" + std::string(23, ' ') + "^\n"},
        {"-e '\"é\" )'", "  1 | \"é\" )\n" + std::string(10, ' ') + "^\n"},
    };
    for (const Case &c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_TRUE(r.err.ends_with("\n\n" + c.shown)) << c.args << "\n" << r.err;
    }
    // An error in code that the script compiles itself is not in its source.
    Result nested = run("-e 'doString(\"(\")'");
    EXPECT_EQ(nested.status, 1);
    EXPECT_EQ(nested.err.find(" | "), std::string::npos) << nested.err;
}

TEST(IoTool, HeapCapRaisesAndTheVmGoesOn) {
    // Appends until the cap raises, then drops both the list and the exception before collecting,
    // so that the final map has memory to run in.
    Result r = run("-e 'l := list(); e := try(loop(l append(Object clone))); e error println; l = nil; "
                   "e = nil; System collectGarbage; list(1, 2) map(x, x * 2) println'",
                   "", "IO_MAX_HEAP=20000000 ");
    EXPECT_EQ(r.out, "heap limit of 20000000 bytes (IO_MAX_HEAP) reached\nlist(2, 4)\n");
    EXPECT_EQ(r.status, 0);
}

// A failed allocation is an Io exception that try catches; the VM goes on.
// The sanitizers' reserved memory does not fit under a ulimit.
TEST(IoTool, FailedAllocationRaisesAndTheVmGoesOn) {
#ifdef IO_SANITIZED
    GTEST_SKIP() << "ulimit -v and the sanitizers";
#endif
    Result r = run("-e 'e := try(\"bb\" repeated(2e9)); e error println; "
                   "s := \"ab\" asMutable; e := try(loop(s appendSeq(s))); e error println; s = nil; "
                   "t := \"ab\"; e := try(loop(t = t .. t)); e error println; t = nil; "
                   "Collector collect; list(1, 2) map(x, x * 2) println'",
                   "", "ulimit -v 600000; ");
    EXPECT_EQ(r.out, "out of memory\nout of memory\nout of memory\nlist(2, 4)\n") << r.err;
    EXPECT_EQ(r.status, 0);
    // uncaught, it is reported as any exception
    Result top = run("-e '\"bb\" repeated(2e9)'", "", "ulimit -v 600000; ");
    EXPECT_NE(top.err.find("Exception: out of memory"), std::string::npos) << top.err;
    EXPECT_EQ(top.status, 1);
}

// What cannot run is refused with a line on standard error, before any
// script runs.
TEST(IoTool, RefusesWhatItCannotRun) {
    Scratch dir("io_tool_folder");
    std::filesystem::create_directories(dir.path);
    const std::string folder = "io: " + dir.path + ": Is a directory\n";
    const std::string heap = "io: IO_MAX_HEAP must be a whole number of bytes, not ";
    struct Case {
        std::string env, args, err;
        int status;
    };
    const Case cases[] = {
        {"", dir.path, folder, 1},
        {"", "-i " + dir.path, folder, 1},
        {"", "-i /dev/null " + dir.path, folder, 1},
        {"", "/no/such/file.io", "io: /no/such/file.io: No such file or directory\n", 1},
        {"", "- < " + dir.path, "io: standard input: Is a directory\n", 1},
        {"IO_MAX_HEAP=abc ", "-e 'writeln(1)'", heap + "'abc'\n", 2},
        {"IO_MAX_HEAP=-5 ", "-e 'writeln(1)'", heap + "'-5'\n", 2},
        {"IO_MAX_HEAP=20000000x ", "-e 'writeln(1)'", heap + "'20000000x'\n", 2},
    };
    for (const Case &c : cases) {
        Result r = run(c.args, "", c.env);
        EXPECT_EQ(r.err, c.err) << c.env << c.args;
        EXPECT_EQ(r.out, "") << c.env << c.args;
        EXPECT_EQ(r.status, c.status) << c.env << c.args;
    }
}

// -i runs each file, then the shell; lines read from a pipe are no history.
TEST(IoTool, ShellAfterFilesOnPipedInput) {
    Scratch home("io_tool_piped");
    std::filesystem::create_directories(home.path);
    std::ofstream(home.path + "/a.io") << "a := 1\n";
    std::ofstream(home.path + "/b.io") << "b := 2\n";
    Result r = run("-i " + home.path + "/a.io " + home.path + "/b.io", "writeln(a + b)\n", "HOME=" + home.path + " ");
    EXPECT_EQ(r.out, "3\n==> nil\n\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(std::filesystem::exists(home.path + "/.io_history"));
}

// A script that catches the Interrupted of a signal goes on; a second signal
// in the same run ends it, with what it printed and a line saying why.
TEST(IoTool, SecondSignalEndsAScriptWithItsOutput) {
    Scratch file("io_tool_signals.io");
    const std::string catchOne =
        "e := try(System system(\"kill -TERM $PPID\"); loop(1 + 1)); writeln(\"caught \", e error)\n";
    struct Case {
        int signals;
        std::string out;
        int status;
    };
    for (const Case &c : {Case{1, "one\ncaught Interrupted\ndone\n", 0}, Case{2, "one\ncaught Interrupted\n", 143}}) {
        std::ofstream(file.path) << "writeln(\"one\")\n" << catchOne << (c.signals == 2 ? catchOne : "")
                                 << "writeln(\"done\")\n";
        Result r = run(file.path);  // standard output is a pipe: buffered
        EXPECT_EQ(r.out, c.out) << c.signals;
        EXPECT_EQ(r.status, c.status) << c.signals;
        EXPECT_EQ(r.err.find("io: a second SIGTERM before the run ended") != std::string::npos, c.signals == 2) << r.err;
    }
}

// The Importer looks in "" (the working directory), the launched script's
// folder, then each folder of $IOIMPORT, for code run as a file or with -e.
TEST(IoTool, ImporterSearchesLaunchFolderAndIoimport) {
    Scratch scratch("io_tool_import");
    std::filesystem::create_directories(scratch.path + "/lib");
    std::string dir = std::filesystem::canonical(scratch.path).string();
    std::ofstream(dir + "/lib/Imp1.io") << "Imp1 := 11\n";
    std::ofstream(dir + "/paths.io") << "writeln(Importer paths); writeln(Imp1)\n";
    struct Case {
        std::string env, args, out;
    };
    const Case cases[] = {
        {"cd '" + dir + "' && ", "-e 'writeln(Importer paths)'", "list(, " + dir + ")\n"},
        {"cd / && IOIMPORT='" + dir + "/lib:rel::/x' ", "'" + dir + "/paths.io'",
         "list(, " + dir + ", " + dir + "/lib, rel, /x)\n11\n"},
        {"cd '" + dir + "' && IOIMPORT=lib ", "-e 'writeln(Imp1 + 1)'", "12\n"},
    };
    for (const Case &c : cases) {
        Result r = run(c.args, "", c.env);
        EXPECT_EQ(r.out, c.out) << c.env << c.args;
        EXPECT_EQ(r.status, 0) << c.env << c.args;
    }
}

// The shell in a pseudo-terminal, with its own home for the history file.
class Shell {
public:
    explicit Shell(const std::string &home, std::vector<std::string> args = {}) {
        // The child gets the pseudo-terminal as its standard streams and controlling terminal, so
        // isatty holds in io; the parent keeps the other end in fd_.
        pid_ = forkpty(&fd_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "xterm", 1);
            std::vector<char *> argv{const_cast<char *>(IO_PATH)};
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(IO_PATH, argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffered output
            // copied from the test process.
            _exit(127);
        }
    }
    ~Shell() {
        // finish sets pid_ to -1 once the child is reaped, so a process id that may have been
        // reused is never signalled.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fd_);
    }
    // Reads until text appears after what earlier calls matched.
    bool expect(const std::string &text) {
        while (true) {
            // Searching from seen_ keeps a prompt or result that was already matched from
            // satisfying a later call.
            size_t at = out_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            pollfd p{fd_, POLLIN, 0};
            // The 20 s limit holds for each wait for output, not for the whole call.
            if (poll(&p, 1, 20000) <= 0) return false;
            char buf[4096];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            out_.append(buf, size_t(n));
        }
    }
    // Keys typed while the line editor has the terminal (raw mode): in the
    // gap after a prompt is printed, the terminal would still edit them
    // itself. Keys for a running line (Ctrl-C) go after 2 s at the most.
    void send(const std::string &keys) {
        termios t{};
        for (int i = 0; i < 200 && tcgetattr(fd_, &t) == 0 && (t.c_lflag & ICANON); i++) usleep(10000);
        // ASSERT_EQ needs a function returning void, and a failure leaves only send; the calling
        // test goes on.
        ASSERT_EQ(write(fd_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // The exit status; a shell still running after 20 s is killed (-1).
    int finish() {
        int st = 0;
        pid_t done = 0;
        // waitpid with WNOHANG answers 0 while the shell runs, so this polls 2000 times at 10 ms.
        for (int i = 0; i < 2000 && (done = waitpid(pid_, &st, WNOHANG)) == 0; i++) usleep(10000);
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            pid_ = -1;
            return -1;
        }
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    const std::string &output() const { return out_; }
    void signal(int sig) { kill(pid_, sig); }

private:
    int fd_ = -1;
    pid_t pid_ = -1;
    std::string out_;
    size_t seen_ = 0;
};

// An empty home folder for the shell's history file.
struct Home : Scratch {
    // The base constructor has already cleared the path, so the folder starts empty.
    Home() : Scratch("io_tool_home") { std::filesystem::create_directories(path); }
};

// A script ends at a signal with its report and 128 + the signal.
TEST(IoTool, SignalsEndAScriptWithItsReport) {
    Home scratch;
    const std::string &home = scratch.path;
    std::string path = home + "/loop.io";
    for (const char *wait : {"loop(nil)", "System sleep(100)"}) {
        std::ofstream(path) << "writeln(\"running\")\n" << wait << "\n";
        for (int sig : {SIGINT, SIGTERM}) {
            Shell script(home, {path});
            ASSERT_TRUE(script.expect("running"));
            script.signal(sig);
            EXPECT_TRUE(script.expect("Exception: Interrupted")) << wait << script.output();
            EXPECT_EQ(script.finish(), 128 + sig) << wait;  // -1 when still sleeping after 20 s
        }
    }
}

const std::string kLeft = "\x1b[D", kUp = "\x1b[A";

TEST(IoTool, ShellEditsRecallsCompletesAndInterrupts) {
    // Declared before the shell, so the shell is gone before its home folder is removed.
    Home scratch;
    const std::string &home = scratch.path;
    {
        Shell sh(home);
        ASSERT_TRUE(sh.expect("Io> "));
        // The open bracket makes the shell ask for more lines with "... " until the bracket is
        // closed.
        sh.send("f := method(x,\n");
        ASSERT_TRUE(sh.expect("... "));
        sh.send(" x * 2\n)\nf(21)\n");
        // The terminal turns each newline in the output into \r\n.
        EXPECT_TRUE(sh.expect("==> 42\r\nIo> ")) << sh.output();
        // 12 + 3, then two steps back before the space: delete 2, type 0.
        sh.send("12 + 3" + kLeft + kLeft + kLeft + kLeft + "\x7f" + "0\n");
        EXPECT_TRUE(sh.expect("==> 13\r\nIo> ")) << sh.output();
        sh.send(kUp + "\n");
        EXPECT_TRUE(sh.expect("==> 13\r\nIo> ")) << sh.output();
        sh.send("fooBar := 41\n");
        ASSERT_TRUE(sh.expect("==> 41\r\nIo> "));
        sh.send("fooB\t+ 1\n");
        EXPECT_TRUE(sh.expect("==> 42\r\nIo> ")) << sh.output();
        sh.send("Lobby foo\t\n");
        EXPECT_TRUE(sh.expect("==> 41\r\nIo> ")) << sh.output();
        sh.send("nosuch\n");
        EXPECT_TRUE(sh.expect("Object does not respond to 'nosuch'")) << sh.output();
        ASSERT_TRUE(sh.expect("Io> "));
        // A surplus closing bracket does not count as unfinished input, so the line runs at once
        // and fails to compile.
        sh.send("1 )\n");
        EXPECT_TRUE(sh.expect("  1 | 1 )")) << sh.output();
        ASSERT_TRUE(sh.expect("Io> "));
        // The word is split in two so that the echo of the typed line cannot match "running"; only
        // the output of the started line does.
        sh.send("writeln(\"run\" .. \"ning\"); loop(nil)\n");
        ASSERT_TRUE(sh.expect("running"));
        sh.send("\x03");
        EXPECT_TRUE(sh.expect("Exception: Interrupted")) << sh.output();
        ASSERT_TRUE(sh.expect("Io> "));
        sh.send("zork");
        // Waits for the echo, so that the Ctrl-C arrives with zork on the line.
        ASSERT_TRUE(sh.expect("zork"));
        sh.send("\x03");
        ASSERT_TRUE(sh.expect("Io> "));
        // Had the typed text survived, this would run as zork7 and not answer 7.
        sh.send("7\n");
        EXPECT_TRUE(sh.expect("==> 7\r\nIo> ")) << sh.output();
        EXPECT_EQ(sh.output().find("'zork'"), std::string::npos) << sh.output();
        sh.send("\x04");
        EXPECT_EQ(sh.finish(), 0);
    }
    // The history outlives the session; -i runs a file first.
    std::string file = home + "/start.io";
    std::ofstream(file) << "greeting := \"hi\"\n";
    Shell sh(home, {"-i", file});
    ASSERT_TRUE(sh.expect("Io> "));
    // The first Up in the new session recalls 7, the last line the earlier one saved in the same
    // home.
    sh.send(kUp + "\n");
    EXPECT_TRUE(sh.expect("==> 7\r\nIo> ")) << sh.output();
    sh.send("greeting\n");
    EXPECT_TRUE(sh.expect("==> hi\r\nIo> ")) << sh.output();
    sh.send("\x04");
    EXPECT_EQ(sh.finish(), 0);
}

// Characters typed whole; completion after a literal; Ctrl-D on a
// continuation line.
TEST(IoTool, ShellTypesCharactersCompletesLiteralsAndKeepsSession) {
    Home scratch;
    Shell sh(scratch.path);
    EXPECT_TRUE(sh.expect("(Ctrl-D to leave)\r\nIo> ")) << sh.output();
    struct Case {
        std::string keys, value;
    };
    const Case cases[] = {
        {"\"é\"\n", "é"},
        {"\"😀\"\n", "😀"},
        // three characters back, then delete one: 日
        {"\"é日本😀\"" + kLeft + kLeft + kLeft + "\x7f\n", "é本😀"},
        {"\"abc\" asUpp\t\n", "ABC"},
        {"4 sqr\t\n", "2"},
        {"list(3, \")\", 2) reverseIn\t\n", "list(2, ), 3)"},
    };
    for (const Case &c : cases) {
        sh.send(c.keys);
        EXPECT_TRUE(sh.expect("==> " + c.value + "\r\nIo> ")) << c.keys << sh.output();
    }
    // With nothing typed, Tab Tab lists the receiver's own slots.
    size_t from = sh.output().size();
    sh.send("List \t\t");
    EXPECT_TRUE(sh.expect("Io> List ")) << sh.output();
    std::string listed = sh.output().substr(from);
    EXPECT_NE(listed.find("reverseInPlace"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("writeln"), std::string::npos) << listed;
    sh.send("\x03");
    ASSERT_TRUE(sh.expect("Io> "));
    // Ctrl-D on a continuation line drops it; the session goes on.
    sh.send("kept := 5\nf := method(\n");
    ASSERT_TRUE(sh.expect("... "));
    sh.send("\x04");
    EXPECT_TRUE(sh.expect("io: the unfinished input is dropped\r\nIo> ")) << sh.output();
    sh.send("kept\n");
    EXPECT_TRUE(sh.expect("==> 5\r\nIo> ")) << sh.output();
    sh.send("\x04");
    EXPECT_EQ(sh.finish(), 0);
}

// Ctrl-C ends a blocking call (a sleep, a read of standard input) at once;
// a second Ctrl-C in a line that goes on after its Interrupted stops the
// line whatever catches it. The session goes on after each.
TEST(IoTool, CtrlCEndsBlockingCallsAndASecondStopsTheLine) {
    Home scratch;
    struct Case {
        std::string line;
        int ctrlCs;
        std::vector<std::string> shown;  // in order, after the Ctrl-Cs
    };
    const std::string uncaught = "Exception: Interrupted";
    const Case cases[] = {
        {"System sleep(100)\n", 1, {uncaught}},
        // the read raises inside the try: no line, cut short or empty, is read
        {"x := \"none\"; e := try(x = File standardInput readLine); writeln(\"caught \", e error, \" x=\", x)\n", 1,
         {"caught Interrupted x=none"}},
        {"loop(e := try(loop(nil)); writeln(\"caught \", e error))\n", 2, {"caught Interrupted", uncaught}},
        {"loop(try(loop(try(System sleep(100)))))\n", 2, {uncaught}},
    };
    Shell sh(scratch.path);
    ASSERT_TRUE(sh.expect("Io> "));
    sh.send("kept := 5\n");
    ASSERT_TRUE(sh.expect("==> 5\r\nIo> "));
    for (const Case &c : cases) {
        sh.send("writeln(\"go\"); " + c.line);
        ASSERT_TRUE(sh.expect("go\r\n"));
        for (int i = 0; i < c.ctrlCs; i++) {
            usleep(200000);
            sh.send("\x03");
        }
        for (const std::string &text : c.shown) EXPECT_TRUE(sh.expect(text)) << c.line << sh.output();
        ASSERT_TRUE(sh.expect("Io> ")) << c.line << sh.output();
        sh.send("kept\n");
        EXPECT_TRUE(sh.expect("==> 5\r\nIo> ")) << c.line << sh.output();
    }
    EXPECT_EQ(sh.output().find("exiting"), std::string::npos) << sh.output();
    sh.send("\x04");
    EXPECT_EQ(sh.finish(), 0);
}

}  // namespace
