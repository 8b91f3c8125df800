// Members of the VM records, for the layout comparison. Included by two
// translation units: one sees the VM's definitions, the other the binding's.
#ifndef LAYOUT_MEMBERS_HPP
#define LAYOUT_MEMBERS_HPP

#include <cstddef>

// Keeps the list of records and members in one place and lets the includer choose what it expands
// to: R is invoked for a record, M for one of its members. Expanded with the two row macros it
// fills an array of LayoutRow, and because both arrays come from this one list, row i describes
// the same item in each. Record names are looked up where the list is expanded, so they must be in
// scope there, unqualified.
#define LAYOUT_RECORDS(R, M)                                                                        \
    R(CollectorMarker)                                                                              \
    M(CollectorMarker, prev) M(CollectorMarker, next) M(CollectorMarker, color)                    \
    M(CollectorMarker, hash1) M(CollectorMarker, hash2) M(CollectorMarker, object)                 \
    R(IoObjectData)                                                                                 \
    M(IoObjectData, markerCount) M(IoObjectData, data) M(IoObjectData, data.pointers.ptr)          \
    M(IoObjectData, data.pointers.ptr2) M(IoObjectData, data.d) M(IoObjectData, data.ui32)         \
    M(IoObjectData, tag) M(IoObjectData, slots) M(IoObjectData, listeners) M(IoObjectData, protos) \
    M(IoObjectData, hasDoneLookupisActivatableisDirtyownsSlotsisSymbolisLocalsisReferencedsentWillFree) \
    R(IoTag)                                                                                        \
    M(IoTag, state) M(IoTag, name) M(IoTag, cloneFunc) M(IoTag, freeFunc) M(IoTag, tagCleanupFunc) \
    M(IoTag, markFunc) M(IoTag, notificationFunc) M(IoTag, performFunc) M(IoTag, activateFunc)     \
    M(IoTag, compareFunc) M(IoTag, writeToStreamFunc) M(IoTag, allocFromStreamFunc)               \
    M(IoTag, readFromStreamFunc) M(IoTag, referenceCount)                                          \
    R(MainArgs)                                                                                     \
    M(MainArgs, argc) M(MainArgs, argv)                                                             \
    R(IoState)                                                                                      \
    M(IoState, randomGen) M(IoState, primitives) M(IoState, symbols) M(IoState, objectProto)       \
    M(IoState, mainCoroutine) M(IoState, currentCoroutine) M(IoState, currentIoStack)              \
    M(IoState, activateSymbol) M(IoState, callSymbol) M(IoState, forwardSymbol)                    \
    M(IoState, noShufflingSymbol) M(IoState, opShuffleSymbol) M(IoState, semicolonSymbol)          \
    M(IoState, selfSymbol) M(IoState, setSlotSymbol) M(IoState, setSlotWithTypeSymbol)             \
    M(IoState, stackSizeSymbol) M(IoState, typeSymbol) M(IoState, updateSlotSymbol)                \
    M(IoState, setSlotBlock) M(IoState, localsUpdateSlotCFunc) M(IoState, localsProto)             \
    M(IoState, asStringMessage) M(IoState, collectedLinkMessage) M(IoState, compareMessage)        \
    M(IoState, initMessage) M(IoState, mainMessage) M(IoState, nilMessage)                         \
    M(IoState, opShuffleMessage) M(IoState, printMessage) M(IoState, referenceIdForObjectMessage)  \
    M(IoState, objectForReferenceIdMessage) M(IoState, runMessage) M(IoState, willFreeMessage)     \
    M(IoState, yieldMessage) M(IoState, didFinishMessage) M(IoState, cachedNumbers)                \
    M(IoState, ioNil) M(IoState, ioTrue) M(IoState, ioFalse) M(IoState, ioNormal)                  \
    M(IoState, ioBreak) M(IoState, ioContinue) M(IoState, ioReturn) M(IoState, ioEol)              \
    M(IoState, collector) M(IoState, lobby) M(IoState, core) M(IoState, recycledObjects)           \
    M(IoState, maxRecycledObjects) M(IoState, mainArgs) M(IoState, stopStatus)                     \
    M(IoState, returnValue) M(IoState, callbackContext) M(IoState, bindingsInitCallback)           \
    M(IoState, printCallback) M(IoState, exceptionCallback) M(IoState, exitCallback)               \
    M(IoState, activeCoroCallback) M(IoState, debugOn) M(IoState, debugger)                        \
    M(IoState, vmWillSendMessage) M(IoState, messageCountLimit) M(IoState, messageCount)           \
    M(IoState, timeLimit) M(IoState, endTime) M(IoState, shouldExit) M(IoState, exitResult)        \
    M(IoState, receivedSignal) M(IoState, showAllMessages)

// One row per record (its size, member empty) and per member (its offset and size).
struct LayoutRow {
    const char *record;
    const char *member;
    // Bytes from the start of the record, also for a nested member: data.pointers.ptr is measured
    // from the start of IoObjectData, not from data.
    std::size_t offset;
    std::size_t size;
};

// An empty string, not a null pointer, marks the record's own row, so readers can compare it or
// test its first character without a null check. The trailing comma lets expansions follow each
// other with no separator in the list.
#define LAYOUT_RECORD_ROW(rec) {#rec, "", 0, sizeof(rec)},
// The null pointer is not dereferenced, since sizeof does not evaluate its operand. M(MainArgs,
// argc) gives the names "MainArgs" and "argc", then the offset and size of argc. A bit-field
// cannot be listed, as neither offsetof nor sizeof accepts one.
#define LAYOUT_MEMBER_ROW(rec, mem) {#rec, #mem, offsetof(rec, mem), sizeof(static_cast<rec *>(nullptr)->mem)},

// A const array at namespace scope has internal linkage by default. This earlier extern
// declaration gives the definition external linkage, so the defining files must include this
// header or the test will not link.
extern const LayoutRow vmLayout[];
// Exported beside the array because the array type is incomplete here, so sizeof cannot give its
// length.
extern const std::size_t vmLayoutSize;
extern const LayoutRow bindingLayout[];
extern const std::size_t bindingLayoutSize;

#endif
