// io: runs Io scripts on the VM, or an interactive shell.
#include "iovm.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const char kUsage[] =
    "usage: io [FILE | - | -e CODE | -i FILE...] [ARGS...]\n"
    "  FILE         run the script in FILE\n"
    "  -            run the script read from standard input\n"
    "  -e CODE      run CODE\n"
    "  -i FILE...   run each FILE, then start the shell with their slots\n"
    "  --version    print the version (System version) and leave\n"
    "  -h, --help   print this help and leave\n"
    "With no FILE and a terminal on standard input, io starts the shell.\n";

struct ExitRequest {
    int code;
};

void exitWithCode(void *, int code) { throw ExitRequest{code}; }

// The handler only records the signal and sets the state's flag, which the
// evaluator polls at sends and raises "Interrupted". A second signal while
// the same script still runs ends the process: `try` may catch every
// Interrupted. In the shell a second signal during a line stops the line
// (flag 2: an Interrupted that `try` lets through); a third, for a native
// that never polls, ends the process.
IoState *gState = nullptr;
volatile sig_atomic_t gSignal = 0;   // the first signal of the current run
volatile sig_atomic_t gRunning = 0;  // a script or a line of the shell runs
volatile sig_atomic_t gInShell = 0;  // the shell runs the lines
volatile sig_atomic_t gStopped = 0;  // the line was sent a stop
volatile sig_atomic_t gSecond = 0;
sem_t gEnd;

void onSignal(int sig) {
    if (gRunning && gSignal) {
        if (gInShell && !gStopped) {
            gStopped = 1;
            if (gState) __atomic_store_n(&gState->receivedSignal, 2, __ATOMIC_RELAXED);
            return;
        }
        gSecond = sig;
        sem_post(&gEnd);
        return;
    }
    gSignal = sig;
    if (gState) __atomic_store_n(&gState->receivedSignal, 1, __ATOMIC_RELAXED);
}

// Ends the process for a second signal, off the signal handler so that what
// was printed can be flushed.
void endAtSecondSignal() {
    while (sem_wait(&gEnd) != 0) {
    }
    std::fflush(stdout);
    std::fprintf(stderr, "\nio: a %s %s before the run ended; exiting\n", gStopped ? "third" : "second",
                 gSecond == SIGINT ? "SIGINT" : "SIGTERM");
    _exit(128 + gSecond);
}

void catchSignals() {
    sigset_t both, old;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    sem_init(&gEnd, 0, 0);
    // the signals go to the main thread, whose reads they must interrupt
    pthread_sigmask(SIG_BLOCK, &both, &old);
    std::thread(endAtSecondSignal).detach();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns, so the shell sees Ctrl-C
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void ignoreException(IoState *, IoObject *) {}

void printToStderr(void *, const UArray *text) { std::fputs(UArray_asCString(text), stderr); }

// Reports an uncaught exception with its showStack, as Io's uncaught report
// is made, but on standard error: what scripts print stays on standard output.
void reportToStderr(IoState *state, IoObject *e) {
    std::fflush(stdout);
    struct Restore {
        IoState *state;
        void (*saved)(void *, const UArray *);
        ~Restore() { state->printCallback = saved; }
    } restore{state, state->printCallback};
    state->printCallback = printToStderr;
    try {
        IoMessage *m = IoMessage_newWithName_(state, IoState_symbolWithCString_(state, "showStack"));
        IoMessage_locals_performOn_(m, e, e);
    } catch (const ExitRequest &) {
        throw;
    } catch (...) {  // a showStack of the script's own that raised
    }
}

// Spaces (tabs kept) as wide on a terminal as the first `bytes` bytes of
// UTF-8 text.
std::string padUnder(const std::string &text, size_t bytes) {
    std::string pad;
    std::mbstate_t st{};
    for (size_t i = 0; i < bytes && i < text.size();) {
        wchar_t wc;
        size_t n = text[i] == '\t' ? 0 : std::mbrtowc(&wc, text.data() + i, text.size() - i, &st);
        if (n == 0 || n > text.size()) {  // a tab, or a byte that is no character
            pad += text[i] == '\t' ? '\t' : ' ';
            st = {};
            i++;
            continue;
        }
        pad.append(size_t(std::max(0, wcwidth(wc))), ' ');
        i += n;
    }
    return pad;
}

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
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), row.c_str());
    if (column < 1) return;
    // the column counts bytes; the caret goes under that character
    std::string pad = std::string(prefix.size(), ' ') + padUnder(row, size_t(column - 1));
    std::fprintf(stderr, "%s^\n", pad.c_str());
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

// Reads the rest of fd; false, with errno set, when it cannot (a folder
// gives EISDIR).
bool readFd(int fd, std::string &out) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    char buf[65536];
    while (true) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, size_t(n));
        else if (n == 0) return true;
        else if (errno != EINTR) return false;
    }
}

// The source of a script file; when it cannot be read, says why on
// standard error and answers false.
bool readScript(const char *path, std::string &out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && readFd(fd, out);
    int err = errno;
    if (fd >= 0) close(fd);
    if (!ok) std::fprintf(stderr, "io: %s: %s\n", path, std::strerror(err));
    return ok;
}

// Goes through code as the lexer does, calling bracket(i) at each bracket
// outside strings and comments; false when a string or comment is left open.
template <typename F>
bool scanBrackets(const std::string &code, F &&bracket) {
    for (size_t i = 0; i < code.size(); i++) {
        char c = code[i];
        if (code.compare(i, 3, "\"\"\"") == 0) {
            size_t end = code.find("\"\"\"", i + 3);
            if (end == std::string::npos) return false;
            i = end + 2;
        } else if (c == '"') {
            for (i++; i < code.size() && code[i] != '"'; i++)
                if (code[i] == '\\') i++;
            if (i >= code.size()) return false;
        } else if (c == '#' || code.compare(i, 2, "//") == 0) {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (code.compare(i, 2, "/*") == 0) {
            size_t end = code.find("*/", i + 2);
            if (end == std::string::npos) return false;
            i = end + 1;
        } else if (c && std::strchr("([{)]}", c)) {
            bracket(i);
        }
    }
    return true;
}

// True while `code` has an open bracket, string or comment, so that the
// shell reads another line before running it.
bool incomplete(const std::string &code) {
    int depth = 0;
    if (!scanBrackets(code, [&](size_t i) { depth += std::strchr("([{", code[i]) ? 1 : -1; })) return true;
    return depth > 0;
}

// ---- the shell ------------------------------------------------------------------

IoState *gShellState = nullptr;
std::vector<std::string> gCandidates;
size_t gOwnCount = 0;  // the first candidates are the receiver's own slots

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isSimpleName(const std::string &s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!isNameChar(c)) return false;
    return true;
}

// The object whose slots complete the word typed after `before`: for a
// simple name before the last space, its value, looked up without sending;
// for a string or number literal or a list(...), the proto it makes; else
// the Lobby. Nothing typed is run.
std::string receiverOf(const std::string &before) {
    size_t end = before.find_last_not_of(" \t");
    if (end == std::string::npos || end + 1 == before.size()) return "Lobby";
    if (before[end] == '"') return "Sequence";
    if (before[end] == ')') {
        std::vector<size_t> open;
        size_t match = std::string::npos;
        scanBrackets(before.substr(0, end + 1), [&](size_t i) {
            if (std::strchr("([{", before[i])) {
                open.push_back(i);
            } else if (!open.empty()) {
                if (i == end) match = open.back();
                open.pop_back();
            }
        });
        bool list = match != std::string::npos && match >= 4 && before.compare(match - 4, 4, "list") == 0 &&
                    (match == 4 || !isNameChar(before[match - 5]));
        return list ? "List" : "Lobby";
    }
    size_t begin = before.find_last_of(" \t(;,", end);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string word = before.substr(begin, end + 1 - begin);
    if (std::isdigit(static_cast<unsigned char>(word[0]))) return "Number";
    return isSimpleName(word) ? "Lobby getSlot(\"" + word + "\")" : "Lobby";
}

// Slot names of the receiver of the word after `before` into gCandidates:
// its own, sorted, then those of its ancestors.
void collectCandidates(const std::string &before) {
    IoState *s = gShellState;
    auto saved = s->exceptionCallback;
    s->exceptionCallback = ignoreException;
    IoObject *names = IoState_doCString_(
        s, ("block(o, own := getSlot(\"o\") slotNames sort; rest := list(); "
            "getSlot(\"o\") ancestors foreach(a, rest appendSeq(a slotNames)); "
            "rest = rest unique select(n, own contains(n) not) sort; "
            "own join(\"\\n\") .. \"\\n\\n\" .. rest join(\"\\n\")) "
            "call(" + receiverOf(before) + ")")
               .c_str());
    s->exceptionCallback = saved;
    gCandidates.clear();
    gOwnCount = 0;
    if (IoState_lastException(s) || !names) return;
    std::istringstream in(IoSeq_asCString(names));
    bool own = true;
    for (std::string n; std::getline(in, n);) {
        if (n.empty()) {
            own = false;
        } else {
            gCandidates.push_back(n);
            gOwnCount += own;
        }
    }
}

// The candidates that begin with text; with nothing typed, only the
// receiver's own slots when it has any (libedit lists matches sorted, so
// its own would be lost among the inherited).
char *nextCandidate(const char *text, int state) {
    static size_t i;
    if (state == 0) i = 0;
    size_t len = std::strlen(text);
    size_t count = len == 0 && gOwnCount > 0 ? gOwnCount : gCandidates.size();
    while (i < count) {
        const std::string &c = gCandidates[i++];
        if (c.compare(0, len, text) == 0) return strdup(c.c_str());
    }
    return nullptr;
}

char **complete(const char *text, int start, int) {
    rl_attempted_completion_over = 1;  // no file names
    collectCandidates(std::string(rl_line_buffer, size_t(start)));
    return rl_completion_matches(text, nextCandidate);
}

int gPushedBack = EOF;

// A byte of standard input; EOF at its end, on an error or at a Ctrl-C
// (SIGINT). The caller blocks the signals, which ppoll lets in, so that one
// that comes while libedit is busy is not missed.
int readByte(const sigset_t &waiting) {
    if (gPushedBack != EOF) return std::exchange(gPushedBack, EOF);
    while (gSignal != SIGINT) {
        pollfd p{0, POLLIN, 0};
        if (ppoll(&p, 1, nullptr, &waiting) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        unsigned char c;
        ssize_t n = read(0, &c, 1);
        if (n == 1) return c;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return EOF;
}

// Reads a key for libedit: a whole UTF-8 character as its code point, so
// that libedit moves and deletes by character (bytes that make no
// character give U+FFFD). A Ctrl-C ends the line being typed as if at end
// of file, and the shell then clears it.
int readKey(FILE *) {
    sigset_t block, waiting;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &waiting);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGTERM);
    int key = readByte(waiting);
    if (key >= 0x80) {
        int more = key < 0xC2 ? 0 : key < 0xE0 ? 1 : key < 0xF0 ? 2 : key < 0xF5 ? 3 : 0;
        int code = more ? key & (0x3F >> more) : 0xFFFD;
        for (; more > 0 && code != 0xFFFD; more--) {
            int b = readByte(waiting);
            if (b == EOF) code = EOF;
            else if ((b & 0xC0) != 0x80) gPushedBack = b, code = 0xFFFD;  // the byte starts the next key
            else code = code << 6 | (b & 0x3F);
            if (code == EOF) break;
        }
        key = code;
    }
    sigprocmask(SIG_UNBLOCK, &block, nullptr);
    return key;
}

std::string historyPath() {
    const char *home = std::getenv("HOME");
    return home && *home ? std::string(home) + "/.io_history" : std::string();
}

std::string versionOf(IoState *state) {
    IoObject *v = IoState_doCString_(state, "System version asString");
    return v && !IoState_lastException(state) ? IoSeq_asCString(v) : "";
}

// Reads expressions and prints the value of each after "==> ". Ctrl-C stops
// a running line, or clears the one being typed; Ctrl-D on an empty line
// leaves, on a continuation line drops what was typed.
void shell(IoState *state) {
    gShellState = state;
    gInShell = 1;
    IoObject *lobby = IoState_lobby(state);
    IoSymbol *last = IoState_symbolWithCString_(state, "_");
    rl_readline_name = "io";
    rl_catch_signals = 0;
    rl_getc_function = readKey;
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = " \t\n\"\\'`@$><=;|&{(,)}[]+-*/%^!~.:";
    stifle_history(1000);
    const bool terminal = isatty(0);
    std::string history = terminal ? historyPath() : std::string();  // piped lines are no history
    if (!history.empty()) read_history(history.c_str());
    if (terminal) std::printf("Io %s (Ctrl-D to leave)\n", versionOf(state).c_str());
    std::string code;
    while (true) {
        gSignal = 0;
        gStopped = 0;
        __atomic_store_n(&state->receivedSignal, 0, __ATOMIC_RELAXED);
        char *raw = readline(code.empty() ? "Io> " : "... ");
        if (!raw) {
            if (gSignal == SIGINT) {  // Ctrl-C at the prompt
                std::fputs("\n", stdout);
                code.clear();
                continue;
            }
            if (!code.empty()) {
                std::fputs("\nio: the unfinished input is dropped\n", stdout);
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
        gRunning = 1;
        IoObject *value = IoState_doCString_(state, run.c_str());
        if (IoObject *e = IoState_lastException(state)) {
            gRunning = 0;
            showSourceLine(state, e, run, "[string]");
            continue;
        }
        IoObject_setSlot_to_(lobby, last, value);
        IoState_doCString_(state, "write(\"==> \", getSlot(\"_\") asString, \"\\n\")");
        gRunning = 0;
    }
    std::fputs("\n", stdout);
}

// Selects a UTF-8 LC_CTYPE, the user's when it is one, for libedit's
// characters and the caret's columns; Io source is UTF-8 whatever the locale.
void useUtf8Locale() {
    const char *set = std::setlocale(LC_CTYPE, "");
    if (!set || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// IO_MAX_HEAP, when set, is a whole number of bytes.
bool heapCapValid() {
    const char *cap = std::getenv("IO_MAX_HEAP");
    if (!cap || !*cap) return true;
    char *end = nullptr;
    errno = 0;
    bool ok = std::isdigit(static_cast<unsigned char>(*cap)) && (std::strtoull(cap, &end, 10), errno == 0) && !*end;
    if (!ok) std::fprintf(stderr, "io: IO_MAX_HEAP must be a whole number of bytes, not '%s'\n", cap);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    useUtf8Locale();
    enum { Shell, Stdin, Code, File, FilesThenShell, Version } mode = isatty(0) ? Shell : Stdin;
    std::string opt = argc >= 2 ? argv[1] : "";
    int first = 1;  // System args start here
    if (opt == "--help" || opt == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    } else if (opt == "--version") {
        mode = Version;
    } else if (opt == "-e" || opt == "-i") {
        if (argc < 3) {
            std::fprintf(stderr, "io: %s needs %s\n%s", opt.c_str(), opt == "-e" ? "code to run" : "a file", kUsage);
            return 2;
        }
        mode = opt == "-e" ? Code : FilesThenShell;
        if (mode == FilesThenShell) first = 2;
    } else if (opt == "-") {
        mode = Stdin;
    } else if (!opt.empty() && opt[0] == '-') {
        std::fprintf(stderr, "io: unknown option '%s'\n%s", opt.c_str(), kUsage);
        return 2;
    } else if (!opt.empty()) {
        mode = File;
    }
    if (!heapCapValid()) return 2;
    // Every file is read first: a folder or a missing file is no script.
    std::vector<std::string> sources;
    if (mode == File || mode == FilesThenShell) {
        for (int i = first; i < (mode == File ? first + 1 : argc); i++)
            if (!readScript(argv[i], sources.emplace_back())) return 1;
    } else if (mode == Stdin) {
        if (!readFd(0, sources.emplace_back())) {
            std::fprintf(stderr, "io: standard input: %s\n", std::strerror(errno));
            return 1;
        }
        if (sources[0].rfind("\xEF\xBB\xBF", 0) == 0) sources[0].erase(0, 3);  // a byte-order mark
    } else if (mode == Code) {
        sources.emplace_back(argv[2]);
    }
    IoState *state = IoState_new();
    IoState_init(state);
    IoState_exitCallback_(state, exitWithCode);
    state->exceptionCallback = reportToStderr;
    if (mode == Version) {
        std::printf("io %s\n", versionOf(state).c_str());
        IoState_free(state);
        return 0;
    }
    std::vector<const char *> args(argv + (argc > first ? first : argc), argv + argc);
    MainArgs mainArgs{int32_t(args.size()), args.data()};
    state->mainArgs = &mainArgs;
    int status = 0;
    bool failed = false, interrupted = false;
    try {
        catchSignals();
        gState = state;
        gRunning = 1;
        for (size_t i = 0; i < sources.size() && !gSignal; i++)
            failed |= runSource(state, sources[i], mode == File || mode == FilesThenShell ? argv[first + int(i)] : nullptr);
        if (!failed && !gSignal && (mode == File || mode == Stdin || mode == Code)) IoState_endMainCoroutine(state);
        gRunning = 0;
        interrupted = failed && gSignal;
        if ((mode == Shell || mode == FilesThenShell) && !gSignal) shell(state);
    } catch (const ExitRequest &e) {
        status = e.code;
    }
    gRunning = 0;
    gState = nullptr;
    std::fflush(stdout);
    const int atEnd = state->exitResult;  // the status the script asked to end with
    IoState_free(state);
    if (failed && status == 0) status = interrupted ? 128 + gSignal : 1;
    return status ? status : atEnd;
}
