// Bounded file read: the leading bytes of an existing file.
#ifndef APP_FILEREAD_HPP
#define APP_FILEREAD_HPP

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A failed file access: "<name as given>: <system message>".
class FileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// At most `limit` bytes from the start of the file `name`: read until the
// limit or the end of the file, whatever size the system reports. A
// directory is refused. Throws FileException.
std::vector<std::uint8_t> readFile(const std::string &name, std::uint32_t limit);

#endif
