// The io command as a user runs it: files, -e, exit status, the shell.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Result {
    std::string out;
    int status;
};

Result run(const std::string &args, const std::string &input = "") {
    std::string cmd = std::string(IO_PATH) + " " + args + " 2>/dev/null";
    if (!input.empty()) cmd = "printf '%s' '" + input + "' | " + cmd;
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int st = pclose(p);
    return {out, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
}

TEST(IoTool, RunsCodeAndFilesWithArgumentsAndStatus) {
    Result e = run("-e 'writeln(1 + 2)'");
    EXPECT_EQ(e.out, "3\n");
    EXPECT_EQ(e.status, 0);

    std::string path = ::testing::TempDir() + "io_tool_args.io";
    std::ofstream(path) << "System args println\nexit(3)\n\"not reached\" println\n";
    Result f = run(path + " a b");
    EXPECT_EQ(f.out, "list(" + path + ", a, b)\n");
    EXPECT_EQ(f.status, 3);

    Result bad = run("-e 'writeln(\"before\"); nosuch'");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out.rfind("before\n\n  Exception: Object does not respond to 'nosuch'", 0), 0u) << bad.out;

    Result missing = run("/no/such/file.io");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("unable to read file '/no/such/file.io'"), std::string::npos) << missing.out;

    EXPECT_EQ(run("", "write(\"from stdin\")").out, "from stdin");
    EXPECT_EQ(run("--bogus").status, 2);
}

TEST(IoTool, ShellPrintsEachValueAndJoinsOpenLines) {
    int fd;
    pid_t pid = forkpty(&fd, nullptr, nullptr, nullptr);
    ASSERT_NE(pid, -1);
    if (pid == 0) {
        execl(IO_PATH, IO_PATH, static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string input = "1 + 2\nf := method(x,\n x * 2\n)\nf(21)\nnosuch\n\"after\"\n\x04";
    ASSERT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    int st;
    waitpid(pid, &st, 0);
    close(fd);
    EXPECT_NE(out.find("==> 3\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("... "), std::string::npos) << out;
    EXPECT_NE(out.find("==> 42\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Exception: Object does not respond to 'nosuch'"), std::string::npos) << out;
    EXPECT_NE(out.find("==> after\r\n"), std::string::npos) << out;
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

}  // namespace
