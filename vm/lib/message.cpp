// Message: the parsed form of code, and its methods.
#include "vm.hpp"

namespace iovm {

namespace {

void messageFree(void *p) { delete MSG(static_cast<IoObject *>(p)); }

void messageMark(void *p) {
    IoObject *o = static_cast<IoObject *>(p);
    Msg *m = MSG(o);
    if (!m) return;
    Vm *vm = vmOf(o);
    markNullable(vm, m->name);
    markNullable(vm, m->next);
    markNullable(vm, m->cached);
    markNullable(vm, m->label);
    for (IoObject *a : m->args) markObject(vm, a);
}

void *messageClone(void *p) {
    IoObject *proto = static_cast<IoObject *>(p);
    Vm *vm = vmOf(proto);
    IoObject *m = newMessage(vm, MSG(proto)->name, MSG(proto)->label, MSG(proto)->line);
    Msg *src = MSG(proto), *dst = MSG(m);
    dst->args = src->args;
    dst->next = src->next;
    dst->cached = src->cached;
    return m;
}

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *m_name(IoObject *self, IoObject *, IoObject *) { return MSG(self)->name; }

IoObject *m_setName(IoObject *self, IoObject *locals, IoObject *m) {
    MSG(self)->name = argSym(V(self), m, locals, 0);
    return self;
}

IoObject *m_arguments(IoObject *self, IoObject *, IoObject *) { return newList(V(self), MSG(self)->args); }

IoObject *m_setArguments(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *l = argList(vm, m, locals, 0);
    for (IoObject *a : *LIST(l))
        if (tagOf(a) != vm->tags.message) raise(vm, m, "setArguments takes a list of Messages");
    MSG(self)->args = *LIST(l);
    return self;
}

IoObject *m_argAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double i = argNum(vm, m, locals, 0);
    Msg *md = MSG(self);
    if (i < 0 || i >= double(md->args.size())) return nil(vm);
    return md->args[size_t(i)];
}

IoObject *m_argCount(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(MSG(self)->args.size())); }

IoObject *m_next(IoObject *self, IoObject *, IoObject *) {
    IoObject *n = MSG(self)->next;
    return n ? n : nil(V(self));
}

IoObject *m_setNext(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *n = argAt(vm, m, locals, 0);
    if (n != vm->ioNil && tagOf(n) != vm->tags.message) argTypeError(vm, m, 0, "Message", n);
    MSG(self)->next = n == vm->ioNil ? nullptr : n;
    return self;
}

IoObject *m_code(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), messageCode(self), true); }

IoObject *m_doInContext(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    IoObject *loc = argCount(m) > 1 ? argAt(vm, m, locals, 1) : ctx;
    return evalChain(vm, self, loc, ctx);
}

IoObject *m_fromString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *code = argSeq(vm, m, locals, 0);
    IoObject *parsed = parse(vm, sv(code), "fromString");
    return parsed ? parsed : newMessage(vm, vm->sym.nil, symbol(vm, "fromString"), 1);
}

IoObject *m_lineNumber(IoObject *self, IoObject *, IoObject *) { return num(V(self), MSG(self)->line); }

IoObject *m_label(IoObject *self, IoObject *, IoObject *) {
    IoObject *l = MSG(self)->label;
    return l ? l : symbol(V(self), "");
}

IoObject *m_setLabel(IoObject *self, IoObject *locals, IoObject *m) {
    MSG(self)->label = argSym(V(self), m, locals, 0);
    return self;
}

IoObject *m_cachedResult(IoObject *self, IoObject *, IoObject *) {
    IoObject *c = MSG(self)->cached;
    return c ? c : nil(V(self));
}

IoObject *m_setCachedResult(IoObject *self, IoObject *locals, IoObject *m) {
    MSG(self)->cached = argAt(V(self), m, locals, 0);
    return self;
}

IoObject *m_isEndOfLine(IoObject *self, IoObject *, IoObject *) {
    return boolean(V(self), MSG(self)->name == V(self)->sym.semicolon);
}

IoObject *m_last(IoObject *self, IoObject *, IoObject *) {
    IoObject *m = self;
    while (MSG(m)->next) m = MSG(m)->next;
    return m;
}

void code(IoObject *m, std::string &out) {
    checkStack(vmOf(m));
    bool first = true;
    for (; m; m = MSG(m)->next) {
        Msg *md = MSG(m);
        std::string_view name = sv(md->name);
        if (name == ";") {
            out += ";\n";
            first = true;
            continue;
        }
        if (!first) out += ' ';
        first = false;
        out += name;
        if (!md->args.empty()) {
            out += '(';
            for (size_t i = 0; i < md->args.size(); i++) {
                if (i) out += ", ";
                code(md->args[i], out);
            }
            out += ')';
        }
    }
}

}  // namespace

std::string messageCode(IoObject *m) {
    std::string out;
    code(m, out);
    return out;
}

IoObject *newMessage(Vm *vm, IoObject *name, IoObject *label, int line) {
    IoObject *m = allocObject(vm, vm->tags.message);
    setProtos(m, {vm->messageProto ? vm->messageProto : vm->objectProto});
    Msg *d = new Msg{m, name, {}, nullptr, nullptr, label, line};
    setDataPtr(m, d);
    return m;
}

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::message>;

void initMessage(Vm *vm) {
    vm->tags.message = newTag(vm, "Message", messageClone, messageFree, messageMark);
    IoObject *mp = allocObject(vm, vm->tags.message);
    setProtos(mp, {vm->objectProto});
    setDataPtr(mp, new Msg{mp, symbol(vm, ""), {}, nullptr, nullptr, nullptr, 0});
    vm->messageProto = mp;
    slotSet(mp, vm->sym.type, symbol(vm, "Message"));
    addMethods(mp, {
        {"name", T<m_name>}, {"setName", T<m_setName>}, {"arguments", T<m_arguments>}, {"setArguments", T<m_setArguments>},
        {"argAt", T<m_argAt>}, {"argCount", T<m_argCount>}, {"next", T<m_next>}, {"setNext", T<m_setNext>},
        {"code", T<m_code>}, {"asString", T<m_code>}, {"doInContext", T<m_doInContext>}, {"fromString", T<m_fromString>},
        {"lineNumber", T<m_lineNumber>}, {"label", T<m_label>}, {"setLabel", T<m_setLabel>},
        {"cachedResult", T<m_cachedResult>}, {"setCachedResult", T<m_setCachedResult>},
        {"isEndOfLine", T<m_isEndOfLine>}, {"last", T<m_last>},
    });
    slotSet(vm->core, symbol(vm, "Message"), mp);
}

}  // namespace iovm
