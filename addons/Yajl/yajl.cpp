// Yajl: JSON on YAJL 2. The parser sends each event to itself as an Io
// message (YajlElement.io builds the values); YajlGen writes JSON text.
#include <yajl/yajl_gen.h>
#include <yajl/yajl_parse.h>

#include "iowrap.hpp"

#include <cstdlib>
#include <memory>

using namespace iowrap;

namespace {

struct Parser {};

// One parse: its parser object, and what a callback's message raised.
struct Events {
    IoObject *parser;
    std::exception_ptr failure;

    static Events &of(void *ctx) { return *static_cast<Events *>(ctx); }

    // Sends `name` to the parser with the values; anything it raises stops
    // the parse.
    template <class... Args>
    static int event(void *ctx, const char *name, const Args &...args) {
        Events &e = of(ctx);
        IoState *state = IoObject_state(e.parser);
        IoState_pushRetainPool(state);
        try {
            send(e.parser, name, args...);
        } catch (...) {
            e.failure = std::current_exception();
        }
        IoState_popRetainPool(state);
        return e.failure ? 0 : 1;
    }
    // A string as a new 8-bit Sequence of its UTF-8 bytes.
    static Bytes text(const unsigned char *s, std::size_t n) { return {std::string(reinterpret_cast<const char *>(s), n)}; }

    static int null(void *ctx) { return event(ctx, "addValue", static_cast<IoObject *>(nullptr)); }
    static int boolean(void *ctx, int b) { return event(ctx, "addValue", b != 0); }
    // Every number is a Number; one too large is inf.
    static int number(void *ctx, const char *s, std::size_t n) {
        return event(ctx, "addValue", std::strtod(std::string(s, n).c_str(), nullptr));
    }
    static int string(void *ctx, const unsigned char *s, std::size_t n) { return event(ctx, "addValue", text(s, n)); }
    static int mapKey(void *ctx, const unsigned char *s, std::size_t n) { return event(ctx, "addMapKey", text(s, n)); }
    static int startMap(void *ctx) { return event(ctx, "startMap"); }
    static int endMap(void *ctx) { return event(ctx, "endMap"); }
    static int startArray(void *ctx) { return event(ctx, "startArray"); }
    static int endArray(void *ctx) { return event(ctx, "endArray"); }
};

const yajl_callbacks callbacks = {Events::null,     Events::boolean,    nullptr,          nullptr,
                                  Events::number,   Events::string,     Events::startMap, Events::mapKey,
                                  Events::endMap,   Events::startArray, Events::endArray};

// self after a parse of the whole text, else an Error with YAJL's message.
IoObject *parse(IoObject *self, Parser &, const Bytes &json) {
    Events events{self, nullptr};
    std::unique_ptr<yajl_handle_t, void (*)(yajl_handle)> h(yajl_alloc(&callbacks, nullptr, &events), yajl_free);
    const auto *bytes = reinterpret_cast<const unsigned char *>(json.data.data());
    yajl_status status = yajl_parse(h.get(), bytes, json.data.size());
    if (status == yajl_status_ok)
        status = yajl_complete_parse(h.get());
    if (events.failure)
        std::rethrow_exception(events.failure);
    if (status == yajl_status_ok)
        return self;
    unsigned char *message = yajl_get_error(h.get(), 1, bytes, json.data.size());
    const std::string text(reinterpret_cast<const char *>(message));
    yajl_free_error(h.get(), message);
    return send(send(self, "Error"), "with", text);
}

// A generator of its own for each object, a clone's empty.
struct Generator {
    yajl_gen gen = yajl_gen_alloc(nullptr);
    std::vector<bool> open; // each open container: true for a map

    Generator() = default;
    Generator(const Generator &) : Generator() {}
    Generator &operator=(const Generator &) = delete;
    ~Generator() { yajl_gen_free(gen); }

    // What YAJL refuses (a key that is not a string, a second value) is left out.
    void put(yajl_gen_status) {}

    void openOne(bool map) {
        if (open.size() + 1 >= YAJL_MAX_DEPTH)
            throw ScriptError("YajlGen: containers nest deeper than " + std::to_string(YAJL_MAX_DEPTH - 1));
        if ((map ? yajl_gen_map_open(gen) : yajl_gen_array_open(gen)) == yajl_gen_status_ok)
            open.push_back(map);
    }
    // YAJL itself would write past its state when nothing is open.
    void closeOne(bool map) {
        const char *kind = map ? "map" : "array";
        if (open.empty() || open.back() != map)
            throw ScriptError(std::string("YajlGen close") + (map ? "Map" : "Array") + ": no " + kind + " is open");
        if ((map ? yajl_gen_map_close(gen) : yajl_gen_array_close(gen)) == yajl_gen_status_ok)
            open.pop_back();
    }
    std::string generate() {
        const unsigned char *buf = nullptr;
        std::size_t size = 0;
        yajl_gen_get_buf(gen, &buf, &size);
        std::string out(reinterpret_cast<const char *>(buf), size);
        yajl_gen_clear(gen);
        yajl_gen_reset(gen, nullptr);
        open.clear();
        return out;
    }
};

} // namespace

IOWRAP_ADDON(Yajl) {
    Native<Parser>::method(Native<Parser>::addTo(context, "Yajl", "YajlParser"), "parse", parse);
    using G = Native<Generator>;
    IoObject *gen = G::addTo(context, "YajlGen");
    G::method(gen, "pushNull", [](Generator &g) { g.put(yajl_gen_null(g.gen)); });
    G::method(gen, "pushBool", [](Generator &g, IoObject *b) {
        IoState *s = IoObject_state(b);
        g.put(yajl_gen_bool(g.gen, b != s->ioNil && b != s->ioFalse));
    });
    G::method(gen, "pushInteger", [](Generator &g, double n) {
        const double whole = std::trunc(n);
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
            throw ScriptError("YajlGen pushInteger: " + detail::numberText(n) + " is not a 64-bit integer");
        g.put(yajl_gen_integer(g.gen, static_cast<long long>(whole)));
    });
    G::method(gen, "pushDouble", [](Generator &g, double d) { g.put(yajl_gen_double(g.gen, d)); });
    G::method(gen, "pushString", [](Generator &g, const Bytes &s) {
        g.put(yajl_gen_string(g.gen, reinterpret_cast<const unsigned char *>(s.data.data()), s.data.size()));
    });
    G::method(gen, "pushNumberString", [](Generator &g, const Bytes &s) {
        g.put(yajl_gen_number(g.gen, s.data.data(), s.data.size()));
    });
    G::method(gen, "openMap", [](Generator &g) { g.openOne(true); });
    G::method(gen, "closeMap", [](Generator &g) { g.closeOne(true); });
    G::method(gen, "openArray", [](Generator &g) { g.openOne(false); });
    G::method(gen, "closeArray", [](Generator &g) { g.closeOne(false); });
    G::method(gen, "generate", [](Generator &g) { return g.generate(); });
}
