/* Public C interface and records of the Io VM. */
#ifndef IOVM_H
#define IOVM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* C-linkage interface through which native code creates, inspects and drives Io objects. An object
   is a small collector header that points to a separate data record, and the record's tag supplies
   the behaviour of its kind. An IoState gathers what one running VM shares: its symbols, prepared
   messages, singletons, callbacks and limits. Native methods receive the message unevaluated and
   ask for its arguments as they need them. The containers named here stay incomplete types, so
   users of the header can hold pointers to them but not reach their fields. */
typedef struct RandomGen RandomGen;
typedef struct PointerHash PointerHash;
typedef struct CHash CHash;
typedef struct Stack Stack;
typedef struct List List;
typedef struct Collector Collector;
typedef struct PHash PHash;
typedef struct BStream BStream;
typedef struct UArray UArray;

/* Values run in order from 0, so CTYPE_int8_t is 4, CTYPE_float32_t is 8 and CTYPE_uintptr_t is
   10; inserting an entry renumbers those after it for libraries already built. */
typedef enum {
    CTYPE_uint8_t = 0, CTYPE_uint16_t, CTYPE_uint32_t, CTYPE_uint64_t,
    CTYPE_int8_t, CTYPE_int16_t, CTYPE_int32_t, CTYPE_int64_t,
    CTYPE_float32_t, CTYPE_float64_t, CTYPE_uintptr_t
} CTYPE;

typedef enum {
    CENCODING_ASCII = 0, CENCODING_UTF8, CENCODING_UCS2, CENCODING_UCS4, CENCODING_NUMBER
} CENCODING;

typedef struct IoObjectData IoObjectData;
typedef struct IoTag IoTag;
typedef struct IoState IoState;

typedef struct CollectorMarker CollectorMarker;
/* The address of this header is the object's identity. Slots, tag and payload sit one step
   further, behind `object`. */
struct CollectorMarker {
    CollectorMarker *prev;
    CollectorMarker *next;
    uint32_t color;
    uint32_t hash1;
    uint32_t hash2;
    IoObjectData *object;
};

/* All these names are the same C type, so the compiler accepts a number where a sequence is
   wanted; the kind has to be checked at run time. */
typedef CollectorMarker IoObject;
typedef IoObject IoSymbol;
typedef IoObject IoMessage;
typedef IoObject IoNumber;
typedef IoObject IoSeq;

/* A function type, not a pointer type, hence the `IoMethodFunc *` in IoObject_addMethod_.
   Arguments are not passed in: the method evaluates them from `m` in the context of `locals`. */
typedef IoObject *(IoMethodFunc)(IoObject *self, IoObject *locals, IoObject *m);

struct IoObjectData {
    uint32_t markerCount;
    /* The members share storage, so writing one overwrites the others, and nothing here records
       which is in use. The inner union makes ptr and ptr2 the same word too. */
    union {
        union { void *ptr; void *ptr2; } pointers;
        double d;
        uint32_t ui32;
    } data;
    IoTag *tag;
    PHash *slots;
    List *listeners;
    IoObject **protos;
    /* Eight flags in one byte, tested and changed through the masks below so that neighbours keep
       their values: 0x48 means ownsSlots and isReferenced. */
    uint8_t hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree;
};

/* Bits of the flag byte above. */
enum {
    IOOBJECT_HASDONELOOKUP = 0x01,
    IOOBJECT_ISACTIVATABLE = 0x02,
    IOOBJECT_ISDIRTY = 0x04,
    IOOBJECT_OWNSSLOTS = 0x08,
    IOOBJECT_ISSYMBOL = 0x10,
    IOOBJECT_ISLOCALS = 0x20,
    IOOBJECT_ISREFERENCED = 0x40,
    /* This takes the last bit of the uint8_t; another flag would need a wider field. */
    IOOBJECT_SENTWILLFREE = 0x80
};

/* Hooks take `void *` and cast it back themselves, so a mismatched object type goes unnoticed by
   the compiler. */
struct IoTag {
    void *state;
    char *name;
    /* Receives the proto and returns the new object. DynLib's hook, for example, reuses the
       proto's tag but allocates fresh data, so clones don't share a library handle. */
    void *(*cloneFunc)(void *);
    void (*freeFunc)(void *);
    void (*tagCleanupFunc)(void *);
    void (*markFunc)(void *);
    void (*notificationFunc)(void *, void *);
    void *(*performFunc)(void *, void *, void *);
    void *(*activateFunc)(void *, void *, void *, void *, void *);
    int (*compareFunc)(void *, void *);
    void (*writeToStreamFunc)(void *, BStream *);
    void *(*allocFromStreamFunc)(void *, BStream *);
    void (*readFromStreamFunc)(void *, BStream *);
    int32_t referenceCount;
};

typedef struct MainArgs {
    int32_t argc;
    const char **argv;
} MainArgs;

/* The layout is public: separately built libraries, such as a plugin handed an IoState * by
   DynLib, read fields by offset. Inserting or reordering fields means rebuilding them. */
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
    /* Io's nil is a real object, distinct from a C NULL, and native code recognises it by
       comparing pointers with this field. */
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
    uint32_t maxRecycledObjects;
    MainArgs *mainArgs;
    int32_t stopStatus;
    void *returnValue;
    void *callbackContext;
    void (*bindingsInitCallback)(IoState *, void *);
    void (*printCallback)(void *, const UArray *);
    /* Gets the state rather than the context pointer; the context can still be fetched with
       IoState_callbackContext. */
    void (*exceptionCallback)(IoState *, IoObject *);
    void (*exitCallback)(void *, int);
    void (*activeCoroCallback)(IoState *, int32_t);
    int32_t debugOn;
    IoObject *debugger;
    IoObject *vmWillSendMessage;
    int32_t messageCountLimit;
    int32_t messageCount;
    double timeLimit;
    double endTime;
    int32_t shouldExit;
    int32_t exitResult;
    int32_t receivedSignal;
    int32_t showAllMessages;
};

IoState *IoState_new(void);
void IoState_init(IoState *self);
void IoState_free(IoState *self);
void IoState_printCallback_(IoState *self, void (*callback)(void *context, const UArray *));
void IoState_exitCallback_(IoState *self, void (*callback)(void *context, int code));
IoObject *IoState_lobby(IoState *self);
IoObject *IoState_doFile_(IoState *self, const char *path);
IoObject *IoState_doCString_(IoState *self, const char *source);
IoSymbol *IoState_symbolWithCString_(IoState *self, const char *s);
IoSymbol *IoState_symbolWithCString_length_(IoState *self, const char *s, size_t length);
/* `format` follows printf rules, which GCC and Clang check against the arguments. Text from
   elsewhere belongs behind "%s", since a percent sign in it would be read as a conversion. */
void IoState_error_(IoState *self, IoMessage *m, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
/* No name is given: `func` itself is the key, and IoState_protoWithInitFunction_ finds the proto
   by the same function pointer. */
void IoState_registerProtoWithFunc_(IoState *self, IoObject *proto, IoObject *(*func)(void *state));
IoObject *IoState_protoWithInitFunction_(IoState *self, IoObject *(*func)(void *state));

IoObject *IoObject_new(void *state);
IoObject *IOCLONE(IoObject *self);
IoObject *IoObject_rawClonePrimitive(IoObject *self);
/* Serves as a type test, since clones that keep their proto's tag also share its cloneFunc. */
int IoObject_hasCloneFunc_(IoObject *self, void *(*cloneFunc)(void *));
const char *IoObject_name(IoObject *self);
void IoObject_setSlot_to_(IoObject *self, IoSymbol *name, IoObject *value);
IoObject *IoObject_addMethod_(IoObject *self, IoSymbol *name, IoMethodFunc *fp);

IoTag *IoTag_newWithName_(const char *name);

int IoMessage_argCount(IoMessage *self);
IoObject *IoMessage_locals_valueArgAt_(IoMessage *self, IoObject *locals, int n);

/* Integers are held as doubles, exact only up to 2^53 in magnitude. */
IoNumber *IoNumber_newWithDouble_(void *state, double n);
double IoNumber_asDouble(IoNumber *self);
int IoNumber_asInt(IoNumber *self);

IoSeq *IoSeq_newWithData_length_(void *state, const unsigned char *bytes, size_t length);
/* The text may contain NUL bytes. For a, NUL, b, strlen stops at 1 while IoSeq_asCStringLength
   gives 3. */
char *IoSeq_asCString(IoSeq *self);
/* The length of the text IoSeq_asCString answers, NUL bytes included. */
size_t IoSeq_asCStringLength(IoSeq *self);
double IoSeq_asDouble(IoSeq *self);

const char *UArray_asCString(const UArray *self);
void UArray_setItemType_(UArray *self, CTYPE type);
void UArray_setEncoding_(UArray *self, CENCODING encoding);

typedef IoObject IoList;
typedef IoObject IoMap;

IoObject *IoObject_getSlot_(IoObject *self, IoSymbol *name);
IoObject *IoObject_rawGetSlot_(IoObject *self, IoSymbol *name);
void IoObject_removeSlot_(IoObject *self, IoSymbol *name);
IoObject *IoState_on_doCString_withLabel_(IoState *self, IoObject *target, const char *code, const char *label);
/* To send a message built natively, create it here, add evaluated arguments with
   IoMessage_addCachedArg_, then run it with IoMessage_locals_performOn_. */
IoMessage *IoMessage_newWithName_(void *state, IoSymbol *name);
void IoMessage_addCachedArg_(IoMessage *self, IoObject *value);
IoObject *IoMessage_locals_performOn_(IoMessage *self, IoObject *locals, IoObject *target);
IoList *IoList_new(void *state);
void IoList_rawAppend_(IoList *self, IoObject *value);
/* The index is an int while IoList_rawSize answers a size_t, so loops need a deliberate
   conversion. */
IoObject *IoList_rawAt_(IoList *self, int i);
size_t IoList_rawSize(IoList *self);
IoMap *IoMap_new(void *state);
void IoMap_rawAtPut(IoMap *self, IoSymbol *key, IoObject *value);
IoObject *IoMap_rawAt(IoMap *self, IoSymbol *key);
IoList *IoMap_rawKeys(IoMap *self);
IoObject *IoState_retain_(IoState *self, IoObject *o);
void IoState_stopRetaining_(IoState *self, IoObject *o);
/* Pair each push with one IoState_popRetainPool on every exit path; pop takes no mark, so pools
   must close in reverse order of opening. */
uintptr_t IoState_pushRetainPool(void *state);
void IoState_popRetainPool(void *state);
void IoState_callbackContext_(IoState *self, void *context);
void *IoState_callbackContext(IoState *self);

/* Extensions of this VM, beyond the Io VM's C interface. */

/* The exception that the last IoState_doFile_ or IoState_doCString_ left
   uncaught, or NULL. */
IoObject *IoState_lastException(IoState *self);
/* Nonzero: an Io exception is a C++ exception that native callers may see
   unwind. Zero under IO_ORIGINAL_RAISE=1, where a raise that no Io try or
   IoState_do... call handles aborts the process instead. */
int IoState_raisesWithCppExceptions(IoState *self);
/* The end of the program's script: when the main coroutine was given a parent
   coroutine (setParentCoroutine), that one runs now, until control comes back
   to the main coroutine or the program ends. */
void IoState_endMainCoroutine(IoState *self);

#ifdef __cplusplus
}
#endif

#endif
