// The fake VM: the 32 C functions over plain containers. Only the binding
// unit tests link it.
#include "fake_vm.hpp"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

// Implements the Io C functions the binding calls, with one State per VM kept in a global table
// under the address of its IoState record. The functions find that State from the state pointer or
// through an object's tag, then read or change plain containers. Objects live until IoState_free;
// nothing is collected earlier. Scripts are not run: tests build messages, hand them to native
// functions directly or through Vm::send, and read back what was recorded, such as errors and
// asked arguments. A tag must have its state set before an object carrying it is looked up.
struct iotype::UArray {
    std::string bytes;
    int itemType = 0;
    int encoding = 0;
};

namespace {

// The binding holds the address of marker, which points to body, and the data pointer may point at
// this object's own array. So an Object must stay at one address for its whole life, which the
// unique_ptr in State provides.
struct Object {
    CollectorMarker marker{};
    IoObjectData body{};
    std::vector<IoObject *> protos;
    std::vector<std::pair<std::string, IoObject *>> slots;
    IoMethodFunc *function = nullptr;
    fakevm::Message message;
    UArray array;
};

// record is the IoState handed out, and its address is the key in states. raiseThrows selects
// whether a raise throws or returns, and symbolLength keeps the length last passed in, so a test
// can see what the binding measured.
struct State {
    IoState record{};
    std::unordered_map<IoObject *, std::unique_ptr<Object>> objects;
    std::vector<IoTag *> ownTags;
    std::map<std::string, IoObject *> symbols;
    std::map<void *, IoObject *> protos;
    std::vector<std::string> errors;
    bool raiseThrows = false;
    std::function<void()> onRaise;
    std::function<void()> onEvaluate;
    std::size_t symbolLength = 0;
    IoTag *objectTag, *numberTag, *sequenceTag, *messageTag, *nilTag, *cfunctionTag, *listTag, *mapTag;
};

// Guards the two tables below, not the contents of a State: VMs can be made, found and freed on
// different threads, but one VM's objects have no lock.
std::mutex registryMutex;
std::map<IoState *, State *> states;
std::vector<IoTag *> madeTags; // by IoTag_newWithName_, freed with the state they serve

// The reference stays valid after the lock is released because the table holds pointers to heap
// States. An address not in the table, such as that of a freed VM, makes at() throw.
State &stateOf(void *s) {
    std::lock_guard<std::mutex> lock(registryMutex);
    return *states.at(static_cast<IoState *>(s));
}

State &stateOfObject(IoObject *o) { return stateOf(o->object->tag->state); }

Object &objectOf(IoObject *o) { return *stateOfObject(o).objects.at(o); }

// calloc leaves the tag's function pointers null, which cloning and freeing read as no hook. Both
// the name and the tag come from the C allocator, so freeTag has to use std::free and not delete.
IoTag *newTag(State &st, const char *name) {
    auto *t = static_cast<IoTag *>(std::calloc(1, sizeof(IoTag)));
    t->name = strdup(name);
    t->state = &st.record;
    st.ownTags.push_back(t);
    return t;
}

void freeTag(IoTag *t) {
    std::free(t->name);
    std::free(t);
}

IoObject *newObject(State &st, IoTag *tag) {
    auto o = std::make_unique<Object>();
    o->marker.object = &o->body;
    o->body.tag = tag;
    IoObject *p = &o->marker;
    st.objects.emplace(p, std::move(o));
    return p;
}

} // namespace

extern "C" {

IoState *IoState_new(void) {
    auto *st = new State;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        states[&st->record] = st;
    }
    st->objectTag = newTag(*st, "Object");
    st->numberTag = newTag(*st, "Number");
    st->sequenceTag = newTag(*st, "Sequence");
    st->messageTag = newTag(*st, "Message");
    st->nilTag = newTag(*st, "nil");
    st->cfunctionTag = newTag(*st, "CFunction");
    st->listTag = newTag(*st, "List");
    st->mapTag = newTag(*st, "Map");
    st->record.lobby = newObject(*st, st->objectTag);
    st->record.ioNil = newObject(*st, st->nilTag);
    st->record.ioTrue = newObject(*st, st->objectTag);
    st->record.ioFalse = newObject(*st, st->objectTag);
    return &st->record;
}

void IoState_init(IoState *) {}

void IoState_free(IoState *self) {
    // stateOf takes registryMutex, which is not recursive, so the lock below must wait until this
    // lookup and the freeFunc callbacks, which may call back in, are done.
    State *st = &stateOf(self);
    // The order follows who points to whom: callbacks need objects and tags alive, objects go
    // next, and tags last. A callback must not create objects, as that would change the map being
    // walked.
    for (auto &[p, o] : st->objects)
        if (o->body.tag && o->body.tag->freeFunc)
            o->body.tag->freeFunc(p);
    st->objects.clear();
    for (IoTag *t : st->ownTags)
        freeTag(t);
    std::lock_guard<std::mutex> lock(registryMutex);
    std::erase_if(madeTags, [&](IoTag *t) {
        if (t->state != self)
            return false;
        freeTag(t);
        return true;
    });
    states.erase(self);
    delete st;
}

void IoState_printCallback_(IoState *self, iotype::IoPrintFunc *callback) { self->printCallback = callback; }
void IoState_exitCallback_(IoState *self, iotype::IoExitFunc *callback) { self->exitCallback = callback; }
IoObject *IoState_lobby(IoState *self) { return self->lobby; }
IoObject *IoState_doFile_(IoState *self, const char *) { return self->ioNil; }
IoObject *IoState_doCString_(IoState *self, const char *) { return self->ioNil; }

IoSymbol *IoState_symbolWithCString_length_(IoState *self, const char *s, std::size_t length) {
    State &st = stateOf(self);
    // Stored before the lookup, so a repeated symbol updates it too. Equal text then gives the
    // same object, which lets symbols be compared by address.
    st.symbolLength = length;
    std::string text(s, length);
    auto it = st.symbols.find(text);
    if (it != st.symbols.end())
        return it->second;
    IoObject *sym = newObject(st, st.sequenceTag);
    Object &o = *st.objects.at(sym);
    o.array.bytes = text;
    o.body.data.pointers.ptr = &o.array;
    st.symbols.emplace(text, sym);
    return sym;
}

IoSymbol *IoState_symbolWithCString_(IoState *self, const char *s) {
    return IoState_symbolWithCString_length_(self, s, std::strlen(s));
}

// The text is cut at 1023 characters to fit the buffer. It is recorded before onRaise runs and
// before the throw, so a hook or a catch block already finds it in errors. With raiseThrows off
// the call returns and the caller carries on.
void IoState_error_(IoState *self, IoMessage *, const char *format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    State &st = stateOf(self);
    st.errors.emplace_back(text);
    if (st.onRaise)
        st.onRaise();
    if (st.raiseThrows)
        throw fakevm::Raise{text};
}

void IoState_registerProtoWithFunc_(IoState *self, IoObject *proto, iotype::IoProtoFunc *func) {
    stateOf(self).protos[reinterpret_cast<void *>(func)] = proto;
}

IoObject *IoState_protoWithInitFunction_(IoState *self, iotype::IoProtoFunc *func) {
    auto &protos = stateOf(self).protos;
    auto it = protos.find(reinterpret_cast<void *>(func));
    return it == protos.end() ? nullptr : it->second;
}

IoObject *IoObject_new(void *state) {
    State &st = stateOf(state);
    return newObject(st, st.objectTag);
}

IoObject *IoObject_rawClonePrimitive(IoObject *self) {
    State &st = stateOfObject(self);
    // A bare clone: tag and data pointer as the original's, for the caller to set.
    IoObject *child = newObject(st, self->object->tag);
    // The union is copied as it stands: a clone of a Number has its value, but a clone of an
    // object with a data pointer shares that pointer until the caller replaces it.
    child->object->data = self->object->data;
    st.objects.at(child)->protos.push_back(self);
    return child;
}

IoObject *IOCLONE(IoObject *self) {
    IoTag *t = self->object->tag;
    if (t->cloneFunc)
        return static_cast<IoObject *>(t->cloneFunc(self));
    return IoObject_rawClonePrimitive(self);
}

int IoObject_hasCloneFunc_(IoObject *self, iotype::IoTagCloneFunc *cloneFunc) {
    return self->object->tag->cloneFunc == cloneFunc;
}

const char *IoObject_name(IoObject *self) { return self->object->tag->name; }

void IoObject_setSlot_to_(IoObject *self, IoSymbol *name, IoObject *value) {
    Object &o = objectOf(self);
    const std::string key = objectOf(name).array.bytes;
    // An existing name gets its value replaced in place, so slotNames lists names in the order
    // they were first set.
    for (auto &slot : o.slots)
        if (slot.first == key) {
            slot.second = value;
            return;
        }
    o.slots.emplace_back(key, value);
}

IoObject *IoObject_addMethod_(IoObject *self, IoSymbol *name, IoMethodFunc *fp) {
    State &st = stateOfObject(self);
    IoObject *f = newObject(st, st.cfunctionTag);
    st.objects.at(f)->function = fp;
    IoObject_setSlot_to_(self, name, f);
    return f;
}

// Takes no state, so the tag's state is null until the caller sets it; IoState_free later finds
// the tag by that field.
IoTag *IoTag_newWithName_(const char *name) {
    auto *t = static_cast<IoTag *>(std::calloc(1, sizeof(IoTag)));
    t->name = strdup(name);
    std::lock_guard<std::mutex> lock(registryMutex);
    madeTags.push_back(t);
    return t;
}

int IoMessage_argCount(IoMessage *self) { return objectOf(self).message.argCount; }

IoObject *IoMessage_locals_valueArgAt_(IoMessage *self, IoObject *, int n) {
    Object &o = objectOf(self);
    // Each request is logged before onEvaluate runs, even for an index past the end. With one
    // argument, n = 0 gives it and n = 1 gives nil, not an error.
    o.message.asked.push_back(n);
    if (State &st = stateOfObject(self); st.onEvaluate)
        st.onEvaluate();
    if (n >= 0 && static_cast<std::size_t>(n) < o.message.args.size())
        return o.message.args[static_cast<std::size_t>(n)];
    return stateOfObject(self).record.ioNil;
}

IoNumber *IoNumber_newWithDouble_(void *state, double n) {
    State &st = stateOf(state);
    IoObject *o = newObject(st, st.numberTag);
    o->object->data.d = n;
    return o;
}

double IoNumber_asDouble(IoNumber *self) { return self->object->data.d; }

int IoNumber_asInt(IoNumber *self) {
    const double d = self->object->data.d;
    // Written as a negated range test so that NaN, for which the comparisons are false, also gives
    // the minimum. It must come before the cast, which is undefined out of range: 3e9 gives
    // -2147483648, while 2147483647.9 passes and gives 2147483647.
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

IoSeq *IoSeq_newWithData_length_(void *state, const unsigned char *bytes, std::size_t length) {
    State &st = stateOf(state);
    IoObject *seq = newObject(st, st.sequenceTag);
    Object &o = *st.objects.at(seq);
    o.array.bytes.assign(reinterpret_cast<const char *>(bytes), length);
    o.array.itemType = -1;
    o.array.encoding = -1;
    o.body.data.pointers.ptr = &o.array;
    return seq;
}

char *IoSeq_asCString(IoSeq *self) { return objectOf(self).array.bytes.data(); }

double IoSeq_asDouble(IoSeq *self) {
    const char *s = objectOf(self).array.bytes.c_str();
    char *end = nullptr;
    const double d = std::strtod(s, &end);
    // strtod leaves end at s when it read nothing, so abc and empty text give NaN while 12abc
    // gives 12.
    return end == s ? std::nan("") : d;
}

const char *UArray_asCString(const UArray *self) { return self->bytes.c_str(); }

IoList *IoList_new(void *state) {
    State &st = stateOf(state);
    return newObject(st, st.listTag);
}

IoMap *IoMap_new(void *state) {
    State &st = stateOf(state);
    return newObject(st, st.mapTag);
}

IoObject *IoObject_rawGetSlot_(IoObject *self, IoSymbol *name) {
    const std::string key = objectOf(name).array.bytes;
    for (auto &slot : objectOf(self).slots)
        if (slot.first == key)
            return slot.second;
    return nullptr;
}

// Looks at the object's own slots, then at those of its direct protos, one level up only, and
// answers nil when nothing is found, where the raw form gives nullptr. Vm::lookup follows the
// whole chain.
IoObject *IoObject_getSlot_(IoObject *self, IoSymbol *name) {
    if (IoObject *v = IoObject_rawGetSlot_(self, name))
        return v;
    for (IoObject *p : objectOf(self).protos)
        if (IoObject *v = IoObject_rawGetSlot_(p, name))
            return v;
    return stateOfObject(self).record.ioNil;
}

// A message by name; performing it knows `print` and `sizeInBytes` of a
// Sequence.
IoMessage *IoMessage_newWithName_(void *state, IoSymbol *name) {
    State &st = stateOf(state);
    IoObject *m = newObject(st, st.messageTag);
    st.objects.at(m)->array.bytes = objectOf(name).array.bytes;
    return m;
}

void IoMessage_addCachedArg_(IoMessage *, IoObject *) {}

IoObject *IoMessage_locals_performOn_(IoMessage *self, IoObject *, IoObject *target) {
    const std::string &name = objectOf(self).array.bytes;
    State &st = stateOfObject(target);
    const UArray &text = objectOf(target).array;
    if (name == "print") {
        // The callback gets the whole array, length included. Without one the bytes go to stdout
        // by length, so a NUL inside is written too.
        if (st.record.printCallback)
            st.record.printCallback(st.record.callbackContext, &text);
        else
            std::fwrite(text.bytes.data(), 1, text.bytes.size(), stdout);
        return target;
    }
    if (name == "sizeInBytes")
        return IoNumber_newWithDouble_(&st.record, static_cast<double>(text.bytes.size()));
    return st.record.ioNil;
}
void UArray_setItemType_(UArray *self, CTYPE type) { self->itemType = type; }
void UArray_setEncoding_(UArray *self, CENCODING encoding) { self->encoding = encoding; }

} // extern "C"

namespace fakevm {

Vm::Vm() : state_(IoState_new()) { IoState_init(state_); }
Vm::~Vm() { IoState_free(state_); }

IoObject *Vm::lobby() const { return state_->lobby; }
IoObject *Vm::nil() const { return state_->ioNil; }
IoObject *Vm::number(double d) const { return IoNumber_newWithDouble_(state_, d); }

IoObject *Vm::sequence(std::string_view bytes) const {
    return IoSeq_newWithData_length_(state_, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

IoObject *Vm::object(const char *typeName) const {
    State &st = stateOf(state_);
    return newObject(st, newTag(st, typeName));
}

IoObject *Vm::message(std::vector<IoObject *> args) const {
    const int n = static_cast<int>(args.size());
    return message(std::move(args), n);
}

// A separate argCount lets a test claim more or fewer arguments than are there: IoMessage_argCount
// reports argCount, while evaluation goes by args.
IoObject *Vm::message(std::vector<IoObject *> args, int argCount) const {
    State &st = stateOf(state_);
    IoObject *m = newObject(st, st.messageTag);
    Message &msg = st.objects.at(m)->message;
    msg.args = std::move(args);
    msg.argCount = argCount;
    return m;
}

Message &Vm::messageOf(IoObject *m) { return objectOf(m).message; }

IoObject *Vm::lookup(IoObject *target, std::string_view name) const {
    Object &o = objectOf(target);
    for (auto &slot : o.slots)
        if (slot.first == name)
            return slot.second;
    // Searches depth first in the order of protos, after the object's own slots. A cycle of protos
    // without the name would never end.
    for (IoObject *p : o.protos)
        if (IoObject *found = lookup(p, name))
            return found;
    return nullptr;
}

IoObject *Vm::send(IoObject *target, std::string_view name, IoObject *m) const {
    IoObject *found = lookup(target, name);
    if (!found)
        return nullptr;
    Object &f = objectOf(found);
    // The function runs with target as self even when the slot came from a proto, so an inherited
    // method gets the object the message was sent to. A slot that holds no function is answered as
    // it is.
    return f.function ? f.function(target, lobby(), m) : found;
}

std::vector<std::string> Vm::slotNames(IoObject *target) const {
    std::vector<std::string> names;
    for (auto &slot : objectOf(target).slots)
        names.push_back(slot.first);
    return names;
}

// A reference to the live list: it grows with later raises and must not outlive the Vm.
const std::vector<std::string> &Vm::errors() const { return stateOf(state_).errors; }
void Vm::raiseThrows(bool on) const { stateOf(state_).raiseThrows = on; }
void Vm::onRaise(std::function<void()> f) const { stateOf(state_).onRaise = std::move(f); }
void Vm::onEvaluate(std::function<void()> f) const { stateOf(state_).onEvaluate = std::move(f); }
std::string Vm::bytesOf(IoObject *seq) { return objectOf(seq).array.bytes; }
int Vm::itemTypeOf(IoObject *seq) { return objectOf(seq).array.itemType; }
int Vm::encodingOf(IoObject *seq) { return objectOf(seq).array.encoding; }
std::size_t Vm::symbolLength() const { return stateOf(state_).symbolLength; }

} // namespace fakevm
