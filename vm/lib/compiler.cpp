// Compiler: the lexer and parser as script objects.
#include "native.hpp"

namespace iovm {

namespace {

IoObject *compiler_messageForString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    // Copied into a string of its own, because evaluating the label argument next can run code
    // that changes the sequence behind the view.
    std::string code(sv(argSeq(vm, m, locals, 0)));
    // Without a label argument the parsed code takes the label of the calling message.
    std::string label = argCount(m) > 1 ? std::string(sv(argSeq(vm, m, locals, 1))) : labelText(m);
    IoObject *r = parse(vm, code, label);
    return r ? r : nil(vm);
}

// Differs from messageForString in using parseUnshuffled and a fixed label; a second argument is
// not read.
IoObject *compiler_messageForString2(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string code(sv(argSeq(vm, m, locals, 0)));
    IoObject *r = parseUnshuffled(vm, code, "[unlabeled]");
    return r ? r : nil(vm);
}

const char *tokenType(const Token &t) {
    switch (t.kind) {
    case Tok::Open: return "OpenParen";
    case Tok::Close: return "CloseParen";
    case Tok::Comma: return "Comma";
    case Tok::Terminator: return "Terminator";
    case Tok::Number: return t.hex ? "HexNumber" : "Number";
    case Tok::String: return t.triple ? "TriQuote" : "MonoQuote";
    // End and Error never get here from tokensForString, which handles both before it asks for a
    // type.
    default: return "Identifier";
    }
}

IoObject *compiler_tokensForString(IoObject *self, IoObject *locals, IoObject *m) {
    Vm *vm = vmOf(self);
    std::string code(sv(argSeq(vm, m, locals, 0)));
    std::string label = labelText(m);
    IoObject *out = newList(vm);
    Lexer lx(code);
    // Tells the lexer whether an operand may come next: true at the start and after an opening
    // bracket, comma or terminator, false after a name, number, string or closing bracket. For
    // f(1) the calls pass true, false, true, false, false.
    bool operand = true;
    int depth = 0, lastCharacter = 0;
    auto unmatched = [&] {
        raiseAt(vm,
                "compile error: \"unmatched ()s\" on line " + std::to_string(lx.line()) + " character " +
                    std::to_string(lastCharacter),
                "compile", label, lx.line());
    };
    RetainScope rs(vm);
    while (true) {
        // Lets go of the previous token's temporaries, so a long source does not pile them up. The
        // list was made before this scope and holds the finished tokens.
        rs.reset();
        Token t = lx.next(operand);
        if (t.kind == Tok::Error)
            raiseAt(vm, "compile error: " + std::string(t.text) + " on line " + std::to_string(t.line), "compile", label, t.line);
        if (t.kind == Tok::End) break;
        lastCharacter = t.character;
        if (t.kind == Tok::Open) depth++;
        // A closing bracket too many, as in "a)", takes depth to -1 and raises at once. One left
        // open, as in "(a", shows only after the loop, where depth is still 1.
        if (t.kind == Tok::Close && --depth < 0) unmatched();
        operand = !(t.kind == Tok::Name || t.kind == Tok::Number || t.kind == Tok::String || t.kind == Tok::Close);
        IoObject *tok = newObject(vm, vm->objectProto);
        // Brackets are named by their own character, other tokens by their source text.
        slotSet(tok, symbol(vm, "name"), newSeq(vm, t.kind == Tok::Open || t.kind == Tok::Close ? std::string(1, t.bracket) : t.source, true));
        slotSet(tok, symbol(vm, "type"), symbol(vm, tokenType(t)));
        slotSet(tok, symbol(vm, "line"), num(vm, t.line));
        slotSet(tok, symbol(vm, "character"), num(vm, t.character));
        LIST(out)->push_back(tok);
    }
    if (depth != 0) unmatched();
    return out;
}

}  // namespace

void initCompiler(Vm *vm) {
    IoObject *c = newObject(vm, vm->objectProto);
    slotSet(c, vm->sym.type, symbol(vm, "Compiler"));
    // These methods use the receiver only to find the VM, so they are added without a tag check.
    addMethods(c, {
        {"messageForString", compiler_messageForString},
        {"messageForString2", compiler_messageForString2},
        {"tokensForString", compiler_tokensForString},
    });
    slotSet(vm->core, symbol(vm, "Compiler"), c);
}

}  // namespace iovm
