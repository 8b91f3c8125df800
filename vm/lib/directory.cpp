// Directory: the folder natives (listing, making, the working folder); the
// rest of Directory and Path is in directory.io.
#include "native.hpp"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace iovm {

// Gives Io code access to folders: it lists and makes them, looks up what is in them and moves the
// working folder. The natives that work on the receiver's folder get its path by sending it
// `path`, so they follow an override, while `path` and `setPath` use the DirData directly. Paths
// found on disk pass through itemAt, which answers with a Directory or, through newFileAt, a File.
// initDirectory makes the tag and prototype and must run before newDirectory, which clones that
// prototype.
IoObject *newFileAt(Vm *vm, std::string_view path);

// a joined to b with one '/' between them, as Path with does.
std::string joinPath(std::string_view a, std::string_view b) {
    // An empty a adds no '/', so b stays relative. A root a still works: "/" is stripped to
    // nothing and the '/' added below restores it, so "/" and "tmp" give "/tmp", just as "a//" and
    // "/b" give "a/b".
    if (a.empty()) return std::string(b);
    while (!a.empty() && a.back() == '/') a.remove_suffix(1);
    while (!b.empty() && b.front() == '/') b.remove_prefix(1);
    std::string out(a);
    out += '/';
    out += b;
    return out;
}

namespace {

// A Directory holds its folder path as data, like File, not in a slot.
struct DirData {
    std::string path;
};

// The cast is unchecked, so o must be a Directory; natives that call this on their receiver are
// registered through T.
DirData *DD(IoObject *o) { return static_cast<DirData *>(dataPtr(o)); }

template <Fn F>
constexpr Fn T = typed<F, &TagSet::directory>;

// The receiver's path, read through its `path` method.
std::string dirPath(Vm *vm, IoObject *self, IoObject *m) {
    IoObject *p = send(vm, self, symbol(vm, "path"));
    if (!isSeq(vm, p)) raise(vm, m, "Directory path must be a Sequence, not a '%s'", typeName(p).c_str());
    return std::string(sv(p));
}

// Tests by opening, so a folder the process may not read counts as none.
bool isFolder(const std::string &path) {
    DIR *d = ::opendir(path.c_str());
    if (d) ::closedir(d);
    return d != nullptr;
}

}  // namespace

IoObject *newDirectory(Vm *vm, std::string_view path) {
    IoObject *d = cloneObject(vm->directoryProto);
    DD(d)->path = std::string(path);
    return d;
}

namespace {

// A Directory for a folder (links followed), a File for anything else.
IoObject *itemAt(Vm *vm, const std::string &path) {
    // stat follows links, so a link to a folder becomes a Directory. A failed stat, as for a
    // dangling link, falls through to a File.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return newDirectory(vm, path);
    return newFileAt(vm, path);
}

IoObject *directory_items(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string path = dirPath(vm, self, m);
    DIR *d = ::opendir(path.c_str());
    if (!d) raise(vm, m, "Unable to open directory %s", path.c_str());
    // The names are copied out and the handle closed before any object is made. "." and ".." are
    // kept, as readdir reports them.
    std::vector<std::string> names;
    while (struct dirent *e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    IoObject *out = newList(vm);
    for (const std::string &n : names) LIST(out)->push_back(itemAt(vm, joinPath(path, n)));
    return out;
}

IoObject *directory_at(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Copied to a string of its own, since dirPath sends a message and may run Io code before the
    // name is used.
    std::string name(sv(argSeq(vm, m, locals, 0)));
    std::string path = joinPath(dirPath(vm, self, m), name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return nil(vm);
    return itemAt(vm, path);
}

IoObject *directory_exists(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // A path argument is taken as it stands, not joined to the receiver's path.
    std::string path = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : dirPath(vm, self, m);
    return boolean(vm, isFolder(path));
}

IoObject *directory_create(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string path = dirPath(vm, self, m);
    // An existing folder counts as success. mkdir makes one level only, so a missing parent gives
    // nil; the umask may narrow 0755.
    if (isFolder(path) || ::mkdir(path.c_str(), 0755) == 0) return self;
    return nil(vm);
}

IoObject *directory_createSubdirectory(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string name(sv(argSeq(vm, m, locals, 0)));
    std::string path = joinPath(dirPath(vm, self, m), name);
    struct stat st;
    // A folder already there is simply returned; only something of another kind raises.
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) raise(vm, m, "Attempt to create directory %s on top of existing file", name.c_str());
    } else if (::mkdir(path.c_str(), 0755) != 0) {
        raise(vm, m, "unable to create directory '%s': %s", path.c_str(), std::strerror(errno));
    }
    return newDirectory(vm, path);
}

IoObject *directory_currentWorkingDirectory(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        // ERANGE means the buffer was too small, so it doubles from 4096. The last size tried is
        // 2097152, the first above 1 << 20; after that, or on any other error, the answer is ".".
        if (errno != ERANGE || buf.size() > (1u << 20)) return symbol(vm, ".");
        buf.resize(buf.size() * 2);
    }
    return symbol(vm, buf.data());
}

IoObject *directory_setCurrentWorkingDirectory(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // The working folder belongs to the whole process, so this also shifts what relative File
    // paths refer to.
    return boolean(vm, ::chdir(std::string(sv(argSeq(vm, m, locals, 0))).c_str()) == 0);
}

IoObject *directory_path(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), DD(self)->path); }

IoObject *directory_setPath(IoObject *self, IoObject *locals, IoObject *m) {
    DD(self)->path = std::string(sv(argSeq(vmOf(self), m, locals, 0)));
    return self;
}

// Sequence appendPathSeq(p): appends p with one '/' between.
IoObject *sequence_appendPathSeq(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *p = argSeq(vm, m, locals, 0);
    if (UA(self)->immutable) raise(vm, m, "'appendPathSeq' needs a mutable Sequence");
    // Built in full before the receiver is emptied, because both arguments are views and p may be
    // the receiver itself.
    std::string joined = joinPath(sv(self), sv(p));
    uaResize(UA(self), 0);
    uaAppend(UA(self), joined.data(), joined.size());
    return self;
}

}  // namespace

void initDirectory(Vm *vm) {
    vm->tags.directory = newTag(vm, "Directory", cloneWithData<DirData>, freeData<DirData>, nullptr);
    // The prototype's own path is ".", so Directory used without cloning lists the working folder.
    IoObject *d = newProto(vm, vm->tags.directory, new DirData{"."});
    vm->directoryProto = d;
    slotSet(vm->core, symbol(vm, "Directory"), d);
    addMethodsOfKind(d, {
        {"at", directory_at},
        {"create", directory_create},
        {"createSubdirectory", directory_createSubdirectory},
        {"currentWorkingDirectory", directory_currentWorkingDirectory},
        {"exists", directory_exists},
        {"items", directory_items},
        {"path", T<directory_path>},
        {"setCurrentWorkingDirectory", directory_setCurrentWorkingDirectory},
        {"setPath", T<directory_setPath>},
    });
    // Added only when the Sequence prototype has no such slot yet, so an earlier definition is
    // kept.
    if (!slotGet(vm->sequenceProto, symbol(vm, "appendPathSeq")))
        addMethods(vm->sequenceProto, {
            {"appendPathSeq", typed<sequence_appendPathSeq, &TagSet::sequence>},
        });
}

}  // namespace iovm
