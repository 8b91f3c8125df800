// File: a path and, once opened, one stream on it.
#include "native.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace iovm {

// Gives Io code files: each File object holds a path, a mode and, while open, a shared Stream
// around a C FILE. The open methods go through openIn, or popen for a command, and the reading,
// writing and seeking natives then fetch the FILE through openStream, which raises when there is
// none. Another group, such as setContents, moveTo and the stat methods, works on the path alone
// and leaves the open stream aside. Failures become Io exceptions, often with the errno text.
// initFile sets up the tag, the prototype and the standard files, then calls initDirectory.
void initDirectory(Vm *vm);
IoObject *newDirectory(Vm *vm, std::string_view path);
IoObject *newDateAt(Vm *vm, double seconds);

namespace {

// A stream that several File objects may share (reopen); closing it through
// any of them closes it for all, and the last owner frees it.
struct Stream {
    FILE *fp = nullptr;
    enum Kind { plain, pipe, standard } kind = plain;
    // The standard streams belong to the process and are left open. A pipe has to end with pclose,
    // which also waits for the child. After file_close fp is null and nothing is left to do.
    ~Stream() {
        if (!fp || kind == standard) return;
        if (kind == pipe) ::pclose(fp); else std::fclose(fp);
    }
};

// The path and the stream are independent: setting the path does not move an open stream, and
// closing the stream keeps the path.
struct FileData {
    std::string path;
    std::string mode = "update";  // empty: none (standard output and error)
    std::shared_ptr<Stream> stream;
    // Null both for a File never opened and for one whose shared stream was closed through another
    // File, so callers need only one test.
    FILE *fp() const { return stream ? stream->fp : nullptr; }
};

FileData *FD(IoObject *o) { return static_cast<FileData *>(dataPtr(o)); }

const char *P(IoObject *self) { return FD(self)->path.c_str(); }

// The tag's free function receives the object, not its data, hence the FD call.
void fileFree(void *p) { delete FD(static_cast<IoObject *>(p)); }

void *fileClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *f = allocObject(vm, vm->tags.file);
    setProtos(f, {proto});
    FileData *from = FD(proto);
    FileData *d = new FileData;
    // A clone takes the path and mode but not the stream, so it starts closed. A clone of a File
    // with no mode, such as standard output, gets "update" and can be opened like any other.
    if (from) {
        d->path = from->path;
        d->mode = from->mode.empty() ? "update" : from->mode;
    }
    setDataPtr(f, d);
    return f;
}

IoObject *newFile(Vm *vm, std::string path) {
    IoObject *f = cloneObject(vm->fileProto);
    FD(f)->path = std::move(path);
    return f;
}

// Reads errno, so call it straight after the failing call, before anything that could change it.
[[noreturn]] void reasonError(Vm *vm, IoObject *m, const char *what, const std::string &path) {
    raise(vm, m, "%s '%s': %s", what, path.c_str(), std::strerror(errno));
}

FILE *openStream(IoObject *self, IoObject *m) {
    Vm *vm = vmOf(self);
    FILE *fp = FD(self)->fp();
    if (!fp) raise(vm, m, "file '%s' not yet open", P(self));
    return fp;
}

FILE *writableStream(IoObject *self, IoObject *m) {
    FILE *fp = openStream(self, m);
    // Only "read" is refused. The empty mode of standard output and standard error passes.
    if (FD(self)->mode == "read") raise(vmOf(self), m, "file '%s' not open for write", P(self));
    return fp;
}

bool statPath(const std::string &path, struct stat *st) { return ::stat(path.c_str(), st) == 0; }

struct stat statOrRaise(IoObject *self, IoObject *m) {
    struct stat st;
    if (!statPath(FD(self)->path, &st)) reasonError(vmOf(self), m, "unable to stat", FD(self)->path);
    return st;
}

// Optional path argument of the open methods: evaluated before anything else.
void takePathArg(IoObject *self, IoObject *locals, IoObject *m) {
    // The argument replaces the receiver's path for good, not just for this one open.
    if (argCount(m) > 0) {
        IoObject *p = argSeq(vmOf(self), m, locals, 0);
        FD(self)->path = std::string(sv(p));
    }
}

// Creates the file at the path when absent, keeping any contents.
void createFile(IoObject *self, IoObject *m) {
    // Without O_TRUNC an existing file keeps its bytes; the descriptor serves only to make the
    // file and is closed at once.
    int fd = ::open(P(self), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) reasonError(vmOf(self), m, "unable to create file", FD(self)->path);
    ::close(fd);
}

IoObject *openIn(IoObject *self, IoObject *m, const char *mode) {
    Vm *vm = vmOf(self);
    FileData *f = FD(self);
    // The mode is stored even when a stream is already open; that stream is then kept as it is.
    f->mode = mode;
    if (f->fp()) return self;
    bool reading = f->mode == "read";
    // "r+" reads and writes without emptying the file, but it fails on a missing one. So "update"
    // on a new path fails with ENOENT, createFile makes an empty file, and the second fopen
    // succeeds. "read" never creates a file and raises instead.
    const char *cmode = reading ? "r" : f->mode == "append" ? "a+" : "r+";
    FILE *fp = std::fopen(f->path.c_str(), cmode);
    // Only a missing file is created; any other failure is the open's.
    if (!fp && errno == ENOENT && !reading) {
        createFile(self, m);
        fp = std::fopen(f->path.c_str(), cmode);
    }
    if (!fp) reasonError(vm, m, "unable to open file path", f->path);
    f->stream = std::make_shared<Stream>();
    f->stream->fp = fp;
    return self;
}

IoObject *file_with(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *p = argSeq(vmOf(self), m, locals, 0);
    // Cloning the receiver rather than the File prototype keeps whatever the receiver defines; the
    // clone is not opened.
    IoObject *f = cloneObject(self);
    FD(f)->path = std::string(sv(p));
    return f;
}

IoObject *file_path(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), FD(self)->path); }

IoObject *file_setPath(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *p = argSeq(vmOf(self), m, locals, 0);
    FD(self)->path = std::string(sv(p));
    return self;
}

IoObject *file_mode(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    return FD(self)->mode.empty() ? nil(vm) : symbol(vm, FD(self)->mode);
}

IoObject *file_open(IoObject *self, IoObject *l, IoObject *m) {
    takePathArg(self, l, m);
    // Standard output and standard error have no mode, and openIn needs one, so they fall back to
    // "update".
    std::string mode = FD(self)->mode.empty() ? "update" : FD(self)->mode;
    return openIn(self, m, mode.c_str());
}
IoObject *file_openForReading(IoObject *self, IoObject *l, IoObject *m) { takePathArg(self, l, m); return openIn(self, m, "read"); }
IoObject *file_openForUpdating(IoObject *self, IoObject *l, IoObject *m) { takePathArg(self, l, m); return openIn(self, m, "update"); }
IoObject *file_openForAppending(IoObject *self, IoObject *l, IoObject *m) { takePathArg(self, l, m); return openIn(self, m, "append"); }

// Opens for updating with the file emptied first.
IoObject *file_openForWriting(IoObject *self, IoObject *l, IoObject *m) {
    takePathArg(self, l, m);
    FileData *f = FD(self);
    // A stream that is already open is returned without emptying its file.
    if (f->fp()) return self;
    openIn(self, m, "update");
    // Truncated through the descriptor just after opening, while the position is 0 and nothing is
    // buffered, so the stream and the file agree.
    if (::ftruncate(fileno(f->fp()), 0) != 0) reasonError(vmOf(self), m, "unable to open file path", f->path);
    return self;
}

IoObject *file_popen(IoObject *self, IoObject *l, IoObject *m) {
    Vm *vm = vmOf(self);
    takePathArg(self, l, m);
    FileData *f = FD(self);
    // The path is run as a shell command and its output is read, so "read" makes writableStream
    // refuse writes to it.
    f->mode = "read";
    if (f->fp()) return self;
    // Flushes every output stream, so text written before the command appears ahead of the
    // command's own output.
    std::fflush(nullptr);
    FILE *fp = ::popen(f->path.c_str(), "r");
    if (!fp) raise(vm, m, "error executing file path '%s'", P(self));
    f->stream = std::make_shared<Stream>();
    f->stream->fp = fp;
    f->stream->kind = Stream::pipe;
    // Both slots are cleared, since close sets at most one of them and a result of an earlier run
    // would otherwise remain.
    slotSet(self, symbol(vm, "exitStatus"), nil(vm));
    slotSet(self, symbol(vm, "termSignal"), nil(vm));
    return self;
}

IoObject *file_close(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    FileData *f = FD(self);
    // Takes this File's share out first. Clearing s->fp below then shows the other Files sharing
    // the Stream that it is closed, and keeps ~Stream from closing the FILE a second time.
    std::shared_ptr<Stream> s = std::move(f->stream);
    if (!s || !s->fp) return self;
    FILE *fp = s->fp;
    s->fp = nullptr;
    if (s->kind == Stream::pipe) {
        int status = ::pclose(fp);
        // A command that exits with 3 leaves exitStatus 3 and termSignal nil; one killed by signal
        // 9 leaves termSignal 9 and exitStatus nil.
        if (status != -1 && WIFEXITED(status)) slotSet(self, symbol(vm, "exitStatus"), num(vm, WEXITSTATUS(status)));
        if (status != -1 && WIFSIGNALED(status)) slotSet(self, symbol(vm, "termSignal"), num(vm, WTERMSIG(status)));
    } else if (s->kind == Stream::plain) {
        std::fclose(fp);
    } else {
        // A standard stream is only flushed, as the process goes on using it; this File still
        // counts as closed afterwards.
        std::fflush(fp);
    }
    return self;
}

IoObject *file_isOpen(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), FD(self)->fp() != nullptr); }

// Writes s to fp: text stored at two or four bytes a character goes out as
// UTF-8, anything else as the bytes stored.
bool writeText(FILE *fp, IoObject *s) {
    std::string_view bytes = isWide(UA(s)->encoding) ? sv(s) : rawBytes(s);
    return std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
}

IoObject *file_write(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Arguments first: any of them may close or reopen the receiver.
    std::vector<IoObject *> parts;
    // Retained because evaluating a later argument can run Io code while the earlier values are
    // held only by this vector.
    for (int i = 0; i < argCount(m); i++) parts.push_back(retain(vm, argSeq(vm, m, locals, i)));
    FILE *fp = writableStream(self, m);
    // Compares the FILE itself, so any File on stdout prints through printText, as exception
    // reports do, and not through fwrite.
    if (fp == stdout) {
        for (IoObject *s : parts) printText(vm, sv(s));
        return self;
    }
    for (IoObject *s : parts)
        if (!writeText(fp, s)) raise(vm, m, "error writing to file '%s'", P(self));
    return self;
}

// One line without its end, or false at the end of the stream. A read cut
// short by a signal raises "Interrupted" when the state has one to deliver,
// else goes on.
bool readLineFrom(Vm *vm, IoObject *m, FILE *fp, std::string &line) {
    line.clear();
    int c;
    bool any = false;
    while (true) {
        // Reset before each read, so that an EINTR left from an earlier call is not taken for this
        // one's.
        errno = 0;
        if ((c = std::fgetc(fp)) == EOF) {
            if (!std::ferror(fp) || errno != EINTR) break;
            // The error flag stays set until cleared, and a later real end of the stream would
            // then look like an error.
            std::clearerr(fp);
            pollInterrupt(vm, m);
            continue;
        }
        // Tells an empty line from the end of the stream: "a\r\n\nb" gives "a", "", "b" and then
        // false. A last line needs no newline to count.
        any = true;
        if (c == '\n') break;
        line += char(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

IoObject *file_readLine(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string line;
    if (!readLineFrom(vm, m, openStream(self, m), line)) return nil(vm);
    return newSeq(vm, line);
}

IoObject *file_readLines(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    // A closed File is opened for reading and stays open afterwards. An open one is read from its
    // present position, so lines already read are not repeated.
    if (!FD(self)->fp()) openIn(self, m, "read");
    FILE *fp = FD(self)->fp();
    std::vector<std::string> lines;
    std::string line;
    while (readLineFrom(vm, m, fp, line)) lines.push_back(line);
    IoObject *out = newList(vm);
    for (const std::string &s : lines) LIST(out)->push_back(newSeq(vm, s));
    return out;
}

bool readAll(FILE *fp, std::string &out, size_t chunk = 65536) {
    // The chunk sets only the buffer size, not how much is read. Zero becomes 1, because fread
    // with an empty buffer returns 0 at once and would look like the end.
    std::vector<char> buf(chunk ? chunk : 1);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), fp)) > 0) out.append(buf.data(), n);
    // fread returns 0 for an error as well as for the end; only ferror tells them apart.
    return !std::ferror(fp);
}

IoObject *file_contents(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    FileData *f = FD(self);
    std::string out;
    // A standard file's path is just a label, so its own stream is read to the end instead of a
    // file opened by path.
    if (f->stream && f->stream->kind == Stream::standard) {
        if (!readAll(f->fp(), out)) raise(vm, m, "error reading from file '%s'", P(self));
        return newSeq(vm, out);
    }
    struct stat st;
    // Opens a stream of its own, so the position of an open stream stays put. Folders are ruled
    // out first, since fopen may accept one for reading and fail only on the read.
    FILE *fp = statPath(f->path, &st) && !S_ISDIR(st.st_mode) ? std::fopen(f->path.c_str(), "rb") : nullptr;
    if (!fp) raise(vm, m, "unable to read file '%s'", P(self));
    bool ok = readAll(fp, out);
    std::fclose(fp);
    if (!ok) raise(vm, m, "unable to read file '%s'", P(self));
    return newSeq(vm, out);
}

IoObject *file_readToEnd(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double chunk = argCount(m) > 0 ? argNum(vm, m, locals, 0) : 4096;
    // Checked before the conversion to size_t, which is undefined for a double out of range.
    guardSize(vm, m, chunk);
    std::string out;
    if (!readAll(openStream(self, m), out, size_t(chunk))) raise(vm, m, "error reading from file '%s'", P(self));
    return newSeq(vm, out);
}

std::string readUpTo(IoObject *self, IoObject *m, double n) {
    guardSize(vmOf(self), m, n);
    FILE *fp = openStream(self, m);
    std::string out(size_t(n), '\0');
    // Cut to what was read: asking for 10 bytes with 4 left returns 4. At the end of the stream
    // the result is empty.
    out.resize(std::fread(out.data(), 1, out.size(), fp));
    return out;
}

IoObject *file_readBufferOfLength(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string s = readUpTo(self, m, argNum(vm, m, locals, 0));
    // An empty read gives nil, so a loop can stop on it; asking for 0 bytes gives nil too.
    return s.empty() ? nil(vm) : newSeq(vm, s);
}

IoObject *file_readStringOfLength(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string s = readUpTo(self, m, argNum(vm, m, locals, 0));
    // The same read as readBufferOfLength, but the result is a symbol instead of a new Sequence.
    return s.empty() ? nil(vm) : symbol(vm, s);
}

IoObject *file_readToBufferLength(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Retained while the length argument is evaluated, which may run Io code.
    IoObject *buf = retain(vm, argSeq(vm, m, locals, 0));
    double n = argNum(vm, m, locals, 1);
    if (UA(buf)->immutable) raise(vm, m, "argument 0 to method 'readToBufferLength' must be a mutable Sequence");
    std::string s = readUpTo(self, m, n);
    uaAppend(UA(buf), s.data(), s.size());
    // The bytes are added after what the buffer already holds, and the count read is returned, 0
    // at the end of the stream.
    return num(vm, double(s.size()));
}

// Seeks the open stream to byte n.
FILE *seekTo(IoObject *self, IoObject *m, double n) {
    FILE *fp = openStream(self, m);
    // Written as !(n >= 0) so that NaN is refused along with negatives. The 9e18 limit lies below
    // 2^63, about 9.22e18, so the cast fits a 64-bit long; 2.7 seeks to byte 2.
    if (!(n >= 0) || n > 9e18 || std::fseek(fp, long(n), SEEK_SET) != 0)
        raise(vmOf(self), m, "unable to set position %s file path '%s'", formatNumber(n).c_str(), P(self));
    return fp;
}

IoObject *file_at(IoObject *self, IoObject *locals, IoObject *m) {
    // Reading moves the stream on, so after at(5) the position is 6. Seeking past the end is
    // allowed, and the read then finds EOF and gives nil.
    int c = std::fgetc(seekTo(self, m, argNum(vmOf(self), m, locals, 0)));
    return c == EOF ? nil(vmOf(self)) : num(vmOf(self), c);
}

IoObject *file_atPut(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double at = argNum(vm, m, locals, 0);
    double byte = argNum(vm, m, locals, 1);
    // Called only for its checks, so that a File not open for writing raises before the seek moves
    // its position.
    writableStream(self, m);
    // Only the low eight bits are written: 300 becomes 44 and -1 becomes 255.
    if (std::fputc(int(byte) & 0xff, seekTo(self, m, at)) == EOF) raise(vm, m, "error writing to file '%s'", P(self));
    return self;
}

IoObject *file_setPosition(IoObject *self, IoObject *locals, IoObject *m) {
    seekTo(self, m, argNum(vmOf(self), m, locals, 0));
    return self;
}

IoObject *file_position(IoObject *self, IoObject *, IoObject *m) { return num(vmOf(self), double(std::ftell(openStream(self, m)))); }

IoObject *file_positionAtEnd(IoObject *self, IoObject *, IoObject *m) {
    std::fseek(openStream(self, m), 0, SEEK_END);
    return self;
}

IoObject *file_rewind(IoObject *self, IoObject *, IoObject *m) {
    std::rewind(openStream(self, m));
    return self;
}

// feof turns true only once a read has run into the end. After reading exactly 3 bytes of a 3-byte
// file this is still false; the next read sets it.
IoObject *file_isAtEnd(IoObject *self, IoObject *, IoObject *m) { return boolean(vmOf(self), std::feof(openStream(self, m))); }

IoObject *file_flush(IoObject *self, IoObject *, IoObject *m) {
    std::fflush(openStream(self, m));
    return self;
}

IoObject *file_descriptor(IoObject *self, IoObject *, IoObject *) {
    FILE *fp = FD(self)->fp();
    // A closed File gives nil here, unlike the natives that go through openStream.
    return fp ? num(vmOf(self), fileno(fp)) : nil(vmOf(self));
}

IoObject *file_exists(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string path = argCount(m) > 0 ? std::string(sv(argSeq(vm, m, locals, 0))) : FD(self)->path;
    struct stat st;
    // stat follows links, so a link whose target is gone does not exist by this test.
    return boolean(vm, statPath(path, &st));
}

IoObject *file_stat(IoObject *self, IoObject *, IoObject *m) {
    // Called only to raise when the path cannot be read by stat. No result is kept: each of the
    // methods below asks the system again.
    statOrRaise(self, m);
    return self;
}

IoObject *file_size(IoObject *self, IoObject *, IoObject *m) { return num(vmOf(self), double(statOrRaise(self, m).st_size)); }
// The whole st_mode, file type included: a regular file with permissions 0644 gives octal 100644,
// which is 33188.
IoObject *file_protectionMode(IoObject *self, IoObject *, IoObject *m) { return num(vmOf(self), statOrRaise(self, m).st_mode); }
IoObject *file_userId(IoObject *self, IoObject *, IoObject *m) { return num(vmOf(self), statOrRaise(self, m).st_uid); }
IoObject *file_groupId(IoObject *self, IoObject *, IoObject *m) { return num(vmOf(self), statOrRaise(self, m).st_gid); }

// Compares the type bits alone. Links are followed, so a link to a folder counts as a folder.
template <unsigned Type>
IoObject *isType(IoObject *self, IoObject *, IoObject *m) {
    return boolean(vmOf(self), (statOrRaise(self, m).st_mode & S_IFMT) == Type);
}

IoObject *file_isUserExecutable(IoObject *self, IoObject *, IoObject *m) {
    return boolean(vmOf(self), (statOrRaise(self, m).st_mode & S_IXUSR) != 0);
}

IoObject *file_isLink(IoObject *self, IoObject *, IoObject *m) {
    struct stat st;
    // lstat looks at the link itself; stat would report its target and the test could not succeed.
    if (::lstat(P(self), &st) != 0) reasonError(vmOf(self), m, "unable to stat", FD(self)->path);
    return boolean(vmOf(self), S_ISLNK(st.st_mode));
}

// T picks one of the three time fields of struct stat. Only whole seconds are passed on.
template <struct timespec stat::*T>
IoObject *statDate(IoObject *self, IoObject *, IoObject *m) {
    return newDateAt(vmOf(self), double((statOrRaise(self, m).*T).tv_sec));
}

IoObject *file_remove(IoObject *self, IoObject *, IoObject *m) {
    // A file already missing counts as removed, so calling this twice does not raise.
    if (std::remove(P(self)) != 0 && errno != ENOENT) raise(vmOf(self), m, "error removing file '%s'", P(self));
    return self;
}

IoObject *file_moveTo(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string to(sv(argSeq(vm, m, locals, 0)));
    const std::string &from = FD(self)->path;
    // Must come before the steps below, which remove whatever is at the destination; here that
    // would be the source.
    if (to == from) return self;
    struct stat st;
    // The order matters: the source is checked first, so a missing one leaves the destination
    // untouched. lstat finds a link at the destination even when its target is gone, and remove
    // then takes the link, not the target. The receiver keeps its old path.
    if (!statPath(from, &st) || (::lstat(to.c_str(), &st) == 0 && std::remove(to.c_str()) != 0) ||
        std::rename(from.c_str(), to.c_str()) != 0)
        raise(vm, m, "error moving file '%s' to '%s'", from.c_str(), to.c_str());
    return self;
}

IoObject *file_truncateToSize(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(vmOf(self), m, locals, 0);
    // Works on the path, not the stream. NaN, negatives and sizes too large for off_t change
    // nothing, and the `!` is there because a cast to void alone does not quiet the unused-result
    // warning.
    if (n >= 0 && n < 9e18) (void)!::truncate(P(self), off_t(n));
    return self;
}

IoObject *file_create(IoObject *self, IoObject *, IoObject *m) {
    createFile(self, m);
    return self;
}

// Writes parts to the path opened with the C mode given, then closes it.
void writeWhole(IoObject *self, IoObject *m, const char *cmode, const std::vector<IoObject *> &parts) {
    Vm *vm = vmOf(self);
    FILE *fp = std::fopen(P(self), cmode);
    if (!fp) reasonError(vm, m, "unable to open file path", FD(self)->path);
    bool ok = true;
    // After a first failure the remaining parts are skipped, but the loop still ends at the fclose
    // below.
    for (IoObject *s : parts) ok = ok && writeText(fp, s);
    // fclose stands first in the test so that it runs in either case. It also writes out buffered
    // bytes, so an error such as a full disk may show only here.
    if (std::fclose(fp) != 0 || !ok) raise(vm, m, "error writing to file '%s'", P(self));
}

IoObject *file_setContents(IoObject *self, IoObject *locals, IoObject *m) {
    // The argument is evaluated before writeWhole opens the file with "wb", which empties it. So
    // the new contents may be computed from the old, and a raise in the argument leaves the file
    // as it was.
    writeWhole(self, m, "wb", {argSeq(vmOf(self), m, locals, 0)});
    return self;
}

IoObject *file_appendToContents(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::vector<IoObject *> parts;
    for (int i = 0; i < argCount(m); i++) parts.push_back(retain(vm, argSeq(vm, m, locals, i)));
    writeWhole(self, m, "ab", parts);
    return self;
}

// The last path component; a trailing '/' stays part of it.
std::string_view lastComponent(std::string_view p) {
    size_t end = p.size();
    while (end > 1 && p[end - 1] == '/') end--;
    // The search starts before any trailing slashes: in "a/b/" end becomes 3, the slash found is
    // at 1, and the result is "b/". Without a slash to split at, the whole path is returned.
    size_t slash = p.rfind('/', end - (end > 0 ? 1 : 0));
    if (slash == std::string_view::npos || end == 0) return p;
    return p.substr(slash + 1);
}

IoObject *file_name(IoObject *self, IoObject *, IoObject *) { return symbol(vmOf(self), lastComponent(FD(self)->path)); }

IoObject *file_baseName(IoObject *self, IoObject *, IoObject *) {
    std::string_view n = lastComponent(FD(self)->path);
    size_t dot = n.rfind('.');
    // Cuts at the last dot only: "src/b.tar.gz" gives "b.tar". A name without a dot gives an empty
    // symbol.
    return symbol(vmOf(self), dot == std::string_view::npos ? std::string_view() : n.substr(0, dot));
}

IoObject *file_parentDirectory(IoObject *self, IoObject *, IoObject *) {
    const std::string &p = FD(self)->path;
    size_t slash = p.rfind('/');
    // "a/b" gives a Directory on "a". A bare name gives one with an empty path, to which joinPath
    // adds no '/', so joined names stay relative.
    return newDirectory(vmOf(self), slash == std::string::npos ? std::string_view() : std::string_view(p).substr(0, slash));
}

IoObject *file_temporaryFile(IoObject *self, IoObject *, IoObject *m) {
    Vm *vm = vmOf(self);
    FILE *fp = std::tmpfile();
    if (!fp) raise(vm, m, "unable to create a temporary file: %s", std::strerror(errno));
    // The path is empty because the file made by tmpfile has no lasting name; it is reached only
    // through the stream and vanishes when that is closed. The mode comes from the File prototype.
    IoObject *f = newFile(vm, "");
    FD(f)->stream = std::make_shared<Stream>();
    FD(f)->stream->fp = fp;
    return f;
}

IoObject *standardFile(Vm *vm, FILE *fp, const char *path, const char *mode) {
    IoObject *f = newFile(vm, path);
    // Set after newFile, because cloning would have turned an empty mode into "update".
    FD(f)->mode = mode;
    FD(f)->stream = std::make_shared<Stream>();
    FD(f)->stream->fp = fp;
    FD(f)->stream->kind = Stream::standard;
    return f;
}

IoObject *file_standardError(IoObject *self, IoObject *, IoObject *) {
    // Each call makes a new File with its own Stream around the same stderr.
    return standardFile(vmOf(self), stderr, "<standard error>", "");
}

IoObject *file_reopen(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *other = retain(vm, argAt(vm, m, locals, 0));
    if (tagOf(other) != vm->tags.file) raiseAssertion(vm, m, "arg must be a File");
    std::string mode = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : "";
    FileData *o = FD(other);
    // Without a mode argument the other File's mode decides, and one with none, such as standard
    // output, gets "w", which empties the receiver's file.
    if (mode.empty()) mode = o->mode == "read" ? "r" : o->mode == "append" ? "a+" : o->mode.empty() ? "w" : "r+";
    if (!o->stream || !o->stream->fp) raise(vm, m, "file '%s' not yet open", o->path.c_str());
    // Points the other File's FILE at the receiver's path. Reopening standard output on a File for
    // "log" thus sends later writes to stdout into "log".
    FILE *fp = std::freopen(P(self), mode.c_str(), o->stream->fp);
    if (!fp) {
        // Saved first, as the fclose and the printing below may change errno.
        int err = errno;
        // the failed freopen closed the stream but left its FILE, freed here
        if (o->stream->kind == Stream::plain) std::fclose(o->stream->fp);
        // Marks the shared Stream as closed for all its Files and keeps ~Stream from touching the
        // FILE again.
        o->stream->fp = nullptr;
        printText(vm, std::to_string(err) + ":" + std::strerror(err) + "\n");
        raise(vm, m, "unable to reopen to file '%s' with mode %s.", P(self), mode.c_str());
    }
    o->stream->fp = fp;
    // Both Files now share one Stream. A stream the receiver held before loses this owner and is
    // closed if it was the last.
    FD(self)->stream = o->stream;
    return self;
}

IoObject *file_thisSourceFile(IoObject *self, IoObject *, IoObject *m) {
    // The path is the label of the calling message, so it names the source that the call was
    // written in; without a label the path is empty.
    IoObject *label = MSG(m)->label;
    return newFile(vmOf(self), label ? std::string(sv(label)) : std::string());
}

}  // namespace

// Outside the unnamed namespace because the folder natives declare and call it.
IoObject *newFileAt(Vm *vm, std::string_view path) { return newFile(vm, std::string(path)); }

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::file>;

void initFile(Vm *vm) {
    vm->tags.file = newTag(vm, "File", fileClone, fileFree, nullptr);
    IoObject *fp = newProto(vm, vm->tags.file, new FileData{});
    // Must be set before the standardFile calls below, since newFile clones this prototype.
    vm->fileProto = fp;
    addMethods(fp, {
        {"appendToContents", T<file_appendToContents>},
        {"asBuffer", T<file_contents>},
        {"at", T<file_at>},
        {"atPut", T<file_atPut>},
        {"baseName", T<file_baseName>},
        {"close", T<file_close>},
        {"contents", T<file_contents>},
        {"create", T<file_create>},
        {"descriptor", T<file_descriptor>},
        {"descriptorId", T<file_descriptor>},
        {"exists", T<file_exists>},
        {"flush", T<file_flush>},
        {"groupId", T<file_groupId>},
        {"isAtEnd", T<file_isAtEnd>},
        {"isDirectory", T<isType<S_IFDIR>>},
        {"isLink", T<file_isLink>},
        {"isOpen", T<file_isOpen>},
        {"isPipe", T<isType<S_IFIFO>>},
        {"isRegularFile", T<isType<S_IFREG>>},
        {"isSocket", T<isType<S_IFSOCK>>},
        {"isUserExecutable", T<file_isUserExecutable>},
        {"lastAccessDate", T<statDate<&stat::st_atim>>},
        {"lastDataChangeDate", T<statDate<&stat::st_mtim>>},
        {"lastInfoChangeDate", T<statDate<&stat::st_ctim>>},
        {"mode", T<file_mode>},
        {"moveTo", T<file_moveTo>},
        {"name", T<file_name>},
        {"open", T<file_open>},
        {"openForAppending", T<file_openForAppending>},
        {"openForReading", T<file_openForReading>},
        {"openForUpdating", T<file_openForUpdating>},
        {"openForWriting", T<file_openForWriting>},
        {"parentDirectory", T<file_parentDirectory>},
        {"path", T<file_path>},
        {"popen", T<file_popen>},
        {"position", T<file_position>},
        {"positionAtEnd", T<file_positionAtEnd>},
        {"protectionMode", T<file_protectionMode>},
        {"readBufferOfLength", T<file_readBufferOfLength>},
        {"readLine", T<file_readLine>},
        {"readLines", T<file_readLines>},
        {"readStringOfLength", T<file_readStringOfLength>},
        {"readToBufferLength", T<file_readToBufferLength>},
        {"readToEnd", T<file_readToEnd>},
        {"remove", T<file_remove>},
        {"reopen", T<file_reopen>},
        {"rewind", T<file_rewind>},
        {"setContents", T<file_setContents>},
        {"setPath", T<file_setPath>},
        {"setPosition", T<file_setPosition>},
        {"size", T<file_size>},
        {"standardError", T<file_standardError>},
        {"stat", T<file_stat>},
        {"temporaryFile", T<file_temporaryFile>},
        {"thisSourceFile", T<file_thisSourceFile>},
        {"truncateToSize", T<file_truncateToSize>},
        {"userId", T<file_userId>},
        {"with", T<file_with>},
        {"write", T<file_write>},
    });
    // Standard input and output are single objects in slots of the prototype, so closing one
    // closes it for everyone who reads that slot.
    slotSet(fp, symbol(vm, "standardInput"), standardFile(vm, stdin, "<standard input>", "read"));
    slotSet(fp, symbol(vm, "standardOutput"), standardFile(vm, stdout, "<standard output>", ""));
    // Defaults on the prototype, so a File that has run no command answers nil for both.
    slotSet(fp, symbol(vm, "exitStatus"), nil(vm));
    slotSet(fp, symbol(vm, "termSignal"), nil(vm));
    slotSet(fp, symbol(vm, "streamReadSize"), num(vm, 65536));
    slotSet(fp, symbol(vm, "streamDestination"), nil(vm));
    slotSet(vm->core, symbol(vm, "File"), fp);
    initDirectory(vm);
}

}  // namespace iovm
