// The bounded file read on files whose reported size is not their length,
// and on a file larger than one read call can deliver.
#include "fileread.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string text(const std::vector<std::uint8_t> &bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string fileText(const char *path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

} // namespace

TEST(ReadFile, ReadsToTheLimitOrTheEndWhateverTheReportedSize) {
    struct Case {
        const char *path;
        std::uint32_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"/proc/version", 100000, fileText("/proc/version")},                   // size 0
        {"/proc/version", 5, fileText("/proc/version").substr(0, 5)},
        {"/sys/devices/system/cpu/online", 0xFFFFFFFFu, fileText("/sys/devices/system/cpu/online")}, // size 4096
        {"/dev/zero", 100000, std::string(100000, '\0')},                        // endless
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_FALSE(c.expected.empty());
        EXPECT_EQ(c.expected, text(readFile(c.path, c.limit)));
    }
}

TEST(ReadFile, DirectoriesAreRefusedAtAnyLimit) {
    for (std::uint32_t limit : {0u, 1u, 0xFFFFFFFFu}) {
        try {
            readFile("/", limit);
            FAIL() << "read a directory with limit " << limit;
        } catch (const FileException &e) {
            EXPECT_STREQ("/: Is a directory", e.what());
        }
    }
}

// A pipe holds 64 KiB: a longer text arrives over several short reads.
TEST(ReadFile, ShortReadsAreProgress) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const std::string sent(200000, 'p');
    std::thread writer([&] {
        for (std::size_t at = 0; at < sent.size();) {
            const ssize_t n = ::write(fds[1], sent.data() + at, std::min<std::size_t>(1000, sent.size() - at));
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
    });
    std::string got;
    EXPECT_NO_THROW(got = text(readFile("/proc/self/fd/" + std::to_string(fds[0]), 0xFFFFFFFFu)));
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(sent, got);
}

// A single read call delivers at most about 2 GiB: the rest comes from
// further calls.
TEST(ReadFile, FileLargerThanOneReadCall) {
    const fs::path path = fs::path("/dev/shm") / ("fileread_big." + std::to_string(::getpid()));
    const off_t size = (off_t{1} << 31) + 4096;
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::ftruncate(fd, size)); // sparse: no disk space used
        ASSERT_EQ(1, ::pwrite(fd, "x", 1, size - 1));
        ::close(fd);
    }
    std::vector<std::uint8_t> bytes;
    EXPECT_NO_THROW(bytes = readFile(path.string(), 0xFFFFFFFFu));
    fs::remove(path);
    ASSERT_EQ(static_cast<std::size_t>(size), bytes.size());
    EXPECT_EQ('x', bytes.back());
    EXPECT_EQ(0, bytes[static_cast<std::size_t>(size) / 2]);
}
