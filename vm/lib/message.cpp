// Message: the parsed form of code, and its methods.
#include "native.hpp"

#include <cmath>
#include <unordered_map>

namespace iovm {

namespace {

// Wraps a value that is already computed in a message, so it can stand in an args list, whose
// entries are messages. The label and line come from at, which makes the wrapper report the same
// source place as the message it belongs to.
IoObject *unnamedCached(Vm *vm, IoObject *value, IoObject *at) {
    IoObject *a = newMessage(vm, symbol(vm, "[unnamed]"), MSG(at)->label, MSG(at)->line);
    MSG(a)->cached = value;
    return a;
}

IoObject *message_name(IoObject *self, IoObject *, IoObject *) { return MSG(self)->name; }

// The new name is evaluated before writeBarrier, so no argument code runs between the barrier and
// the store it covers.
IoObject *message_setName(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *name = argSym(vmOf(self), m, locals, 0);
    writeBarrier(self);
    MSG(self)->name = name;
    MSG(self)->ic.reset();  // its lookup cache was for the old name
    messageChanged(self);
    return self;
}

IoObject *message_arguments(IoObject *self, IoObject *, IoObject *) { return newList(vmOf(self), MSG(self)->args); }

IoObject *message_setArguments(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *l = argList(vm, m, locals, 0);
    // The whole list is checked before the receiver is touched, so a single wrong element leaves
    // the old arguments in place.
    for (IoObject *a : *LIST(l))
        if (tagOf(a) != vm->tags.message) raise(vm, m, "arguments_() takes a list containing only Message objects");
    writeBarrier(self);
    // This copies the vector, so later changes to the list passed in do not reach the message.
    MSG(self)->args = *LIST(l);
    messageChanged(self);
    return self;
}

IoObject *message_appendArg(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *a = argMessage(vmOf(self), m, locals, 0);
    writeBarrier(self);
    MSG(self)->args.push_back(a);
    messageChanged(self);
    return self;
}

// Unlike appendArg, which takes a Message, this takes a value and adds it inside an unnamed
// message that has it as its cached result.
IoObject *message_appendCachedArg(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *v = argAt(vm, m, locals, 0);
    IoObject *a = unnamedCached(vm, v, self);
    writeBarrier(self);
    MSG(self)->args.push_back(a);
    messageChanged(self);
    return self;
}

IoObject *message_argAt(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double i = argNum(vm, m, locals, 0);
    const std::vector<IoObject *> &args = MSG(self)->args;
    double n = double(args.size());
    // A negative index counts from the end: with 3 arguments, -1 becomes 2 and gives the last one,
    // while -4 becomes -1 and gives nil.
    if (i < 0) i += n;
    // Written as a negated range test so that NaN also ends in nil. Past this line i is in range,
    // and the cast below drops any fraction, so 1.7 reads argument 1.
    if (!(i >= 0 && i < n)) return nil(vm);
    return args[size_t(i)];
}

IoObject *message_argCount(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), double(MSG(self)->args.size())); }

// Each argument evaluated with ctx as target and locals; the arguments may
// change while they run.
IoObject *evaluatedArgs(Vm *vm, IoObject *self, IoObject *ctx) {
    IoObject *out = newList(vm);
    RetainScope rs(vm);
    // The size and the element are read afresh on each pass. An iterator or a reference into args
    // would dangle if the evaluated code appended to this same message.
    for (size_t i = 0; i < MSG(self)->args.size(); i++) {
        rs.reset();
        IoObject *a = retain(vm, MSG(self)->args[i]);
        IoObject *v = evalChain(vm, a, ctx, ctx);
        LIST(out)->push_back(v);
    }
    return out;
}

IoObject *message_argsEvaluatedIn(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *ctx = argAt(vm, m, locals, 0);
    return evaluatedArgs(vm, self, ctx);
}

// Builds a separate message with the receiver's name, label and line, whose arguments are the
// computed values wrapped by unnamedCached. The receiver keeps its own arguments, and the result
// has no next message.
IoObject *message_asMessageWithEvaluatedArgs(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    // With nothing to evaluate the receiver itself is returned, not a copy, so a caller that
    // changes the result may be changing the original.
    if (MSG(self)->args.empty()) return self;
    IoObject *values = evaluatedArgs(vm, self, ctx);
    IoObject *r = newMessage(vm, MSG(self)->name, MSG(self)->label, MSG(self)->line);
    for (IoObject *v : *LIST(values)) MSG(r)->args.push_back(unnamedCached(vm, v, self));
    return r;
}

IoObject *message_next(IoObject *self, IoObject *, IoObject *) {
    IoObject *n = MSG(self)->next;
    return n ? n : nil(vmOf(self));
}

// Sets both directions of the link: self's next and the new message's previous. A message that was
// next before keeps its previous pointer, which message_previous allows for.
IoObject *message_setNext(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *n = argAt(vm, m, locals, 0);
    // The type is checked before the link is touched, because MSG is applied to n below. Only nil
    // may stand in for a Message, and it ends the chain.
    if (n != vm->ioNil && tagOf(n) != vm->tags.message) raiseAssertion(vm, m, "argument must be Message or Nil");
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

IoObject *message_previous(IoObject *self, IoObject *, IoObject *) {
    IoObject *p = MSG(self)->previous;
    // The back pointer counts only if that message still links forward to this one. After a
    // setNext(b) and then a setNext(c), b still points back at a, but a's next is c, so b's
    // previous is nil.
    return p && MSG(p)->next == self ? p : nil(vmOf(self));
}

IoObject *message_code(IoObject *self, IoObject *, IoObject *) { return newSeq(vmOf(self), messageCode(self), true); }

IoObject *message_asSimpleString(IoObject *self, IoObject *, IoObject *) {
    std::string c = messageCode(self), s;
    for (size_t i = 0; i < c.size(); i++) {
        // Turns each end of line as messageCode writes it into "; ", keeping the text on one line.
        // Near the end compare sees fewer than 3 characters and simply fails to match.
        if (c.compare(i, 3, " ;\n") == 0) {
            s += "; ";
            i += 2;
        } else {
            s += c[i];
        }
    }
    // The result is at most 40 characters: a text of 41 is cut to 37 and gets three dots.
    if (s.size() > 40) s = s.substr(0, 37) + "...";
    return newSeq(vmOf(self), s, false);
}

IoObject *message_codeOfLength(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    double n = argNum(vm, m, locals, 0);
    std::string c = messageCode(self);
    for (char &ch : c)
        if (ch == '\n') ch = ';';
    // Only a limit strictly above the length leaves the text whole. For a text of 3 characters, 4
    // returns it as it is, 3 returns it with "..." added, and zero, a negative or NaN returns just
    // "...".
    if (!(n > double(c.size()))) c = c.substr(0, n > 0 ? size_t(n) : 0) + "...";
    return newSeq(vm, c, true);
}

IoObject *message_description(IoObject *self, IoObject *, IoObject *) {
    std::string s = padRight(std::string(sv(MSG(self)->name)), kFrameWidth) + placeOf(self);
    return newSeq(vmOf(self), s, true);
}

IoObject *message_asStackEntry(IoObject *self, IoObject *, IoObject *) {
    std::string file = baseName(labelText(self));
    size_t dot = file.rfind('.');
    // Drops the last extension, but a dot in first place is part of the name: "a.b.io" becomes
    // "a.b", while ".io" stays.
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    std::string s = padRight(file, 19) + padRight(std::to_string(MSG(self)->line), 7) + std::string(sv(MSG(self)->name));
    return newSeq(vmOf(self), s, true);
}

// Without arguments the message runs in the caller's locals. With one, that object is both target
// and locals, and a second argument replaces the locals alone.
IoObject *message_doInContext(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *ctx = argCount(m) > 0 ? argAt(vm, m, locals, 0) : locals;
    IoObject *loc = argCount(m) > 1 ? argAt(vm, m, locals, 1) : ctx;
    return evalChain(vm, self, loc, ctx);
}

IoObject *message_fromString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *code = argSeq(vm, m, locals, 0);
    // Without a label argument the new messages take the label of the calling message, so their
    // place is reported as the code that asked for the parse.
    std::string label = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : labelText(m);
    std::string text(sv(code));
    IoObject *parsed = parse(vm, text, label);
    return parsed ? parsed : nil(vm);
}

IoObject *message_lineNumber(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), MSG(self)->line); }

IoObject *message_setLineNumber(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(vmOf(self), m, locals, 0);
    // Converting a double outside the int range is undefined in C++, so infinities, NaN and
    // magnitudes from 2e9 up become 0. Other values lose their fraction: 12.9 is stored as 12.
    MSG(self)->line = std::isfinite(n) && std::fabs(n) < 2e9 ? int(n) : 0;
    return self;
}

IoObject *message_characterNumber(IoObject *self, IoObject *, IoObject *) { return num(vmOf(self), MSG(self)->character); }

IoObject *message_setCharacterNumber(IoObject *self, IoObject *locals, IoObject *m) {
    double n = argNum(vmOf(self), m, locals, 0);
    MSG(self)->character = std::isfinite(n) && std::fabs(n) < 2e9 ? int(n) : 0;
    return self;
}

IoObject *message_label(IoObject *self, IoObject *, IoObject *) { return newSeq(vmOf(self), labelText(self), true); }

void setLabelDeep(Vm *vm, IoObject *m, IoObject *label) {
    // The function calls itself for nested arguments, so its depth follows the nesting of the code
    // and has to be checked against the stack.
    checkStack(vm);
    forEachInChain(m, [&](IoObject *x) {
        writeBarrier(x);
        MSG(x)->label = label;
        for (size_t i = 0; i < MSG(x)->args.size(); i++) {
            IoObject *a = MSG(x)->args[i];
            // An argument that already has the label is skipped together with all below it. Since
            // a message is labelled before its arguments are visited, this also ends the recursion
            // when an argument leads back to a message already done.
            if (MSG(a)->label != label) setLabelDeep(vm, a, label);
        }
    });
}

IoObject *message_setLabel(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    IoObject *label = argSym(vm, m, locals, 0);
    setLabelDeep(vm, self, label);
    return self;
}

// Nil is the answer both for no cached result and for a cached nil; hasCachedResult tells the two
// apart.
IoObject *message_cachedResult(IoObject *self, IoObject *, IoObject *) {
    IoObject *c = MSG(self)->cached;
    return c ? c : nil(vmOf(self));
}

// Passing nil caches nil as the result. To go back to having none, use removeCachedResult, which
// stores the null pointer.
IoObject *message_setCachedResult(IoObject *self, IoObject *locals, IoObject *m) {
    IoObject *v = argAt(vmOf(self), m, locals, 0);
    writeBarrier(self);
    MSG(self)->cached = v;
    messageChanged(self);
    return self;
}

IoObject *message_hasCachedResult(IoObject *self, IoObject *, IoObject *) {
    return boolean(vmOf(self), MSG(self)->cached != nullptr);
}

IoObject *message_removeCachedResult(IoObject *self, IoObject *, IoObject *) {
    MSG(self)->cached = nullptr;
    messageChanged(self);
    return self;
}

bool endOfLine(IoObject *m) { return MSG(m)->name == vmOf(m)->sym.semicolon; }

IoObject *message_isEndOfLine(IoObject *self, IoObject *, IoObject *) { return boolean(vmOf(self), endOfLine(self)); }

IoObject *message_last(IoObject *self, IoObject *, IoObject *) {
    IoObject *last = self;
    forEachInChain(self, [&](IoObject *x) { last = x; });
    return last;
}

// For a b ; c this gives b when asked of a. If the receiver is itself an end of line, it is
// returned, since last starts there.
IoObject *message_lastBeforeEndOfLine(IoObject *self, IoObject *, IoObject *) {
    IoObject *last = self;
    bool done = false;
    forEachInChain(self, [&](IoObject *x) {
        // The callback cannot stop the walk, so done stays set after the first end of line and
        // later messages are ignored.
        if (done || endOfLine(x)) {
            done = true;
            return;
        }
        last = x;
    });
    return last;
}

// Starts after the receiver, whatever the receiver is: in a ; ; b, both a and the first semicolon
// give b. A chain with nothing but semicolons left gives nil.
IoObject *message_nextIgnoreEndOfLines(IoObject *self, IoObject *, IoObject *) {
    IoObject *found = nullptr;
    bool first = true;
    forEachInChain(self, [&](IoObject *x) {
        if (first) {
            first = false;
            return;
        }
        if (!found && !endOfLine(x)) found = x;
    });
    return found ? found : nil(vmOf(self));
}

IoObject *message_opShuffle(IoObject *self, IoObject *, IoObject *) {
    opShuffle(vmOf(self), self);
    messageChanged(self);
    return self;
}

// The result is one unnamed message whose arguments are the receiver followed by the call's
// arguments in order. The receiver is put in as it is, not copied, so later changes to it show in
// the result.
IoObject *message_union(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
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

// The tag has to exist before the prototype made from it, and the prototype needs its Msg data
// before methods can read it. Some names share a function: asString with code, and opShuffleC with
// opShuffle. The compiler is set up last, when messageProto and the Message slot in core are in
// place.
void initMessage(Vm *vm) {
    vm->tags.message = newMessageTag(vm);
    IoObject *mp = newProto(vm, vm->tags.message);
    setDataPtr(mp, new Msg{mp, symbol(vm, "[unnamed]"), {}, nullptr, nullptr, symbol(vm, "[unlabeled]"), 0});
    vm->messageProto = mp;
    addMethods(mp, {
        {"appendArg", T<message_appendArg>},
        {"appendCachedArg", T<message_appendCachedArg>},
        {"argAt", T<message_argAt>},
        {"argCount", T<message_argCount>},
        {"argsEvaluatedIn", T<message_argsEvaluatedIn>},
        {"arguments", T<message_arguments>},
        {"asMessageWithEvaluatedArgs", T<message_asMessageWithEvaluatedArgs>},
        {"asSimpleString", T<message_asSimpleString>},
        {"asStackEntry", T<message_asStackEntry>},
        {"asString", T<message_code>},
        {"cachedResult", T<message_cachedResult>},
        {"characterNumber", T<message_characterNumber>},
        {"code", T<message_code>},
        {"codeOfLength", T<message_codeOfLength>},
        {"description", T<message_description>},
        {"doInContext", T<message_doInContext>},
        {"fromString", T<message_fromString>},
        {"hasCachedResult", T<message_hasCachedResult>},
        {"isEndOfLine", T<message_isEndOfLine>},
        {"label", T<message_label>},
        {"last", T<message_last>},
        {"lastBeforeEndOfLine", T<message_lastBeforeEndOfLine>},
        {"lineNumber", T<message_lineNumber>},
        {"name", T<message_name>},
        {"next", T<message_next>},
        {"nextIgnoreEndOfLines", T<message_nextIgnoreEndOfLines>},
        {"opShuffle", T<message_opShuffle>},
        {"opShuffleC", T<message_opShuffle>},
        {"previous", T<message_previous>},
        {"removeCachedResult", T<message_removeCachedResult>},
        {"setArguments", T<message_setArguments>},
        {"setCachedResult", T<message_setCachedResult>},
        {"setCharacterNumber", T<message_setCharacterNumber>},
        {"setLabel", T<message_setLabel>},
        {"setLineNumber", T<message_setLineNumber>},
        {"setName", T<message_setName>},
        {"setNext", T<message_setNext>},
        {"union", T<message_union>},
    });
    slotSet(vm->core, symbol(vm, "Message"), mp);
    initCompiler(vm);
}

}  // namespace iovm
