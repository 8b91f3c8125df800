// System: the process around the VM.
#include "native.hpp"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace iovm {

namespace {

IoObject *system_args(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *l = newList(vm);
    // Without mainArgs the list stays empty. A null entry becomes an empty sequence, so list
    // positions still match argv.
    if (MainArgs *a = vm->mainArgs)
        for (int i = 0; i < a->argc; i++) LIST(l)->push_back(newSeq(vm, a->argv[i] ? a->argv[i] : "", true));
    return l;
}

IoObject *system_platform(IoObject *self, IoObject *, IoObject *) {
#if defined(__linux__)
    return symbol(vmOf(self), "Linux");
#elif defined(__APPLE__)
    return symbol(vmOf(self), "Darwin");
#else
    return symbol(vmOf(self), "Unknown");
#endif
}

IoObject *system_sleep(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double s = argNum(vm, m, locals, 0);
    // Written as a negation so that NaN, which fails every comparison, returns at once, as do
    // zero, negative and infinite times.
    if (!(s > 0 && std::isfinite(s))) return self;
    // in slices, so that a signal or a watchdog ends the sleep promptly
    using Clock = std::chrono::steady_clock;
    // The cap keeps the cast to clock ticks in range: with nanosecond ticks 1e9 seconds is 1e18,
    // under the 64-bit limit of about 9.2e18.
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(s, 1e9)));
    const Clock::duration slice = std::chrono::milliseconds(20);
    // The time left is worked out afresh from the fixed end, so late wakeups do not add up. The
    // last slice is cut to what remains: 50 ms is slept as about 20, 20 and 10.
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        pollInterrupt(vm, m);
        std::this_thread::sleep_for(std::min(end - now, slice));
    }
    // Catches an interrupt that came during the last slice, after the loop's own poll.
    pollInterrupt(vm, m);
    return self;
}

IoObject *system_getenv(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    const char *v = std::getenv(name.c_str());
    // An unset variable gives nil, while one set to nothing gives an empty sequence.
    return v ? newSeq(vm, v, true) : nil(vm);
}

IoObject *system_setenv(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    IoObject *v = argAt(vm, m, locals, 1);
    // Past this check v is nil or a sequence, which the sv(v) below relies on. Nil removes the
    // variable; a sequence replaces any old value.
    if (v != vm->ioNil && !isSeq(vm, v)) argTypeError(vm, m, 1, "Sequence", v);
    int r = v == vm->ioNil ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), std::string(sv(v)).c_str(), 1);
    // Both calls fail on an empty name or one that contains '='.
    if (r != 0) raise(vm, m, "cannot set environment variable '%s'", name.c_str());
    return self;
}

IoObject *system_activeCpus(IoObject *self, IoObject *, IoObject *) {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when it cannot tell; at least one processor is reported then.
    return num(vmOf(self), n > 0 ? double(n) : 1);
}

IoObject *system_daemon(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // A true first argument keeps the working directory, which daemon() otherwise changes to the
    // root; a true second one leaves the standard streams as they are.
    bool dontChroot = truthy(vm, argAt(vm, m, locals, 0));
    bool dontRedirect = truthy(vm, argAt(vm, m, locals, 1));
    // Buffered output has to go out before daemon() points the standard streams at /dev/null, or
    // it would end up there.
    std::fflush(nullptr);
    if (::daemon(dontChroot, dontRedirect) != 0) raise(vm, m, "Daemonize failed. See System errorNumberDescription.");
    return self;
}

IoObject *system_errorNumber(IoObject *self, IoObject *, IoObject *) {
    // Copied first, since later calls may change errno. Successful calls do not normally clear it,
    // so the text can stem from an older failure.
    int e = errno;
    return e ? newSeq(vmOf(self), std::strerror(e)) : nil(vmOf(self));
}

IoObject *system_platformVersion(IoObject *self, IoObject *, IoObject *) {
    struct utsname u;
    if (::uname(&u) != 0) return newSeq(vmOf(self), "");
    return newSeq(vmOf(self), std::string(u.version) + "." + u.release);
}

IoObject *system_recycledObjectCount(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    size_t n = 0;
    // Walks the whole free list on each call, so the cost grows with the number of free cells.
    for (Cell *c = vm->freeCells; c; c = reinterpret_cast<Cell *>(c->marker.next)) n++;
    return num(vm, double(n));
}

IoObject *system_setMaxRecycledObjects(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = argNum(vm, m, locals, 0);
    // Tested before rounding, so -0.5 raises instead of becoming -1; 2.7 is stored as 2.
    if (n < 0)
        raise(vm, m, "IoMessage_locals_sizetArgAt_ attempt to get size_t value from negative number %s",
              formatNumber(n).c_str());
    slotSet(self, symbol(vm, "maxRecycledObjects"), num(vm, std::floor(n)));
    return self;
}

IoObject *system_setLobby(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    vm->lobby = argAt(vm, m, locals, 0);
    return self;
}

IoObject *system_symbols(IoObject *self, IoObject *, IoObject *) {
    return liveObjectsWhere(vmOf(self), [](IoObject *o) { return hasFlag(o, IOOBJECT_ISSYMBOL); });
}

// The shell's exit status for cmd (or 128 + the signal that ended it).
int shell(const std::string &cmd) {
    // Output still in our buffers would otherwise appear after the command's own.
    std::fflush(nullptr);
    int r = std::system(cmd.c_str());
    // system() itself failed, for instance because no child could be made. Otherwise the wait
    // status is decoded: exit 3 gives 3, and a shell killed by signal 9 gives 137.
    if (r == -1) return -1;
    if (WIFEXITED(r)) return WEXITSTATUS(r);
    if (WIFSIGNALED(r)) return 128 + WTERMSIG(r);
    return r;
}

IoObject *system_system(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string cmd(sv(argSeq(vm, m, locals, 0)));
    // A command that could not be started gives -1 here and does not raise.
    return num(vm, shell(cmd));
}

// Reads a file whole and removes it. One that cannot be opened gives an empty string, the same as
// an empty file.
std::string takeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    ::unlink(path.c_str());
    return ss.str();
}

// runCommand(cmd, successStatus): the command's status and output.
IoObject *system_runCommand(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string cmd(sv(argSeq(vm, m, locals, 0)));
    double success = argCount(m) > 1 ? argNum(vm, m, locals, 1) : 0;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    // Both names start as the same template, and err must be copied before mkstemp overwrites the
    // X's of out in place. Each call then creates a file of its own.
    std::string out = dir + "/io-runCommand-XXXXXX", err = out;
    int fo = ::mkstemp(out.data());
    int fe = fo < 0 ? -1 : ::mkstemp(err.data());
    // Only the names are needed from here on: the shell opens the files again through its
    // redirections.
    if (fo >= 0) ::close(fo);
    if (fe >= 0) ::close(fe);
    if (fo < 0 || fe < 0) {
        // When only the second file failed, the first exists and must go before the raise leaves
        // this method.
        if (fo >= 0) ::unlink(out.c_str());
        raise(vm, m, "runCommand: cannot make temporary files in '%s'", dir.c_str());
    }
    int status = shell(cmd + " > " + out + " 2> " + err);
    std::string o = takeFile(out), e = takeFile(err);
    IoObject *r = newObject(vm, vm->objectProto);
    slotSet(r, symbol(vm, "exitStatus"), num(vm, status));
    slotSet(r, symbol(vm, "stdout"), newSeq(vm, o));
    slotSet(r, symbol(vm, "stderr"), newSeq(vm, e));
    slotSet(r, symbol(vm, "successStatus"), num(vm, success));
    // Compared with the caller's number, not with zero: exit status 1 succeeds when successStatus
    // is 1. The default is 0.
    slotSet(r, symbol(vm, "succeeded"), boolean(vm, status == success));
    slotSet(r, symbol(vm, "failed"), boolean(vm, status != success));
    return r;
}

IoObject *system_thisProcessPid(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(::getpid())); }

// The status the program ends with when nothing else sets one (the state's
// exitResult, which the io command reads): a folder of tests that failed
// ends the run with 1 once the script is done.
IoObject *system_setExitResult(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // The cast drops the fraction, so 2.9 becomes 2.
    vm->exitResult = int32_t(argNum(vm, m, locals, 0));
    return self;
}

IoObject *system_version(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), "20261216"); }

IoObject *system_collect(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    // Collects before counting, so the result is what survived; objectCount gives the same counter
    // without a collection.
    collect(vm);
    return num(vm, double(vm->liveObjects));
}

IoObject *system_objectCount(IoObject *self, IoObject *, IoObject *) {
    return num(vmOf(self), double(vmOf(self)->liveObjects));
}

// launchFile(path): runs the file as the one launched, from its directory.
IoObject *object_launchFile(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string path(sv(argSeq(vm, m, locals, 0)));
    // Made absolute before chdir, because afterwards a relative path would resolve against the new
    // directory.
    if (path.empty() || path[0] != '/') path = workingDirectory() + "/" + path;
    // "/a/b.io" gives "/a"; "/b.io" gives an empty string, which the next line turns into "/".
    std::string dir = path.substr(0, path.find_last_of('/'));
    if (::chdir(dir.empty() ? "/" : dir.c_str()) != 0) raise(vm, m, "unable to change directory to '%s'", dir.c_str());
    // Set before the file runs, so the script already finds its own launchScript and launchPath.
    setLaunchScript(vm, path);
    return sendWith(vm, self, vm->sym.doFile, {newSeq(vm, path)});
}

}  // namespace

// getcwd allocates the buffer when given null, hence the free. If it fails, the result is an empty
// string.
std::string workingDirectory() {
    std::string cwd;
    if (char *d = ::getcwd(nullptr, 0)) {
        cwd = d;
        std::free(d);
    }
    return cwd;
}

// launchScript keeps the path as given, while launchPath is made absolute: "lib/a.io" started in
// "/home/u" gives "/home/u/lib", and plain "a.io" gives "/home/u". Needs vm->systemProto, so
// initSystem must have run.
void setLaunchScript(Vm *vm, const std::string &path) {
    std::string dir = path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/'));
    if (dir.empty() || dir[0] != '/') dir = workingDirectory() + (dir.empty() ? "" : "/" + dir);
    slotSet(vm->systemProto, symbol(vm, "launchScript"), newSeq(vm, path));
    slotSet(vm->systemProto, symbol(vm, "launchPath"), newSeq(vm, dir));
}

void initSystem(Vm *vm) {
    IoObject *sys = newObject(vm, vm->objectProto);
    vm->systemProto = sys;
    slotSet(sys, vm->sym.type, symbol(vm, "System"));
    addMethods(sys, {
        {"_setExitResult", system_setExitResult},
        {"activeCpus", system_activeCpus},
        {"args", system_args},
        {"collectGarbage", system_collect},
        {"daemon", system_daemon},
        {"errorNumber", system_errorNumber},
        {"getEnvironmentVariable", system_getenv},
        {"objectCount", system_objectCount},
        {"platform", system_platform},
        {"platformVersion", system_platformVersion},
        {"recycledObjectCount", system_recycledObjectCount},
        {"runCommand", system_runCommand},
        {"setEnvironmentVariable", system_setenv},
        {"setLobby", system_setLobby},
        {"setMaxRecycledObjects", system_setMaxRecycledObjects},
        {"sleep", system_sleep},
        {"symbols", system_symbols},
        {"system", system_system},
        {"thisProcessPid", system_thisProcessPid},
        {"version", system_version},
    });
    slotSet(sys, symbol(vm, "maxRecycledObjects"), num(vm, 1000));
    slotSet(sys, symbol(vm, "installPrefix"), newSeq(vm, IO_INSTALL_PREFIX));
    // Placeholders until setLaunchScript replaces them: no script, and the directory the process
    // is in at startup.
    slotSet(sys, symbol(vm, "launchScript"), vm->ioNil);
    slotSet(sys, symbol(vm, "launchPath"), newSeq(vm, workingDirectory()));
    // Shares the value Object already holds for exit, which must therefore be defined before this
    // runs.
    slotSet(sys, symbol(vm, "exit"), lookup(vm->objectProto, symbol(vm, "exit")));
    addMethod(vm->objectProto, "launchFile", object_launchFile);
    slotSet(vm->core, symbol(vm, "System"), sys);
}

}  // namespace iovm
