# Wraps an Io source file into a C++ string for the library.
file(READ "${INPUT}" content)
file(WRITE "${OUTPUT}" "// Generated from ${NAME}; edit that file instead.\n#include \"vm.hpp\"\nnamespace iovm {\nextern const char *const kPrelude = R\"IOSRC(${content})IOSRC\";\n}\n")
