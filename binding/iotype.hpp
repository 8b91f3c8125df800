// iotype: the binding's own declarations of the Io VM's records and of the
// VM's C interface. Member order, types and positions equal the VM's records
// (checked by tests/binding/layout_test). This header never includes the VM's
// own headers: the binding reaches the VM only through what is declared here.
//
// The records live in namespace iotype. Two reasons: the small record
// `timezone` clashes with glibc's global `timezone` variable (and its
// `struct timezone`), and keeping the binding's view out of the global
// namespace means its C++ symbols can never collide with the VM's own
// definitions of the same names when both end up in one program. The C
// functions have C linkage, so their namespace does not matter to the linker.
// The names the binding and hosts use every day are brought into the global
// namespace below; `timezone` and `FILE` are not.
#ifndef IOTYPE_HPP
#define IOTYPE_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace iotype {

// The binding's fatal assertion failure: thrown where a broken internal
// contract is found (a flag setter given a value above 1, a VM raise that
// returned). Deliberately not derived from std::exception, so no adapter
// turns it into a VM error; only the host's top level catches it.
class AssertionFailure {
public:
    explicit AssertionFailure(std::string message) : message_(std::move(message)) {}
    const std::string &message() const noexcept { return message_; }

private:
    std::string message_;
};

// Records declared by name only: the binding passes pointers to them around.
struct RandomGen;
struct PointerHash;
struct CHash;
struct Stack;
struct List;
struct Collector;
struct PHash;
struct BStream;
struct UArray;
struct FILE;
struct PointerHashRecord;
struct CHashRecord;
struct DynLib;
struct Date;
struct Duration;
struct PHashRecord;
struct IoMethodTable;

enum CTYPE {
    CTYPE_uint8_t = 0, CTYPE_uint16_t, CTYPE_uint32_t, CTYPE_uint64_t,
    CTYPE_int8_t, CTYPE_int16_t, CTYPE_int32_t, CTYPE_int64_t,
    CTYPE_float32_t, CTYPE_float64_t, CTYPE_uintptr_t
};

enum CENCODING {
    CENCODING_ASCII = 0, CENCODING_UTF8, CENCODING_UCS2, CENCODING_UCS4, CENCODING_NUMBER
};

struct IoObjectData;
struct IoTag;
struct IoState;

// A VM object is a pointer to its collector marker.
struct CollectorMarker {
    CollectorMarker *prev;
    CollectorMarker *next;
    std::uint32_t color;
    std::uint32_t hash1;
    std::uint32_t hash2;
    IoObjectData *object;
};

using IoObject = CollectorMarker;
using IoSymbol = IoObject;
using IoMessage = IoObject;
using IoNumber = IoObject;
using IoSeq = IoObject;
using IoList = IoObject;
using IoMap = IoObject;

extern "C" {
using IoMethodFunc = IoObject *(IoObject *self, IoObject *locals, IoObject *m);
using IoTagCloneFunc = void *(void *);
using IoTagFreeFunc = void(void *);
using IoTagMarkFunc = void(void *);
using IoTagCompareFunc = int(void *, void *);
using IoProtoFunc = IoObject *(void *state);
using IoPrintFunc = void(void *context, const UArray *);
using IoExitFunc = void(void *context, int code);
}

#define IOTYPE_FLAGS(X)                                                          \
    X(hasDoneLookup, 0) X(isActivatable, 1) X(isDirty, 2) X(ownsSlots, 3)        \
    X(isSymbol, 4) X(isLocals, 5) X(isReferenced, 6) X(sentWillFree, 7)

struct IoObjectData {
    std::uint32_t markerCount;
    union {
        union {
            void *ptr;
            void *ptr2;
        } pointers;
        double d;
        std::uint32_t ui32;
    } data;
    IoTag *tag;
    PHash *slots;
    List *listeners;
    IoObject **protos;
    std::uint8_t hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree;

    // One getter/setter pair per flag bit. Getters answer 0 or 1; setters
    // refuse any other value and leave the byte untouched then.
#define IOTYPE_FLAG_ACCESSORS(name, bit)                                         \
    std::uint32_t name() const noexcept { return flagBit(bit); }                 \
    void name(std::uint32_t v) { flagBit(bit, v, #name); }
    IOTYPE_FLAGS(IOTYPE_FLAG_ACCESSORS)
#undef IOTYPE_FLAG_ACCESSORS

private:
    std::uint32_t flagBit(unsigned bit) const noexcept {
        return (hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree >> bit) & 1u;
    }
    void flagBit(unsigned bit, std::uint32_t v, const char *name);
};

struct IoTag {
    void *state;
    char *name;
    IoTagCloneFunc *cloneFunc;
    IoTagFreeFunc *freeFunc;
    void (*tagCleanupFunc)(void *);
    IoTagMarkFunc *markFunc;
    void (*notificationFunc)(void *, void *);
    void *(*performFunc)(void *, void *, void *);
    void *(*activateFunc)(void *, void *, void *, void *, void *);
    IoTagCompareFunc *compareFunc;
    void (*writeToStreamFunc)(void *, BStream *);
    void *(*allocFromStreamFunc)(void *, BStream *);
    void (*readFromStreamFunc)(void *, BStream *);
    std::int32_t referenceCount;
};

struct MainArgs {
    std::int32_t argc;
    const char **argv;
};

struct timezone {
    std::int32_t tz_minuteswest;
    std::int32_t tz_dsttime;
};

struct vec2f {
    float x, y;
};

struct vec3f {
    float x, y, z;
};

// The VM state. The binding treats it as an opaque handle; the members are
// declared so that the view of the record agrees with the VM's.
struct IoState {
    RandomGen *randomGen;
    PointerHash *primitives;
    CHash *symbols;
    IoObject *objectProto;
    IoObject *mainCoroutine;
    IoObject *currentCoroutine;
    Stack *currentIoStack;
    IoObject *activateSymbol;
    IoObject *callSymbol;
    IoObject *forwardSymbol;
    IoObject *noShufflingSymbol;
    IoObject *opShuffleSymbol;
    IoObject *semicolonSymbol;
    IoObject *selfSymbol;
    IoObject *setSlotSymbol;
    IoObject *setSlotWithTypeSymbol;
    IoObject *stackSizeSymbol;
    IoObject *typeSymbol;
    IoObject *updateSlotSymbol;
    IoObject *setSlotBlock;
    IoObject *localsUpdateSlotCFunc;
    IoObject *localsProto;
    IoObject *asStringMessage;
    IoObject *collectedLinkMessage;
    IoObject *compareMessage;
    IoObject *initMessage;
    IoObject *mainMessage;
    IoObject *nilMessage;
    IoObject *opShuffleMessage;
    IoObject *printMessage;
    IoObject *referenceIdForObjectMessage;
    IoObject *objectForReferenceIdMessage;
    IoObject *runMessage;
    IoObject *willFreeMessage;
    IoObject *yieldMessage;
    IoObject *didFinishMessage;
    List *cachedNumbers;
    IoObject *ioNil;
    IoObject *ioTrue;
    IoObject *ioFalse;
    IoObject *ioNormal;
    IoObject *ioBreak;
    IoObject *ioContinue;
    IoObject *ioReturn;
    IoObject *ioEol;
    Collector *collector;
    IoObject *lobby;
    IoObject *core;
    List *recycledObjects;
    std::uint32_t maxRecycledObjects;
    MainArgs *mainArgs;
    std::int32_t stopStatus;
    void *returnValue;
    void *callbackContext;
    void (*bindingsInitCallback)(IoState *, void *);
    IoPrintFunc *printCallback;
    void (*exceptionCallback)(IoState *, IoObject *);
    IoExitFunc *exitCallback;
    void (*activeCoroCallback)(IoState *, std::int32_t);
    std::int32_t debugOn;
    IoObject *debugger;
    IoObject *vmWillSendMessage;
    std::int32_t messageCountLimit;
    std::int32_t messageCount;
    double timeLimit;
    double endTime;
    std::int32_t shouldExit;
    std::int32_t exitResult;
    std::int32_t receivedSignal;
    std::int32_t showAllMessages;
};

inline void IoObjectData::flagBit(unsigned bit, std::uint32_t v, const char *name) {
    if (v > 1)
        throw AssertionFailure(std::string("flag ") + name + " set to " + std::to_string(v) + ", expected 0 or 1");
    auto &byte = hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree;
    byte = static_cast<std::uint8_t>((byte & ~(1u << bit)) | (v << bit));
}

} // namespace iotype

using iotype::CENCODING;
using iotype::CollectorMarker;
using iotype::CTYPE;
using iotype::IoMessage;
using iotype::IoMethodFunc;
using iotype::IoNumber;
using iotype::IoObject;
using iotype::IoObjectData;
using iotype::IoList;
using iotype::IoMap;
using iotype::IoSeq;
using iotype::IoState;
using iotype::IoSymbol;
using iotype::IoTag;
using iotype::MainArgs;
using iotype::UArray;

// The functions of the VM's C interface that the binding and host call: the
// 32 the host needs first.
extern "C" {
IoState *IoState_new(void);
void IoState_init(IoState *self);
void IoState_free(IoState *self);
void IoState_printCallback_(IoState *self, iotype::IoPrintFunc *callback);
void IoState_exitCallback_(IoState *self, iotype::IoExitFunc *callback);
IoObject *IoState_lobby(IoState *self);
IoObject *IoState_doFile_(IoState *self, const char *path);
IoObject *IoState_doCString_(IoState *self, const char *source);
IoSymbol *IoState_symbolWithCString_(IoState *self, const char *s);
IoSymbol *IoState_symbolWithCString_length_(IoState *self, const char *s, std::size_t length);
void IoState_error_(IoState *self, IoMessage *m, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void IoState_registerProtoWithFunc_(IoState *self, IoObject *proto, iotype::IoProtoFunc *func);
IoObject *IoState_protoWithInitFunction_(IoState *self, iotype::IoProtoFunc *func);

IoObject *IoObject_new(void *state);
IoObject *IOCLONE(IoObject *self);
IoObject *IoObject_rawClonePrimitive(IoObject *self);
int IoObject_hasCloneFunc_(IoObject *self, iotype::IoTagCloneFunc *cloneFunc);
const char *IoObject_name(IoObject *self);
void IoObject_setSlot_to_(IoObject *self, IoSymbol *name, IoObject *value);
IoObject *IoObject_addMethod_(IoObject *self, IoSymbol *name, IoMethodFunc *fp);

IoTag *IoTag_newWithName_(const char *name);

int IoMessage_argCount(IoMessage *self);
IoObject *IoMessage_locals_valueArgAt_(IoMessage *self, IoObject *locals, int n);

IoNumber *IoNumber_newWithDouble_(void *state, double n);
double IoNumber_asDouble(IoNumber *self);
int IoNumber_asInt(IoNumber *self);

IoSeq *IoSeq_newWithData_length_(void *state, const unsigned char *bytes, std::size_t length);
char *IoSeq_asCString(IoSeq *self);
// The length of the text IoSeq_asCString answers, NULs included. Our VM's
// own addition: null where the VM lacks it.
std::size_t IoSeq_asCStringLength(IoSeq *self) __attribute__((weak));
double IoSeq_asDouble(IoSeq *self);

const char *UArray_asCString(const UArray *self);
void UArray_setItemType_(UArray *self, CTYPE type);
void UArray_setEncoding_(UArray *self, CENCODING encoding);

// Further functions of the C interface: slots, messages, Lists, Maps, roots
// the host holds, and the callback context.
IoObject *IoObject_getSlot_(IoObject *self, IoSymbol *name);
IoObject *IoObject_rawGetSlot_(IoObject *self, IoSymbol *name);
void IoObject_removeSlot_(IoObject *self, IoSymbol *name);
IoObject *IoState_on_doCString_withLabel_(IoState *self, IoObject *target, const char *code, const char *label);
IoMessage *IoMessage_newWithName_(void *state, IoSymbol *name);
void IoMessage_addCachedArg_(IoMessage *self, IoObject *value);
IoObject *IoMessage_locals_performOn_(IoMessage *self, IoObject *locals, IoObject *target);
IoList *IoList_new(void *state);
void IoList_rawAppend_(IoList *self, IoObject *value);
IoObject *IoList_rawAt_(IoList *self, int i);
std::size_t IoList_rawSize(IoList *self);
IoMap *IoMap_new(void *state);
void IoMap_rawAtPut(IoMap *self, IoSymbol *key, IoObject *value);
IoObject *IoMap_rawAt(IoMap *self, IoSymbol *key);
IoList *IoMap_rawKeys(IoMap *self);
IoObject *IoState_retain_(IoState *self, IoObject *o);
void IoState_stopRetaining_(IoState *self, IoObject *o);
std::uintptr_t IoState_pushRetainPool(void *state);
void IoState_popRetainPool(void *state);
void IoState_callbackContext_(IoState *self, void *context);
void *IoState_callbackContext(IoState *self);
}

#endif
