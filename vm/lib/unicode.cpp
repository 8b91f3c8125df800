// Sequence text conversions between the encodings.
#include "seq.hpp"

#include <utf8proc.h>

namespace iovm {

namespace {

// Decodes self into code points and re-encodes them as e in a new, initially empty sequence, so
// self keeps its own bytes and encoding.
IoObject *converted(IoObject *self, CENCODING e) {
    Vm *vm = vmOf(self);
    std::vector<uint32_t> cps = codePoints(UA(self));
    IoObject *o = newSeq(vm, "", false);
    storeText(UA(o), cps, e);
    return o;
}

// Goes straight from the view sv gives of self, with no code point step; the copy is then marked
// as UTF-8.
IoObject *sequence_asUTF8(IoObject *self, IoObject *, IoObject *) {
    Vm *vm = vmOf(self);
    IoObject *o = newSeq(vm, sv(self), false);
    UA(o)->encoding = CENCODING_UTF8;
    return o;
}
IoObject *sequence_asUCS2(IoObject *self, IoObject *, IoObject *) { return converted(self, CENCODING_UCS2); }
IoObject *sequence_asUCS4(IoObject *self, IoObject *, IoObject *) { return converted(self, CENCODING_UCS4); }
IoObject *sequence_asFixedSizeType(IoObject *self, IoObject *, IoObject *) {
    // The code points are needed twice here: first to choose the encoding, then as the text to
    // store in it.
    std::vector<uint32_t> cps = codePoints(UA(self));
    IoObject *o = newSeq(vmOf(self), "", false);
    storeText(UA(o), cps, narrowestEncoding(cps));
    return o;
}
IoObject *sequence_convertToFixedSizeType(IoObject *self, IoObject *, IoObject *m) {
    mutableOnly(vmOf(self), self, m);
    // The code points are held apart in cps before storeText rewrites the very array they were
    // read from.
    std::vector<uint32_t> cps = codePoints(UA(self));
    storeText(UA(self), cps, narrowestEncoding(cps));
    return self;
}

}  // namespace

void initUnicode(Vm *vm) {
    addMethods(vm->sequenceProto, {
        {"asFixedSizeType", T<sequence_asFixedSizeType>},
        {"asUCS2", T<sequence_asUCS2>},
        {"asUCS4", T<sequence_asUCS4>},
        {"asUTF8", T<sequence_asUTF8>},
        {"convertToFixedSizeType", T<sequence_convertToFixedSizeType>},
    });
}

}  // namespace iovm
