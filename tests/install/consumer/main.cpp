// Embeds the installed VM through iowrap::Vm and prints what Io computes.
#include <iowrap.hpp>

#include <cstdio>

int main() {
    iowrap::Vm vm;
    vm.def("square", [](int x) { return x * x; });
    std::printf("%d\n", vm.eval<int>("square(6) + 1"));
    return 0;
}
