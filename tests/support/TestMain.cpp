// The main function of every test program: the engine's units start before the first test and
// stop after the last, as they do in the program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "viewers/KavoriUnits.h"

namespace {

// Mesa's DRI driver is unloaded with the last display connection that used it, before the leak
// check runs, which then cannot name its frames: the suppressions of its own allocations
// (lsan.supp) would miss them. Loading it once more, never to be unloaded, keeps its name. It
// lives in the "dri" folder next to the system's libraries (those of Xlib); without it nothing
// happens.
void KeepDriverNamedForLeakChecks() {
    Dl_info info{};
    void* xlib = dlsym(RTLD_DEFAULT, "XOpenDisplay");
    if (!xlib || !dladdr(xlib, &info) || !info.dli_fname) return;
    std::string folder = info.dli_fname;
    folder.erase(folder.find_last_of('/') + 1);
    dlopen((folder + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

class KavoriUnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kavori::InitializeKavoriUnits(); }
    void TearDown() override { kavori::FinalizeKavoriUnits(); }
};

}  // namespace

int main(int argc, char** argv) {
    KeepDriverNamedForLeakChecks();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KavoriUnitsEnvironment);
    return RUN_ALL_TESTS();
}
