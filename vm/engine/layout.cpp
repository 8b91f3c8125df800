// The records' layout is fixed: embedders read them through their own
// declarations.
#include "iovm.h"

#include <cstddef>

#if UINTPTR_MAX == 0xffffffffffffffffu
// Compile-time checks hold each listed member at a fixed byte offset and each record at a fixed
// size, so an edit that moves one stops the build instead of making embedders read the wrong
// bytes. Nothing here runs, and targets without 64-bit pointers skip the whole block.
static_assert(offsetof(CollectorMarker, prev) == 0 && offsetof(CollectorMarker, next) == 8);
static_assert(offsetof(CollectorMarker, color) == 16 && offsetof(CollectorMarker, hash1) == 20);
static_assert(offsetof(CollectorMarker, hash2) == 24 && offsetof(CollectorMarker, object) == 32);
static_assert(sizeof(CollectorMarker) == 40);

static_assert(offsetof(IoObjectData, markerCount) == 0 && offsetof(IoObjectData, data) == 8);
// The offset of a member also fixes the total size of what precedes it: data starts at 8 and takes
// 8 bytes, so tag must start at 16.
static_assert(offsetof(IoObjectData, tag) == 16 && offsetof(IoObjectData, slots) == 24);
static_assert(offsetof(IoObjectData, listeners) == 32 && offsetof(IoObjectData, protos) == 40);
static_assert(offsetof(IoObjectData, hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree) == 48);
// The operand of sizeof is not evaluated, so the null pointer is never followed.
static_assert(sizeof(IoObjectData) == 56 && sizeof(((IoObjectData *)0)->data) == 8);

static_assert(offsetof(IoTag, state) == 0 && offsetof(IoTag, name) == 8 && offsetof(IoTag, cloneFunc) == 16);
static_assert(offsetof(IoTag, freeFunc) == 24 && offsetof(IoTag, markFunc) == 40);
static_assert(offsetof(IoTag, compareFunc) == 72 && offsetof(IoTag, readFromStreamFunc) == 96);
static_assert(offsetof(IoTag, referenceCount) == 104 && sizeof(IoTag) == 112);

static_assert(offsetof(IoState, objectProto) == 24 && offsetof(IoState, activateSymbol) == 56);
static_assert(offsetof(IoState, setSlotBlock) == 152 && offsetof(IoState, asStringMessage) == 176);
static_assert(offsetof(IoState, cachedNumbers) == 288 && offsetof(IoState, ioNil) == 296);
static_assert(offsetof(IoState, collector) == 360 && offsetof(IoState, lobby) == 368);
static_assert(offsetof(IoState, recycledObjects) == 384 && offsetof(IoState, maxRecycledObjects) == 392);
// mainArgs gets 8 bytes here, from 400 to 408, while MainArgs takes 16, so the state cannot hold
// that record by value.
static_assert(offsetof(IoState, mainArgs) == 400 && offsetof(IoState, stopStatus) == 408);
static_assert(offsetof(IoState, returnValue) == 416 && offsetof(IoState, callbackContext) == 424);
static_assert(offsetof(IoState, printCallback) == 440 && offsetof(IoState, exitCallback) == 456);
static_assert(offsetof(IoState, debugOn) == 472 && offsetof(IoState, debugger) == 480);
static_assert(offsetof(IoState, messageCountLimit) == 496 && offsetof(IoState, timeLimit) == 504);
static_assert(offsetof(IoState, endTime) == 512 && offsetof(IoState, shouldExit) == 520);
// The last checked member starts at 532, which leaves 4 bytes up to the full size of 536.
static_assert(offsetof(IoState, showAllMessages) == 532 && sizeof(IoState) == 536);
static_assert(sizeof(MainArgs) == 16);
#endif
