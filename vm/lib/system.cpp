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

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *sys_args(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    IoObject *l = newList(vm);
    if (MainArgs *a = vm->mainArgs)
        for (int i = 0; i < a->argc; i++) LIST(l)->push_back(newSeq(vm, a->argv[i] ? a->argv[i] : "", true));
    return l;
}

IoObject *sys_platform(IoObject *self, IoObject *, IoObject *) {
#if defined(__linux__)
    return symbol(V(self), "Linux");
#elif defined(__APPLE__)
    return symbol(V(self), "Darwin");
#else
    return symbol(V(self), "Unknown");
#endif
}

IoObject *sys_sleep(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double s = argNum(vm, m, locals, 0);
    if (s > 0 && std::isfinite(s)) std::this_thread::sleep_for(std::chrono::duration<double>(s));
    return self;
}

IoObject *sys_getenv(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    const char *v = std::getenv(name.c_str());
    return v ? newSeq(vm, v, true) : nil(vm);
}

IoObject *sys_setenv(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    IoObject *v = argAt(vm, m, locals, 1);
    if (v != vm->ioNil && !isSeq(vm, v)) argTypeError(vm, m, 1, "Sequence", v);
    int r = v == vm->ioNil ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), std::string(sv(v)).c_str(), 1);
    if (r != 0) raise(vm, m, "cannot set environment variable '%s'", name.c_str());
    return self;
}

IoObject *sys_activeCpus(IoObject *self, IoObject *, IoObject *) {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return num(V(self), n > 0 ? double(n) : 1);
}

IoObject *sys_daemon(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    bool dontChroot = truthy(vm, argAt(vm, m, locals, 0));
    bool dontRedirect = truthy(vm, argAt(vm, m, locals, 1));
    std::fflush(nullptr);
    if (::daemon(dontChroot, dontRedirect) != 0) raise(vm, m, "Daemonize failed. See System errorNumberDescription.");
    return self;
}

IoObject *sys_errorNumber(IoObject *self, IoObject *, IoObject *) {
    int e = errno;
    return e ? newSeq(V(self), std::strerror(e)) : nil(V(self));
}

IoObject *sys_platformVersion(IoObject *self, IoObject *, IoObject *) {
    struct utsname u;
    if (::uname(&u) != 0) return newSeq(V(self), "");
    return newSeq(V(self), std::string(u.version) + "." + u.release);
}

IoObject *sys_recycledObjectCount(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    size_t n = 0;
    for (Cell *c = vm->freeCells; c; c = reinterpret_cast<Cell *>(c->marker.next)) n++;
    return num(vm, double(n));
}

IoObject *sys_setMaxRecycledObjects(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double n = argNum(vm, m, locals, 0);
    if (n < 0)
        raise(vm, m, "IoMessage_locals_sizetArgAt_ attempt to get size_t value from negative number %s",
              formatNumber(n).c_str());
    slotSet(self, symbol(vm, "maxRecycledObjects"), num(vm, std::floor(n)));
    return self;
}

IoObject *sys_setLobby(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    vm->lobby = argAt(vm, m, locals, 0);
    return self;
}

IoObject *sys_symbols(IoObject *self, IoObject *, IoObject *) {
    return liveObjectsWhere(V(self), [](IoObject *o) { return hasFlag(o, IOOBJECT_ISSYMBOL); });
}

// The shell's exit status for cmd (or 128 + the signal that ended it).
int shell(const std::string &cmd) {
    std::fflush(nullptr);
    int r = std::system(cmd.c_str());
    if (r == -1) return -1;
    if (WIFEXITED(r)) return WEXITSTATUS(r);
    if (WIFSIGNALED(r)) return 128 + WTERMSIG(r);
    return r;
}

IoObject *sys_system(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string cmd(sv(argSeq(vm, m, locals, 0)));
    return num(vm, shell(cmd));
}

std::string takeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    ::unlink(path.c_str());
    return ss.str();
}

// runCommand(cmd, successStatus): the command's status and output.
IoObject *sys_runCommand(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string cmd(sv(argSeq(vm, m, locals, 0)));
    double success = argCount(m) > 1 ? argNum(vm, m, locals, 1) : 0;
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    std::string out = dir + "/io-runCommand-XXXXXX", err = out;
    int fo = ::mkstemp(out.data());
    int fe = fo < 0 ? -1 : ::mkstemp(err.data());
    if (fo >= 0) ::close(fo);
    if (fe >= 0) ::close(fe);
    if (fo < 0 || fe < 0) {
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
    slotSet(r, symbol(vm, "succeeded"), boolean(vm, status == success));
    slotSet(r, symbol(vm, "failed"), boolean(vm, status != success));
    return r;
}

IoObject *sys_thisProcessPid(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(::getpid())); }

// The status the program ends with when nothing else sets one (the state's
// exitResult, which the io command reads): a folder of tests that failed
// ends the run with 1 once the script is done.
IoObject *sys_setExitResult(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    vm->exitResult = int32_t(argNum(vm, m, locals, 0));
    return self;
}

IoObject *sys_version(IoObject *self, IoObject *, IoObject *) { return symbol(V(self), "20261216"); }

IoObject *sys_collect(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    collect(vm);
    return num(vm, double(vm->liveObjects));
}

IoObject *sys_objectCount(IoObject *self, IoObject *, IoObject *) {
    return num(V(self), double(V(self)->liveObjects));
}

// launchFile(path): runs the file as the one launched, from its directory.
IoObject *o_launchFile(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string path(sv(argSeq(vm, m, locals, 0)));
    if (path.empty() || path[0] != '/') path = workingDirectory() + "/" + path;
    std::string dir = path.substr(0, path.find_last_of('/'));
    if (::chdir(dir.empty() ? "/" : dir.c_str()) != 0) raise(vm, m, "unable to change directory to '%s'", dir.c_str());
    setLaunchScript(vm, path);
    return sendWith(vm, self, vm->sym.doFile, {newSeq(vm, path)});
}

}  // namespace

std::string workingDirectory() {
    std::string cwd;
    if (char *d = ::getcwd(nullptr, 0)) {
        cwd = d;
        std::free(d);
    }
    return cwd;
}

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
        {"args", sys_args},
        {"platform", sys_platform},
        {"sleep", sys_sleep},
        {"getEnvironmentVariable", sys_getenv},
        {"setEnvironmentVariable", sys_setenv},
        {"version", sys_version},
        {"collectGarbage", sys_collect},
        {"objectCount", sys_objectCount},
        {"activeCpus", sys_activeCpus},
        {"daemon", sys_daemon},
        {"errorNumber", sys_errorNumber},
        {"platformVersion", sys_platformVersion},
        {"recycledObjectCount", sys_recycledObjectCount},
        {"setMaxRecycledObjects", sys_setMaxRecycledObjects},
        {"setLobby", sys_setLobby},
        {"symbols", sys_symbols},
        {"system", sys_system},
        {"runCommand", sys_runCommand},
        {"thisProcessPid", sys_thisProcessPid},
        {"_setExitResult", sys_setExitResult},
    });
    slotSet(sys, symbol(vm, "maxRecycledObjects"), num(vm, 1000));
    slotSet(sys, symbol(vm, "installPrefix"), newSeq(vm, "/usr/local"));
    slotSet(sys, symbol(vm, "launchScript"), vm->ioNil);
    slotSet(sys, symbol(vm, "launchPath"), newSeq(vm, workingDirectory()));
    slotSet(sys, symbol(vm, "exit"), lookup(vm->objectProto, symbol(vm, "exit")));
    addMethod(vm->objectProto, "launchFile", o_launchFile);
    slotSet(vm->core, symbol(vm, "System"), sys);
}

}  // namespace iovm
