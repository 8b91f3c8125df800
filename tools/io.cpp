// io: runs Io scripts on the VM, or an interactive shell.
#include "iovm.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct ExitRequest {
    int code;
};

void printToStdout(void *, const UArray *text) { std::fputs(UArray_asCString(text), stdout); }

void exitWithCode(void *, int code) { throw ExitRequest{code}; }

// Reads lines and prints the value of each after "==> ".
void shell(IoState *state) {
    IoObject *lobby = IoState_lobby(state);
    IoSymbol *last = IoState_symbolWithCString_(state, "_");
    std::string line;
    while (true) {
        std::fputs("Io> ", stdout);
        std::fflush(stdout);
        if (!std::getline(std::cin, line)) break;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        IoObject *value = IoState_doCString_(state, line.c_str());
        if (IoState_lastException(state)) continue;
        IoObject_setSlot_to_(lobby, last, value);
        IoState_doCString_(state, "write(\"==> \", getSlot(\"_\") asString, \"\\n\")");
    }
    std::fputs("\n", stdout);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && argv[1][0] == '-' && argv[1][1] && std::strcmp(argv[1], "-e") != 0) {
        std::fprintf(stderr, "usage: io [FILE [ARGS...]] | io -e CODE\n");
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "-e") == 0) {
        std::fprintf(stderr, "io: -e needs code to run\n");
        return 2;
    }
    IoState *state = IoState_new();
    IoState_init(state);
    IoState_printCallback_(state, printToStdout);
    IoState_exitCallback_(state, exitWithCode);
    std::vector<const char *> args(argv + (argc > 1 ? 1 : 0), argv + argc);
    MainArgs mainArgs{int32_t(args.size()), args.data()};
    state->mainArgs = &mainArgs;
    int status = 0;
    try {
        if (argc >= 3 && std::strcmp(argv[1], "-e") == 0) {
            IoState_doCString_(state, argv[2]);
        } else if (argc >= 2) {
            IoState_doFile_(state, argv[1]);
        } else if (isatty(0)) {
            shell(state);
        } else {
            std::string src((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
            IoState_doCString_(state, src.c_str());
        }
        if (IoState_lastException(state)) status = 1;
    } catch (const ExitRequest &e) {
        status = e.code;
    }
    std::fflush(stdout);
    IoState_free(state);
    return status;
}
