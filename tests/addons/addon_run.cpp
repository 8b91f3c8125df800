// Runs an Io script after loading every addon built under IO_ADDON_DIR, the
// way the loader loads one: a context object in Protos Addons and on
// Protos's protos, the module's Io<Name>Init(context), then the io files
// run in the context, in name order. Prints an uncaught exception's report
// and exits 1, as io does.
#include "iovm.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool failed(IoState *state) { return IoState_lastException(state) != nullptr; }

bool load(IoState *state, const fs::path &dir) {
    const std::string name = dir.filename();
    const fs::path module = dir / "_build" / "dll" / ("libIo" + name + ".so");
    void *lib = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept open: its objects' callbacks live there
    if (!lib) {
        std::fprintf(stderr, "addon_run: %s\n", dlerror());
        return false;
    }
    auto init = reinterpret_cast<void (*)(IoObject *)>(dlsym(lib, ("Io" + name + "Init").c_str()));
    if (!init) {
        std::fprintf(stderr, "addon_run: no Io%sInit in %s\n", name.c_str(), module.c_str());
        return false;
    }
    const std::string setup = "c := Object clone; Protos Addons setSlot(\"" + name + "\", c); Protos appendProto(c); c";
    IoObject *context = IoState_doCString_(state, setup.c_str());
    if (failed(state))
        return false;
    init(context);
    std::vector<fs::path> files;
    if (fs::is_directory(dir / "io"))
        for (const auto &f : fs::directory_iterator(dir / "io"))
            if (f.path().extension() == ".io")
                files.push_back(f.path());
    std::sort(files.begin(), files.end());
    for (const auto &f : files) {
        const std::string run = "Protos Addons " + name + " doFile(\"" + f.string() + "\")";
        IoState_doCString_(state, run.c_str());
        if (failed(state))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: addon_run script.io\n", stderr);
        return 2;
    }
    IoState *state = IoState_new();
    IoState_init(state);
    std::vector<fs::path> addons;
    for (const auto &d : fs::directory_iterator(IO_ADDON_DIR))
        if (d.is_directory())
            addons.push_back(d.path());
    std::sort(addons.begin(), addons.end());
    bool ok = true;
    for (const auto &dir : addons)
        ok = ok && load(state, dir);
    if (ok) {
        IoState_doFile_(state, argv[1]);
        ok = !failed(state);
    }
    std::fflush(stdout);
    IoState_free(state);
    return ok ? 0 : 1;
}
