// File: reading and writing files.
#include "vm.hpp"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace iovm {

namespace {

struct FileData {
    std::string path;
    FILE *fp = nullptr;
};

FileData *FD(IoObject *o) { return static_cast<FileData *>(dataPtr(o)); }

Vm *V(IoObject *o) { return vmOf(o); }

void fileFree(void *p) {
    if (FileData *f = FD(static_cast<IoObject *>(p))) {
        if (f->fp) std::fclose(f->fp);
        delete f;
    }
}

void *fileClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *f = allocObject(vm, vm->tags.file);
    setProtos(f, {proto});
    setDataPtr(f, new FileData{FD(proto) ? FD(proto)->path : std::string(), nullptr});
    return f;
}

IoObject *newFile(IoObject *proto, std::string path) {
    IoObject *f = cloneObject(proto);
    FD(f)->path = std::move(path);
    return f;
}

[[noreturn]] void fileError(Vm *vm, IoObject *m, const std::string &path) {
    raise(vm, m, "%s: %s", path.c_str(), std::strerror(errno));
}

IoObject *f_with(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    return newFile(self, std::string(sv(argSeq(vm, m, locals, 0))));
}

IoObject *f_path(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), FD(self)->path, true); }

IoObject *f_setPath(IoObject *self, IoObject *locals, IoObject *m) {
    FD(self)->path = std::string(sv(argSeq(V(self), m, locals, 0)));
    return self;
}

IoObject *f_exists(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    std::string path = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : FD(self)->path;
    struct stat st;
    return boolean(vm, ::stat(path.c_str(), &st) == 0);
}

IoObject *f_size(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    struct stat st;
    if (::stat(FD(self)->path.c_str(), &st) != 0) fileError(vm, m, FD(self)->path);
    return num(vm, double(st.st_size));
}

IoObject *f_contents(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    FILE *fp = std::fopen(FD(self)->path.c_str(), "rb");
    if (!fp) fileError(vm, m, FD(self)->path);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
    bool bad = std::ferror(fp);
    std::fclose(fp);
    if (bad) fileError(vm, m, FD(self)->path);
    return newSeq(vm, out);
}

IoObject *f_readLines(IoObject *self, IoObject *l, IoObject *m) {
    Vm *vm = V(self);
    IoObject *all = f_contents(self, l, m);
    IoObject *out = newList(vm);
    std::string_view s = sv(all);
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string_view::npos) end = s.size();
        std::string_view line = s.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        LIST(out)->push_back(newSeq(vm, line));
        start = end + 1;
    }
    return out;
}

IoObject *openMode(IoObject *self, IoObject *m, const char *mode) {
    Vm *vm = V(self);
    FileData *f = FD(self);
    if (f->fp) std::fclose(f->fp);
    f->fp = std::fopen(f->path.c_str(), mode);
    if (!f->fp) fileError(vm, m, f->path);
    return self;
}

IoObject *f_openForReading(IoObject *self, IoObject *, IoObject *m) { return openMode(self, m, "rb"); }
IoObject *f_openForUpdating(IoObject *self, IoObject *, IoObject *m) { return openMode(self, m, "ab"); }
IoObject *f_openForWriting(IoObject *self, IoObject *, IoObject *m) { return openMode(self, m, "wb"); }

IoObject *f_write(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    // Arguments first: any of them may close or reopen the receiver.
    std::vector<IoObject *> parts;
    for (int i = 0; i < argCount(m); i++) parts.push_back(retain(vm, argSeq(vm, m, locals, i)));
    FileData *f = FD(self);
    if (!f->fp) raise(vm, m, "file '%s' not yet open", f->path.c_str());
    for (IoObject *s : parts)
        if (std::fwrite(UA(s)->bytes, 1, UA(s)->size, f->fp) != UA(s)->size) raise(vm, m, "error writing to file '%s'", f->path.c_str());
    return self;
}

IoObject *f_readLine(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    FileData *f = FD(self);
    if (!f->fp) openMode(self, m, "rb");
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(f->fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += char(c);
    }
    if (!any) return nil(vm);
    return newSeq(vm, line);
}

IoObject *f_close(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    FileData *f = FD(self);
    if (f->fp) {
        int r = std::fclose(f->fp);
        f->fp = nullptr;
        if (r != 0) fileError(vm, m, f->path);
    }
    return self;
}

IoObject *f_remove(IoObject *self, IoObject *, IoObject *m) {
    if (std::remove(FD(self)->path.c_str()) != 0) fileError(V(self), m, FD(self)->path);
    return self;
}

IoObject *f_setContents(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *s = argSeq(vm, m, locals, 0);
    FILE *fp = std::fopen(FD(self)->path.c_str(), "wb");
    if (!fp) fileError(vm, m, FD(self)->path);
    size_t n = std::fwrite(UA(s)->bytes, 1, UA(s)->size, fp);
    if (std::fclose(fp) != 0 || n != UA(s)->size) fileError(vm, m, FD(self)->path);
    return self;
}

IoObject *f_name(IoObject *self, IoObject *, IoObject *) {
    const std::string &p = FD(self)->path;
    size_t slash = p.rfind('/');
    return newSeq(V(self), slash == std::string::npos ? p : p.substr(slash + 1), true);
}

IoObject *f_isOpen(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), FD(self)->fp != nullptr); }

IoObject *f_isDirectory(IoObject *self, IoObject *, IoObject *) {
    struct stat st;
    return boolean(V(self), ::stat(FD(self)->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

// The rest of an open file, or nil at its end.
IoObject *f_readToEnd(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = V(self);
    FileData *f = FD(self);
    if (!f->fp) openMode(self, m, "rb");
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f->fp)) > 0) out.append(buf, n);
    if (std::ferror(f->fp)) fileError(vm, m, f->path);
    return out.empty() ? nil(vm) : newSeq(vm, out);
}

IoObject *f_atEnd(IoObject *self, IoObject *, IoObject *) {
    FileData *f = FD(self);
    if (!f->fp) return V(self)->ioTrue;
    int c = std::fgetc(f->fp);
    if (c == EOF) return V(self)->ioTrue;
    std::ungetc(c, f->fp);
    return V(self)->ioFalse;
}

}  // namespace

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::file>;

void initFile(Vm *vm) {
    vm->tags.file = newTag(vm, "File", fileClone, fileFree, nullptr);
    IoObject *fp = allocObject(vm, vm->tags.file);
    setProtos(fp, {vm->objectProto});
    setDataPtr(fp, new FileData{});
    vm->fileProto = fp;
    slotSet(fp, vm->sym.type, symbol(vm, "File"));
    addMethods(fp, {
        {"with", T<f_with>}, {"path", T<f_path>}, {"setPath", T<f_setPath>}, {"exists", T<f_exists>}, {"size", T<f_size>},
        {"contents", T<f_contents>}, {"readLines", T<f_readLines>}, {"openForReading", T<f_openForReading>},
        {"openForUpdating", T<f_openForUpdating>}, {"openForAppending", T<f_openForUpdating>},
        {"openForWriting", T<f_openForWriting>}, {"write", T<f_write>}, {"readLine", T<f_readLine>}, {"close", T<f_close>},
        {"remove", T<f_remove>}, {"setContents", T<f_setContents>}, {"name", T<f_name>}, {"isOpen", T<f_isOpen>},
        {"isDirectory", T<f_isDirectory>}, {"readToEnd", T<f_readToEnd>}, {"atEnd", T<f_atEnd>},
    });
    slotSet(vm->core, symbol(vm, "File"), fp);
}

}  // namespace iovm
