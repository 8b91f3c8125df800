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
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit));

    std::vector<std::uint8_t> bytes(n);
    if (n > 0) {
        const ssize_t got = ::read(fd, bytes.data(), n);
        if (got < 0)
            fail(name, errno);
        if (static_cast<std::size_t>(got) != n)
            fail(name, EIO);
    }
    guard.armed = false;
    if (::close(fd) != 0)
        fail(name, errno);
    return bytes;
}
