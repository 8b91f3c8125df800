// A user's addon: a class and a function, written with iowrap.
#include <iowrap.hpp>

struct Hello {
    std::string greet(const std::string &name) { return "Hello, " + name + "!"; }
};
template <>
struct iowrap::Binding<Hello> : Class<"Hello", NativeRules, Method<"greet", &Hello::greet>> {};

IOWRAP_ADDON(Hello) {
    iowrap::addProto<Hello>(context);
    iowrap::def(context, "twice", [](double x) { return 2 * x; });
}
