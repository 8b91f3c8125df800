// The C interface's thin functions over objects, messages, numbers and
// sequences; the state's life cycle is in state.cpp.
#include "eval.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace iovm;

namespace iovm {

// IO_ORIGINAL_RAISE=1: an embedder is told that raises are no C++ exceptions
// to rely on, and a raise that nothing in Io handles ends the process.
bool originalRaise() {
    static const bool on = [] {
        const char *v = std::getenv("IO_ORIGINAL_RAISE");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

void abortUnhandledRaise() {
    std::fflush(stdout);
    std::fputs("IoCoroutine error: attempt to return from main coro\n", stderr);
    std::abort();
}

}  // namespace iovm

extern "C" {

int IoState_raisesWithCppExceptions(IoState *) { return !originalRaise(); }

IoSymbol *IoState_symbolWithCString_(IoState *state, const char *s) { return symbol(VM(state), s ? s : ""); }

IoSymbol *IoState_symbolWithCString_length_(IoState *state, const char *s, size_t length) {
    return symbol(VM(state), std::string_view(s ? s : "", s ? length : 0));
}

void IoState_error_(IoState *state, IoMessage *m, const char *format, ...) {
    if (VM(state)->doDepth == 0 && !IoState_raisesWithCppExceptions(state)) abortUnhandledRaise();
    va_list ap;
    va_start(ap, format);
    vraise(VM(state), m, format, ap);
}

void IoState_registerProtoWithFunc_(IoState *state, IoObject *proto, IoObject *(*func)(void *)) {
    VM(state)->registeredProtos[reinterpret_cast<void *>(func)] = proto;
}

IoObject *IoState_protoWithInitFunction_(IoState *state, IoObject *(*func)(void *)) {
    auto &protos = VM(state)->registeredProtos;
    auto it = protos.find(reinterpret_cast<void *>(func));
    return it == protos.end() ? nullptr : it->second;
}

IoObject *IoObject_new(void *state) {
    Vm *vm = VM(static_cast<IoState *>(state));
    return newObject(vm, vm->objectProto);
}

IoObject *IOCLONE(IoObject *self) { return cloneObject(self); }

IoObject *IoObject_rawClonePrimitive(IoObject *self) {
    Vm *vm = vmOf(self);
    IoObject *o = allocObject(vm, tagOf(self));
    D(o)->data = D(self)->data;
    setProtos(o, {self});
    return o;
}

int IoObject_hasCloneFunc_(IoObject *self, void *(*cloneFunc)(void *)) {
    return self && tagOf(self) && tagOf(self)->cloneFunc == cloneFunc;
}

const char *IoObject_name(IoObject *self) {
    IoTag *t = tagOf(self);
    return t && t->name ? t->name : "Object";
}

void IoObject_setSlot_to_(IoObject *self, IoSymbol *name, IoObject *value) { slotSet(self, name, value); }

IoObject *IoObject_addMethod_(IoObject *self, IoSymbol *name, IoMethodFunc *fp) {
    Vm *vm = vmOf(self);
    IoObject *cf = newCFunction(vm, fp, name, self);
    CFUNC(cf)->receiverTag = tagOf(self);
    slotSet(self, name, cf);
    return cf;
}

IoTag *IoTag_newWithName_(const char *name) {
    IoTag *t = static_cast<IoTag *>(std::calloc(1, sizeof(IoTag)));
    if (!t) return nullptr;
    t->name = strdup(name ? name : "");
    return t;
}

int IoMessage_argCount(IoMessage *self) { return int(MSG(self)->args.size()); }

IoNumber *IoNumber_newWithDouble_(void *state, double n) { return num(VM(static_cast<IoState *>(state)), n); }

double IoNumber_asDouble(IoNumber *self) { return NUM(self); }

int IoNumber_asInt(IoNumber *self) {
    double d = NUM(self);
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) return d > 0 ? 2147483647 : -2147483647 - 1;
    return int(d);
}

IoSeq *IoSeq_newWithData_length_(void *state, const unsigned char *bytes, size_t length) {
    Vm *vm = VM(static_cast<IoState *>(state));
    return newSeq(vm, std::string_view(reinterpret_cast<const char *>(bytes ? bytes : (const unsigned char *)""),
                                       bytes ? length : 0));
}

// The text as UTF-8 whatever width the VM stores it at (valid until the
// sequence changes or is collected).
char *IoSeq_asCString(IoSeq *self) { return const_cast<char *>(sv(self).data()); }

size_t IoSeq_asCStringLength(IoSeq *self) { return sv(self).size(); }

double IoSeq_asDouble(IoSeq *self) { return std::strtod(IoSeq_asCString(self), nullptr); }

const char *UArray_asCString(const UArray *self) { return reinterpret_cast<const char *>(self->bytes); }

void UArray_setItemType_(UArray *self, CTYPE type) {
    if (type >= CTYPE_uint8_t && type <= CTYPE_uintptr_t) self->itemType = type;
}

// Marking bytes as UTF-8 stores them as a literal of that text would be
// (ascii, ucs2 or ucs4, one item per character), so the sequence has the
// literal's size and compares equal to it. Invalid UTF-8 stays raw bytes.
// Other encodings only relabel the bytes.
void UArray_setEncoding_(UArray *self, CENCODING encoding) {
    if (encoding == CENCODING_UTF8 && self->itemType == CTYPE_uint8_t) {
        std::string text(reinterpret_cast<const char *>(self->bytes), self->size);
        setText(self, text);
        return;
    }
    if (encoding >= CENCODING_ASCII && encoding <= CENCODING_NUMBER) self->encoding = encoding;
}

}  // extern "C"
