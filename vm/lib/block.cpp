// Block (methods and blocks) and CFunction.
#include "vm.hpp"

namespace iovm {

namespace {

void blockFree(void *p) { delete BLOCK(static_cast<IoObject *>(p)); }

void blockMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    BlockData *b = BLOCK(o);
    if (!b) return;
    Vm *vm = vmOf(o);
    markNullable(vm, b->body);
    markNullable(vm, b->scope);
    for (IoObject *n : b->argNames) markObject(vm, n);
}

void *blockClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    BlockData *src = BLOCK(proto);
    IoObject *b = allocObject(vm, vm->tags.block);
    setProtos(b, {proto});
    setDataPtr(b, new BlockData(src ? *src : BlockData{}));
    setFlag(b, IOOBJECT_ISACTIVATABLE, hasFlag(proto, IOOBJECT_ISACTIVATABLE));
    return b;
}

bool mentions(Vm *vm, IoObject *m) {
    checkStack(vm);
    for (; m; m = MSG(m)->next) {
        Msg *md = MSG(m);
        IoObject *n = md->name;
        if (n == vm->sym.call || n == vm->sym.doString || n == vm->sym.getSlot || n == vm->sym.thisContext ||
            n == vm->sym.message)
            return true;
        for (IoObject *a : md->args)
            if (mentions(vm, a)) return true;
    }
    return false;
}

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *b_call(IoObject *self, IoObject *locals, IoObject *m) {
    BlockData *b = BLOCK(self);
    IoObject *target = b->scope ? b->scope : locals;
    return activate(V(self), self, target, locals, m, target);
}

IoObject *b_argumentNames(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    std::vector<IoObject *> names(BLOCK(self)->argNames.begin(), BLOCK(self)->argNames.end());
    return newList(vm, names);
}

IoObject *b_code(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = V(self);
    BlockData *b = BLOCK(self);
    std::string s = b->scope ? "block(" : "method(";
    for (IoObject *n : b->argNames) s += std::string(sv(n)) + ", ";
    s += b->body ? messageCode(b->body) : "";
    s += ")";
    return newSeq(vm, s, true);
}

IoObject *b_message(IoObject *self, IoObject *, IoObject *) {
    BlockData *b = BLOCK(self);
    return b->body ? b->body : nil(V(self));
}

IoObject *b_setMessage(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *msg = argMessage(vm, m, locals, 0);
    BLOCK(self)->body = msg;
    BLOCK(self)->needsCall = mentions(vm, msg);
    return self;
}

IoObject *b_scope(IoObject *self, IoObject *, IoObject *) {
    BlockData *b = BLOCK(self);
    return b->scope ? b->scope : nil(V(self));
}

IoObject *b_setScope(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *s = argAt(vm, m, locals, 0);
    BLOCK(self)->scope = s == vm->ioNil ? nullptr : s;
    return self;
}

IoObject *b_performOn(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *target = argAt(vm, m, locals, 0);
    IoObject *ctx = argCount(m) > 1 ? argAt(vm, m, locals, 1) : locals;
    IoObject *msg = argCount(m) > 2 ? argMessage(vm, m, locals, 2) : m;
    BlockData *b = BLOCK(self);
    IoObject *saved = b->scope;
    b->scope = nullptr;
    try {
        IoObject *r = activate(vm, self, target, ctx, msg, target);
        b->scope = saved;
        return r;
    } catch (...) {
        b->scope = saved;
        throw;
    }
}

IoObject *b_asString(IoObject *self, IoObject *l, IoObject *m) { return b_code(self, l, m); }

IoObject *cf_asString(IoObject *self, IoObject *, IoObject *) {
    return newSeq(V(self), "CFunction", true);
}

}  // namespace

IoObject *newBlock(Vm *vm, IoObject *body, std::vector<IoObject *> argNames, IoObject *scope) {
    IoObject *b = allocObject(vm, vm->tags.block);
    setProtos(b, {vm->blockProto});
    BlockData *d = new BlockData{body, std::move(argNames), scope, false};
    d->needsCall = mentions(vm, body);
    setDataPtr(b, d);
    return b;
}

IoObject *newCFunction(Vm *vm, Fn f) {
    IoObject *cf = allocObject(vm, vm->tags.cfunction);
    setProtos(cf, {vm->cfunctionProto ? vm->cfunctionProto : vm->objectProto});
    setDataPtr(cf, reinterpret_cast<void *>(f));
    setFlag(cf, IOOBJECT_ISACTIVATABLE, true);
    return cf;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::block>;

void initBlock(Vm *vm) {
    vm->tags.block = newTag(vm, "Block", blockClone, blockFree, blockMark);
    IoObject *bp = allocObject(vm, vm->tags.block);
    setProtos(bp, {vm->objectProto});
    setDataPtr(bp, new BlockData{nullptr, {}, nullptr, false});
    vm->blockProto = bp;
    IoObject *cp = allocObject(vm, vm->tags.object);
    setProtos(cp, {vm->objectProto});
    vm->cfunctionProto = cp;
    slotSet(bp, vm->sym.type, symbol(vm, "Block"));
    slotSet(cp, vm->sym.type, symbol(vm, "CFunction"));
    addMethods(bp, {
        {"call", T<b_call>},
        {"argumentNames", T<b_argumentNames>},
        {"code", T<b_code>},
        {"message", T<b_message>},
        {"setMessage", T<b_setMessage>},
        {"scope", T<b_scope>},
        {"setScope", T<b_setScope>},
        {"performOn", T<b_performOn>},
        {"asString", T<b_asString>},
    });
    addMethod(cp, "asString", cf_asString);
    slotSet(vm->core, symbol(vm, "Block"), bp);
    slotSet(vm->core, symbol(vm, "CFunction"), cp);
}

}  // namespace iovm
