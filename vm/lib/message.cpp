// Message: the parsed form of code, and its methods.
#include "native.hpp"

#include <cmath>
#include <unordered_map>

namespace iovm {

namespace {

Vm *V(IoObject *o) { return vmOf(o); }

IoObject *unnamedCached(Vm *vm, IoObject *value, IoObject *at) {
    IoObject *a = newMessage(vm, symbol(vm, "[unnamed]"), MSG(at)->label, MSG(at)->line);
    MSG(a)->cached = value;
    return a;
}

IoObject *m_name(IoObject *self, IoObject *, IoObject *) { return MSG(self)->name; }

IoObject *m_setName(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *name = argSym(V(self), m, locals, 0);
    writeBarrier(self);
    MSG(self)->name = name;
    MSG(self)->ic.reset();  // its lookup cache was for the old name
    messageChanged(self);
    return self;
}

IoObject *m_arguments(IoObject *self, IoObject *, IoObject *) { return newList(V(self), MSG(self)->args); }

IoObject *m_setArguments(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *l = argList(vm, m, locals, 0);
    for (IoObject *a : *LIST(l))
        if (tagOf(a) != vm->tags.message) raise(vm, m, "arguments_() takes a list containing only Message objects");
    writeBarrier(self);
    MSG(self)->args = *LIST(l);
    messageChanged(self);
    return self;
}

IoObject *m_appendArg(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *a = argMessage(V(self), m, locals, 0);
    writeBarrier(self);
    MSG(self)->args.push_back(a);
    messageChanged(self);
    return self;
}

IoObject *m_appendCachedArg(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *v = argAt(vm, m, locals, 0);
    IoObject *a = unnamedCached(vm, v, self);
    writeBarrier(self);
    MSG(self)->args.push_back(a);
    messageChanged(self);
    return self;
}

IoObject *m_argAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double i = argNum(vm, m, locals, 0);
    const std::vector<IoObject *> &args = MSG(self)->args;
    double n = double(args.size());
    if (i < 0) i += n;
    if (!(i >= 0 && i < n)) return nil(vm);
    return args[size_t(i)];
}

IoObject *m_argCount(IoObject *self, IoObject *, IoObject *) { return num(V(self), double(MSG(self)->args.size())); }

// Each argument evaluated with ctx as target and locals; the arguments may
// change while they run.
IoObject *evaluatedArgs(Vm *vm, IoObject *self, IoObject *ctx) {
    IoObject *out = newList(vm);
    RetainScope rs(vm);
    for (size_t i = 0; i < MSG(self)->args.size(); i++) {
        rs.reset();
        IoObject *a = retain(vm, MSG(self)->args[i]);
        IoObject *v = evalChain(vm, a, ctx, ctx);
        LIST(out)->push_back(v);
    }
    return out;
}

IoObject *m_argsEvaluatedIn(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *ctx = argAt(vm, m, locals, 0);
    return evaluatedArgs(vm, self, ctx);
}

IoObject *m_asMessageWithEvaluatedArgs(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    if (MSG(self)->args.empty()) return self;
    IoObject *values = evaluatedArgs(vm, self, ctx);
    IoObject *r = newMessage(vm, MSG(self)->name, MSG(self)->label, MSG(self)->line);
    for (IoObject *v : *LIST(values)) MSG(r)->args.push_back(unnamedCached(vm, v, self));
    return r;
}

IoObject *m_next(IoObject *self, IoObject *, IoObject *) {
    IoObject *n = MSG(self)->next;
    return n ? n : nil(V(self));
}

IoObject *m_setNext(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *n = argAt(vm, m, locals, 0);
    if (n != vm->ioNil && tagOf(n) != vm->tags.message) raise(vm, m, "Io Assertion 'argument must be Message or Nil'");
    messageChanged(self);
    if (n == vm->ioNil) {
        MSG(self)->next = nullptr;
    } else {
        writeBarrier(self);
        writeBarrier(n);
        MSG(self)->next = n;
        MSG(n)->previous = self;
    }
    return self;
}

IoObject *m_previous(IoObject *self, IoObject *, IoObject *) {
    IoObject *p = MSG(self)->previous;
    return p && MSG(p)->next == self ? p : nil(V(self));
}

IoObject *m_code(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), messageCode(self), true); }

IoObject *m_asSimpleString(IoObject *self, IoObject *, IoObject *) {
    std::string c = messageCode(self), s;
    for (size_t i = 0; i < c.size(); i++) {
        if (c.compare(i, 3, " ;\n") == 0) {
            s += "; ";
            i += 2;
        } else {
            s += c[i];
        }
    }
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return newSeq(V(self), s, true);
}

IoObject *m_codeOfLength(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    double n = argNum(vm, m, locals, 0);
    std::string c = messageCode(self);
    for (char &ch : c)
        if (ch == '\n') ch = ';';
    if (!(n > double(c.size()))) c = c.substr(0, n > 0 ? size_t(n) : 0) + "...";
    return newSeq(vm, c, true);
}

IoObject *m_description(IoObject *self, IoObject *, IoObject *) {
    std::string s = padRight(std::string(sv(MSG(self)->name)), 36) + placeOf(self);
    return newSeq(V(self), s, true);
}

IoObject *m_asStackEntry(IoObject *self, IoObject *, IoObject *) {
    std::string file = baseName(labelText(self));
    size_t dot = file.rfind('.');
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    std::string s = padRight(file, 19) + padRight(std::to_string(MSG(self)->line), 7) + std::string(sv(MSG(self)->name));
    return newSeq(V(self), s, true);
}

IoObject *m_doInContext(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    IoObject *loc = argCount(m) > 1 ? argAt(vm, m, locals, 1) : ctx;
    return evalChain(vm, self, loc, ctx);
}

IoObject *m_fromString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *code = argSeq(vm, m, locals, 0);
    std::string label = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : labelText(m);
    std::string text(sv(code));
    IoObject *parsed = parse(vm, text, label);
    return parsed ? parsed : nil(vm);
}

IoObject *m_lineNumber(IoObject *self, IoObject *, IoObject *) { return num(V(self), MSG(self)->line); }

IoObject *m_setLineNumber(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(V(self), m, locals, 0);
    MSG(self)->line = std::isfinite(n) && std::fabs(n) < 2e9 ? int(n) : 0;
    return self;
}

IoObject *m_characterNumber(IoObject *self, IoObject *, IoObject *) { return num(V(self), MSG(self)->character); }

IoObject *m_setCharacterNumber(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(V(self), m, locals, 0);
    MSG(self)->character = std::isfinite(n) && std::fabs(n) < 2e9 ? int(n) : 0;
    return self;
}

IoObject *m_label(IoObject *self, IoObject *, IoObject *) { return newSeq(V(self), labelText(self), true); }

void setLabelDeep(Vm *vm, IoObject *m, IoObject *label) {
    checkStack(vm);
    forEachInChain(m, [&](IoObject *x) {
        writeBarrier(x);
        MSG(x)->label = label;
        for (size_t i = 0; i < MSG(x)->args.size(); i++) {
            IoObject *a = MSG(x)->args[i];
            if (MSG(a)->label != label) setLabelDeep(vm, a, label);
        }
    });
}

IoObject *m_setLabel(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *label = argSym(vm, m, locals, 0);
    setLabelDeep(vm, self, label);
    return self;
}

IoObject *m_cachedResult(IoObject *self, IoObject *, IoObject *) {
    IoObject *c = MSG(self)->cached;
    return c ? c : nil(V(self));
}

IoObject *m_setCachedResult(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *v = argAt(V(self), m, locals, 0);
    writeBarrier(self);
    MSG(self)->cached = v;
    messageChanged(self);
    return self;
}

IoObject *m_hasCachedResult(IoObject *self, IoObject *, IoObject *) {
    return boolean(V(self), MSG(self)->cached != nullptr);
}

IoObject *m_removeCachedResult(IoObject *self, IoObject *, IoObject *) {
    MSG(self)->cached = nullptr;
    messageChanged(self);
    return self;
}

bool endOfLine(IoObject *m) { return MSG(m)->name == vmOf(m)->sym.semicolon; }

IoObject *m_isEndOfLine(IoObject *self, IoObject *, IoObject *) { return boolean(V(self), endOfLine(self)); }

IoObject *m_last(IoObject *self, IoObject *, IoObject *) {
    IoObject *last = self;
    forEachInChain(self, [&](IoObject *x) { last = x; });
    return last;
}

IoObject *m_lastBeforeEndOfLine(IoObject *self, IoObject *, IoObject *) {
    IoObject *last = self;
    bool done = false;
    forEachInChain(self, [&](IoObject *x) {
        if (done || endOfLine(x)) {
            done = true;
            return;
        }
        last = x;
    });
    return last;
}

IoObject *m_nextIgnoreEndOfLines(IoObject *self, IoObject *, IoObject *) {
    IoObject *found = nullptr;
    bool first = true;
    forEachInChain(self, [&](IoObject *x) {
        if (first) {
            first = false;
            return;
        }
        if (!found && !endOfLine(x)) found = x;
    });
    return found ? found : nil(V(self));
}

IoObject *m_opShuffle(IoObject *self, IoObject *, IoObject *) {
    opShuffle(V(self), self);
    messageChanged(self);
    return self;
}

IoObject *m_union(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = V(self);
    IoObject *u = newMessage(vm, symbol(vm, "[unnamed]"), MSG(self)->label, MSG(self)->line);
    MSG(u)->args.push_back(self);
    for (int i = 0; i < argCount(m); i++) {
        IoObject *a = argMessage(vm, m, locals, i);
        MSG(u)->args.push_back(a);
    }
    return u;
}

}  // namespace

// Methods that read the receiver's data check its tag first.
template <Fn F>
constexpr Fn T = typed<F, &TagSet::message>;

void initMessage(Vm *vm) {
    vm->tags.message = newMessageTag(vm);
    IoObject *mp = allocObject(vm, vm->tags.message);
    setProtos(mp, {vm->objectProto});
    setDataPtr(mp, new Msg{mp, symbol(vm, "[unnamed]"), {}, nullptr, nullptr, symbol(vm, "[unlabeled]"), 0});
    vm->messageProto = mp;
    addMethods(mp, {
        {"name", T<m_name>}, {"setName", T<m_setName>}, {"arguments", T<m_arguments>}, {"setArguments", T<m_setArguments>},
        {"appendArg", T<m_appendArg>}, {"appendCachedArg", T<m_appendCachedArg>},
        {"argAt", T<m_argAt>}, {"argCount", T<m_argCount>}, {"argsEvaluatedIn", T<m_argsEvaluatedIn>},
        {"asMessageWithEvaluatedArgs", T<m_asMessageWithEvaluatedArgs>},
        {"next", T<m_next>}, {"setNext", T<m_setNext>}, {"previous", T<m_previous>},
        {"code", T<m_code>}, {"asString", T<m_code>}, {"asSimpleString", T<m_asSimpleString>},
        {"codeOfLength", T<m_codeOfLength>}, {"description", T<m_description>}, {"asStackEntry", T<m_asStackEntry>},
        {"doInContext", T<m_doInContext>}, {"fromString", T<m_fromString>},
        {"lineNumber", T<m_lineNumber>}, {"setLineNumber", T<m_setLineNumber>},
        {"characterNumber", T<m_characterNumber>}, {"setCharacterNumber", T<m_setCharacterNumber>},
        {"label", T<m_label>}, {"setLabel", T<m_setLabel>},
        {"cachedResult", T<m_cachedResult>}, {"setCachedResult", T<m_setCachedResult>},
        {"hasCachedResult", T<m_hasCachedResult>}, {"removeCachedResult", T<m_removeCachedResult>},
        {"isEndOfLine", T<m_isEndOfLine>}, {"last", T<m_last>}, {"lastBeforeEndOfLine", T<m_lastBeforeEndOfLine>},
        {"nextIgnoreEndOfLines", T<m_nextIgnoreEndOfLines>}, {"opShuffle", T<m_opShuffle>}, {"opShuffleC", T<m_opShuffle>},
        {"union", T<m_union>},
    });
    slotSet(vm->core, symbol(vm, "Message"), mp);
    initCompiler(vm);
}

}  // namespace iovm
