#include "fileread.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string &name, int error) {
    throw FileException(name + ": " + std::strerror(error));
}

// Closes the file on the way out of an error; the normal path closes it
// itself so that a failing close can be reported.
struct CloseOnError {
    int fd;
    bool armed = true;
    ~CloseOnError() {
        if (armed)
            ::close(fd);
    }
};

} // namespace

std::vector<std::uint8_t> readFile(const std::string &name, std::uint32_t limit) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(name, errno);
    CloseOnError guard{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(name, errno);
    if (S_ISDIR(info.st_mode))
        fail(name, EISDIR);

    // The reported size is only a first guess (0 for /proc files, a page for
    // /sys files, endless devices): one byte more than it lets the end of
    // file show without growing the buffer.
    const auto guess = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)) + 1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(guess, limit)));
    std::size_t got = 0;
    while (got < limit) {
        if (got == bytes.size())
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::size_t>(got * 2, 4096), limit)));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(name, errno);
        }
        if (n == 0)
            break; // end of file
        got += static_cast<std::size_t>(n); // a short read is progress
    }
    bytes.resize(got);
    guard.armed = false;
    if (::close(fd) != 0)
        fail(name, errno);
    return bytes;
}
