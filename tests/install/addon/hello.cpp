// A user's addon: a native type and a function, written with iowrap.
#include <iowrap.hpp>

struct Hello {
    std::string greet(const std::string &name) { return "Hello, " + name + "!"; }
};

IOWRAP_ADDON(Hello) {  // extern "C" void IoHelloInit(IoObject *context)
    using H = iowrap::Native<Hello>;
    IoObject *hello = H::addTo(context, "Hello");  // each clone holds its own Hello
    H::method(hello, "greet", &Hello::greet);
    iowrap::def(context, "twice", [](double x) { return 2 * x; });
}
