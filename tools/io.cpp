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

// True while `code` has an open bracket, string or comment, so that the
// shell reads another line before running it.
bool incomplete(const std::string &code) {
    int depth = 0;
    for (size_t i = 0; i < code.size(); i++) {
        char c = code[i];
        if (code.compare(i, 3, "\"\"\"") == 0) {
            size_t end = code.find("\"\"\"", i + 3);
            if (end == std::string::npos) return true;
            i = end + 2;
        } else if (c == '"') {
            for (i++; i < code.size() && code[i] != '"'; i++)
                if (code[i] == '\\') i++;
            if (i >= code.size()) return true;
        } else if (c == '#' || code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            size_t end = code.find("*/", i + 2);
            if (end == std::string::npos) return true;
            i = end + 1;
        } else if (c == '(' || c == '[' || c == '{') {
            depth++;
        } else if (c == ')' || c == ']' || c == '}') {
            depth--;
        }
    }
    return depth > 0;
}

// Reads expressions and prints the value of each after "==> ".
void shell(IoState *state) {
    IoObject *lobby = IoState_lobby(state);
    IoSymbol *last = IoState_symbolWithCString_(state, "_");
    std::string code, line;
    while (true) {
        std::fputs(code.empty() ? "Io> " : "... ", stdout);
        std::fflush(stdout);
        if (!std::getline(std::cin, line)) break;
        code += line;
        code += '\n';
        if (incomplete(code)) continue;
        std::string run;
        run.swap(code);
        if (run.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        IoObject *value = IoState_doCString_(state, run.c_str());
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
