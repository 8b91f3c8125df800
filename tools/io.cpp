// io: runs Io scripts on the VM, or an interactive shell.
#include "iovm.h"

#include <editline/readline.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: io [FILE | - | -e CODE | -i FILE] [ARGS...]\n"
    "  FILE       run the script in FILE\n"
    "  -          run the script read from standard input\n"
    "  -e CODE    run CODE\n"
    "  -i FILE    run FILE, then start the shell with its slots\n"
    "  --version  print the version and leave\n"
    "  --help     print this help and leave\n"
    "With no FILE and a terminal on standard input, io starts the shell.\n";

struct ExitRequest {
    int code;
};

void exitWithCode(void *, int code) { throw ExitRequest{code}; }

// The handler only records the signal and sets the state's flag, which the
// evaluator polls at sends and raises "Interrupted".
IoState *gState = nullptr;
volatile sig_atomic_t gSignal = 0;
bool gSecondSignalKills = false;

void onSignal(int sig) {
    gSignal = sig;
    if (gState) __atomic_store_n(&gState->receivedSignal, 1, __ATOMIC_RELAXED);
    if (gSecondSignalKills) signal(sig, SIG_DFL);
}

void catchSignals(bool secondSignalKills) {
    gSecondSignalKills = secondSignalKills;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns, so the shell sees Ctrl-C
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void ignoreException(IoState *, IoObject *) {}

// After a compile error in `source` (run under `label`), shows the offending
// line, with a caret under the column. A compile error carries its place as
// a Message does: label, lineNumber, characterNumber.
void showSourceLine(IoState *state, IoObject *exception, const std::string &source, const std::string &label) {
    IoObject *lobby = IoState_lobby(state);
    IoObject_setSlot_to_(lobby, IoState_symbolWithCString_(state, "_error"), exception);
    auto saved = state->exceptionCallback;
    state->exceptionCallback = ignoreException;
    IoObject *text = IoState_doCString_(state,
                                        "block(e, if(getSlot(\"e\") getSlot(\"characterNumber\") isNil, \"\", "
                                        "e label .. \"\\n\" .. e lineNumber asString .. \"\\n\" .. e characterNumber asString)) "
                                        "call(getSlot(\"_error\"))");
    std::string place = text && !IoState_lastException(state) ? IoSeq_asCString(text) : "";
    IoState_doCString_(state, "Lobby removeSlot(\"_error\")");
    state->exceptionCallback = saved;
    std::istringstream fields(place);
    std::string where, lineText, columnText;
    if (!std::getline(fields, where) || where != label || !std::getline(fields, lineText) ||
        !std::getline(fields, columnText))
        return;
    long line = std::strtol(lineText.c_str(), nullptr, 10);
    long column = std::strtol(columnText.c_str(), nullptr, 10);
    std::istringstream in(source);
    std::string row;
    for (long i = 0; i < line && std::getline(in, row); i++) {
    }
    if (line < 1 || !in) return;
    std::string prefix = "  " + std::to_string(line) + " | ";
    std::printf("%s%s\n", prefix.c_str(), row.c_str());
    if (column < 1) return;
    std::string pad(prefix.size(), ' ');
    for (size_t i = 0; i + 1 < size_t(column) && i < row.size(); i++) pad += row[i] == '\t' ? '\t' : ' ';
    std::printf("%s^\n", pad.c_str());
}

// Runs source (read from path when there is one) at the top level; true
// when an exception was left uncaught. A compile error also shows its line.
bool runSource(IoState *state, const std::string &source, const char *path) {
    if (path) IoState_doFile_(state, path);
    else IoState_doCString_(state, source.c_str());
    IoObject *e = IoState_lastException(state);
    if (e) showSourceLine(state, e, source, path ? path : "[string]");
    return e != nullptr;
}

bool readAll(std::istream &in, std::string &out) {
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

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

// ---- the shell ------------------------------------------------------------------

IoState *gShellState = nullptr;
std::vector<std::string> gCandidates;

bool isSimpleName(const std::string &s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Slot names of the object the word at `start` is sent to: the simple name
// before the last space, looked up without sending, or else the Lobby.
std::vector<std::string> slotNamesFor(const std::string &before) {
    std::string target = "Lobby";
    size_t end = before.find_last_not_of(" \t");
    if (end != std::string::npos && end + 1 < before.size()) {
        size_t begin = before.find_last_of(" \t(;,", end);
        begin = begin == std::string::npos ? 0 : begin + 1;
        std::string word = before.substr(begin, end + 1 - begin);
        if (isSimpleName(word)) target = "Lobby getSlot(\"" + word + "\")";
    }
    IoState *s = gShellState;
    auto saved = s->exceptionCallback;
    s->exceptionCallback = ignoreException;
    IoObject *names = IoState_doCString_(
        s, ("block(o, n := getSlot(\"o\") slotNames; getSlot(\"o\") ancestors foreach(a, n appendSeq(a slotNames)); "
            "n unique sort join(\"\\n\")) "
            "call(" + target + ")")
               .c_str());
    s->exceptionCallback = saved;
    std::vector<std::string> out;
    if (IoState_lastException(s) || !names) return out;
    std::istringstream in(IoSeq_asCString(names));
    for (std::string n; std::getline(in, n);)
        if (!n.empty()) out.push_back(n);
    return out;
}

char *nextCandidate(const char *text, int state) {
    static size_t i;
    if (state == 0) i = 0;
    size_t len = std::strlen(text);
    while (i < gCandidates.size()) {
        const std::string &c = gCandidates[i++];
        if (c.compare(0, len, text) == 0) return strdup(c.c_str());
    }
    return nullptr;
}

char **complete(const char *text, int start, int) {
    rl_attempted_completion_over = 1;  // no file names
    gCandidates = slotNamesFor(std::string(rl_line_buffer, size_t(start)));
    return rl_completion_matches(text, nextCandidate);
}

// Reads a key for libedit; a Ctrl-C (SIGINT) ends the line being typed as if
// at end of file, and the shell then clears it. The signals stay blocked but
// inside ppoll, so one that comes while libedit is busy is not missed.
int readKey(FILE *) {
    sigset_t block, waiting;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    int key = EOF;
    while (gSignal != SIGINT) {
        pollfd p{0, POLLIN, 0};
        if (ppoll(&p, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n == 1) key = c;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    sigprocmask(SIG_UNBLOCK, &block, nullptr);
    return key;
}

std::string historyPath() {
    const char *home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.io_history" : std::string();
}

// Reads expressions and prints the value of each after "==> ". Ctrl-C stops
// a running line, or clears the one being typed; Ctrl-D on an empty line
// leaves.
void shell(IoState *state) {
    gShellState = state;
    IoObject *lobby = IoState_lobby(state);
    IoSymbol *last = IoState_symbolWithCString_(state, "_");
    rl_readline_name = "io";
    rl_catch_signals = 0;
    rl_getc_function = readKey;
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = " \t\n\"\\'`@$><=;|&{(,)}[]+-*/%^!~.:";
    stifle_history(1000);
    std::string history = historyPath();
    if (!history.empty()) read_history(history.c_str());
    catchSignals(false);
    gState = state;  // a Ctrl-C right after Enter stops that line
    std::string code;
    while (true) {
        gSignal = 0;
        __atomic_store_n(&state->receivedSignal, 0, __ATOMIC_RELAXED);
        char *raw = readline(code.empty() ? "Io> " : "... ");
        if (!raw) {
            if (gSignal == SIGINT) {  // Ctrl-C at the prompt
                std::fputs("\n", stdout);
                code.clear();
                continue;
            }
            break;
        }
        std::string line(raw);
        std::free(raw);
        if (line.find_first_not_of(" \t") != std::string::npos) {
            add_history(line.c_str());
            if (!history.empty()) write_history(history.c_str());
        }
        code += line;
        code += '\n';
        if (incomplete(code)) continue;
        std::string run;
        run.swap(code);
        if (run.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        IoObject *value = IoState_doCString_(state, run.c_str());
        if (IoObject *e = IoState_lastException(state)) {
            showSourceLine(state, e, run, "[string]");
            continue;
        }
        IoObject_setSlot_to_(lobby, last, value);
        IoState_doCString_(state, "write(\"==> \", getSlot(\"_\") asString, \"\\n\")");
    }
    gState = nullptr;
    std::fputs("\n", stdout);
}

}  // namespace

int main(int argc, char **argv) {
    enum { Shell, Stdin, Code, File, FileThenShell } mode = isatty(0) ? Shell : Stdin;
    std::string opt = argc >= 2 ? argv[1] : "";
    int first = 1;  // System args start here
    if (opt == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    } else if (opt == "--version") {
        std::printf("io %s\n", IO_VERSION);
        return 0;
    } else if (opt == "-e" || opt == "-i") {
        if (argc < 3) {
            std::fprintf(stderr, "io: %s needs %s\n%s", opt.c_str(), opt == "-e" ? "code to run" : "a file", kUsage);
            return 2;
        }
        mode = opt == "-e" ? Code : FileThenShell;
        if (mode == FileThenShell) first = 2;
    } else if (opt == "-") {
        mode = Stdin;
    } else if (!opt.empty() && opt[0] == '-') {
        std::fprintf(stderr, "io: unknown option '%s'\n%s", opt.c_str(), kUsage);
        return 2;
    } else if (!opt.empty()) {
        mode = File;
    }
    IoState *state = IoState_new();
    IoState_init(state);
    IoState_exitCallback_(state, exitWithCode);
    std::vector<const char *> args(argv + (argc > first ? first : argc), argv + argc);
    MainArgs mainArgs{int32_t(args.size()), args.data()};
    state->mainArgs = &mainArgs;
    int status = 0;
    bool failed = false;
    try {
        std::string source;
        if (mode == Code) {
            source = argv[2];
        } else if (mode == Stdin) {
            if (!readAll(std::cin, source)) std::fprintf(stderr, "io: cannot read standard input: %s\n", std::strerror(errno));
        } else if (mode == File || mode == FileThenShell) {
            std::ifstream in(argv[first], std::ios::binary);
            if (in) readAll(in, source);
        }
        if (mode != Shell) {
            catchSignals(mode != FileThenShell);
            gState = state;
            failed = runSource(state, source, mode == File || mode == FileThenShell ? argv[first] : nullptr);
            gState = nullptr;
        }
        if ((mode == Shell || mode == FileThenShell) && !gSignal) shell(state);
    } catch (const ExitRequest &e) {
        status = e.code;
    }
    std::fflush(stdout);
    const int atEnd = state->exitResult;  // the status the script asked to end with
    IoState_free(state);
    if (gSignal && status == 0 && mode != Shell && mode != FileThenShell) return 128 + gSignal;
    if (failed && status == 0) status = 1;
    return status ? status : atEnd;
}
