// Regex: Perl-style regular expressions on PCRE2. Patterns and subjects are
// matched as UTF-8 characters, and an 8-bit subject that is not UTF-8 byte
// by byte; positions are items of the subject (its characters when it is a
// wide Sequence, its bytes otherwise).
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "iowrap.hpp"

#include <memory>
#include <optional>

using namespace iowrap;

namespace {

// Unicode characters, with \w, \d and \b by their Unicode properties.
constexpr std::uint32_t kUtf = PCRE2_UTF | PCRE2_UCP;

template <class T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;
using MatchData = Owned<pcre2_match_data, pcre2_match_data_free>;

struct Regex {
    std::string pattern;
    std::uint32_t flags = 0; // PCRE2_CASELESS, _DOTALL, _EXTENDED, _MULTILINE
    // Made at first use, for UTF-8 subjects [1] and others [0]; copies share them.
    std::shared_ptr<const pcre2_code> code[2];
};

// PCRE 1's texts where they are known; PCRE2's otherwise.
std::string compileMessage(int error) {
    if (error == PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS)
        return "missing )";
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(error, text, sizeof text);
    return reinterpret_cast<const char *>(text);
}

const pcre2_code &compiled(Regex &r, bool utf = true) {
    auto &code = r.code[utf];
    if (!code) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code *c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(r.pattern.data()), r.pattern.size(),
                                      r.flags | (utf ? kUtf : 0), &error, &offset, nullptr);
        if (!c)
            throw ScriptError("Unable to compile \"" + r.pattern + "\" - " + compileMessage(error));
        code.reset(c, pcre2_code_free);
    }
    return *code;
}

std::uint32_t info(Regex &r, std::uint32_t what) {
    std::uint32_t v = 0;
    pcre2_pattern_info(&compiled(r), what, &v);
    return v;
}

// Each name of the pattern with its group number.
std::vector<std::pair<std::string, double>> names(Regex &r) {
    const std::uint32_t count = info(r, PCRE2_INFO_NAMECOUNT), size = info(r, PCRE2_INFO_NAMEENTRYSIZE);
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(&compiled(r), PCRE2_INFO_NAMETABLE, &table);
    std::vector<std::pair<std::string, double>> out;
    for (std::uint32_t i = 0; i < count; ++i, table += size)
        out.emplace_back(reinterpret_cast<const char *>(table + 2), table[0] << 8 | table[1]);
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    static const Owned<pcre2_code, pcre2_code_free> empty = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        return Owned<pcre2_code, pcre2_code_free>(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(""), 0, PCRE2_UTF, &error, &offset, nullptr));
    }();
    const MatchData data(pcre2_match_data_create_from_pattern(empty.get(), nullptr));
    return pcre2_match(empty.get(), reinterpret_cast<PCRE2_SPTR>(bytes.data()), bytes.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A subject as its searches see it, found once per iteration: whether it is
// matched as UTF-8, and for a wide one its UTF-8 with the byte offset of
// each item. An 8-bit subject's bytes are read where the VM holds them.
struct Subject {
    bool wide = false;
    bool utf = false;
    std::string converted;
    std::vector<std::size_t> starts;

    Subject() = default;
    explicit Subject(IoObject *seq) : wide(isWide(seq)) {
        if (!wide) {
            utf = isValidUtf8(storedBytes(seq));
            return;
        }
        converted = IoObjectTo<Bytes>(seq).data;
        utf = isValidUtf8(converted);
        for (std::size_t i = 0; i < converted.size(); ++i)
            if (!isContinuation(converted[i]))
                starts.push_back(i);
        starts.push_back(converted.size());
    }
};

// A search over one subject: its bytes, and positions as items.
struct Text {
    const Subject &subject;
    std::string_view bytes;

    std::size_t items() const { return subject.wide ? subject.starts.size() - 1 : bytes.size(); }
    // The byte offset of an item; inside a UTF-8 character, that character's
    // start (or, with `after`, the next one's).
    std::size_t byteAt(double item, bool after) const {
        const auto i = static_cast<std::size_t>(std::clamp(item, 0.0, static_cast<double>(items())));
        if (subject.wide)
            return subject.starts[i];
        std::size_t b = i;
        if (subject.utf && after)
            while (b < bytes.size() && isContinuation(bytes[b]))
                ++b;
        else if (subject.utf)
            while (b > 0 && b < bytes.size() && isContinuation(bytes[b]))
                --b;
        return b;
    }
    double itemAt(std::size_t byte) const {
        const auto &starts = subject.starts;
        if (!subject.wide)
            return static_cast<double>(byte);
        return static_cast<double>(std::lower_bound(starts.begin(), starts.end(), byte) - starts.begin());
    }
    // The offset of the character after the one at `byte`.
    std::size_t nextChar(std::size_t byte) const {
        if (byte < bytes.size())
            ++byte;
        while (subject.utf && byte < bytes.size() && isContinuation(bytes[byte]))
            ++byte;
        return byte;
    }
};

using Offsets = std::optional<std::vector<std::optional<double>>>;

// The next match in `seq` (prepared as `prepared`, see _subject) from
// `position` to `end` (items): the start and end of every group, nil for a
// group that took no part; nil for no match. After an empty match, a
// non-empty one at the same place is tried first, then the search moves on by
// one character.
Offsets search(Regex &r, IoObject *seq, IoObject *prepared, double position, double end, bool anchored,
               bool notEmpty, bool afterEmpty) {
    const Subject *subject = Native<Subject>::of(prepared);
    if (!ISSEQ(seq) || !subject)
        throw ScriptError("RegexMatches: no subject");
    const Text text{*subject, subject->wide ? std::string_view(subject->converted) : storedBytes(seq)};
    const pcre2_code &code = compiled(r, subject->utf);
    std::size_t from = text.byteAt(position, true);
    const std::size_t length = text.byteAt(end, false);
    const MatchData data(pcre2_match_data_create_from_pattern(&code, nullptr));
    const auto bytes = reinterpret_cast<PCRE2_SPTR>(text.bytes.data());
    // the subject's UTF-8 was checked once, in Subject
    const std::uint32_t options = (notEmpty ? PCRE2_NOTEMPTY : 0) | (subject->utf ? PCRE2_NO_UTF_CHECK : 0);
    auto match = [&](std::uint32_t more) {
        return from > length ? PCRE2_ERROR_NOMATCH
                             : pcre2_match(&code, bytes, length, from, options | more, data.get(), nullptr);
    };
    int rc = PCRE2_ERROR_NOMATCH;
    if (afterEmpty)
        rc = match(PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
    if (rc == PCRE2_ERROR_NOMATCH && !(afterEmpty && anchored)) {
        if (afterEmpty)
            from = text.nextChar(from);
        rc = match(anchored ? PCRE2_ANCHORED : 0);
    }
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (rc < 0)
        throw ScriptError("Matching error " + std::to_string(rc));
    const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(data.get());
    std::vector<std::optional<double>> out;
    for (std::uint32_t i = 0; i <= info(r, PCRE2_INFO_CAPTURECOUNT) * 2 + 1; ++i)
        out.push_back(ov[i] == PCRE2_UNSET ? std::nullopt : std::optional(text.itemAt(ov[i])));
    return out;
}

// r with `flag` on or off: r itself when it is so already, else a clone.
IoObject *withFlag(IoObject *self, Regex &r, std::uint32_t flag, bool on) {
    if (((r.flags & flag) != 0) == on)
        return self;
    IoObject *clone = IOCLONE(self);
    Regex &c = *Native<Regex>::of(clone);
    c.flags ^= flag;
    c.code[0] = c.code[1] = nullptr;
    return clone;
}

} // namespace

IOWRAP_ADDON(Regex) {
    using R = Native<Regex>;
    IoObject *proto = R::addTo(context, "Regex");
    R::method(proto, "with", [](IoObject *self, Regex &, const Bytes &pattern) {
        IoObject *r = IOCLONE(R::proto(IoObject_state(self), "Regex"));
        *R::of(r) = Regex{pattern.data, 0, {}};
        return r;
    });
    R::method(proto, "pattern", [](Regex &r) { return r.pattern; });
    R::method(proto, "captureCount", [](Regex &r) { return info(r, PCRE2_INFO_CAPTURECOUNT); });
    R::method(proto, "namedCaptures", [](Regex &r) { return Ordered<double>{names(r)}; });
    R::method(proto, "version", [](Regex &) {
        char text[64];
        pcre2_config(PCRE2_CONFIG_VERSION, text);
        return std::string(text);
    });
    R::method(proto, "_search", search);
    R::method(proto, "_subject", [](IoObject *self, Regex &, IoObject *seq) {
        IoObject *o = IOCLONE(Native<Subject>::proto(IoObject_state(self), "RegexSubject"));
        if (ISSEQ(seq))
            *Native<Subject>::of(o) = Subject(seq);
        return o;
    });
    struct Flag {
        const char *name, *Name;
        std::uint32_t bit;
    };
    for (Flag f : {Flag{"caseless", "Caseless", PCRE2_CASELESS}, Flag{"dotAll", "DotAll", PCRE2_DOTALL},
                   Flag{"extended", "Extended", PCRE2_EXTENDED}, Flag{"multiline", "Multiline", PCRE2_MULTILINE}}) {
        const std::uint32_t bit = f.bit;
        R::method(proto, f.name, [bit](IoObject *self, Regex &r) { return withFlag(self, r, bit, true); });
        R::method(proto, ("not" + std::string(f.Name)).c_str(),
                  [bit](IoObject *self, Regex &r) { return withFlag(self, r, bit, false); });
        R::method(proto, ("is" + std::string(f.Name)).c_str(), [bit](Regex &r) { return (r.flags & bit) != 0; });
    }
}
