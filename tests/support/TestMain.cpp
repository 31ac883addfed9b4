// The main function of every test program: the engine's units start before the first test and
// stop after the last, as they do in the program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "tests/support/Sanitizers.h"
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

// The leak check at exit stops every thread of the process through ptrace. Mesa's rasteriser
// and shader-cache threads are still alive then, and stopping them has crashed the checker now
// and then. With neither (the driver rasterises on the calling thread and keeps no disk cache),
// the process ends with its main thread alone and the check is deterministic. Set before the
// driver creates its first screen; a value the caller chose is kept.
void RunDriverOnCallingThreadForLeakChecks() {
    if (!kavori::test::kAddressSanitized) return;
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
}

class KavoriUnitsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kavori::InitializeKavoriUnits(); }
    void TearDown() override { kavori::FinalizeKavoriUnits(); }
};

}  // namespace

int main(int argc, char** argv) {
    RunDriverOnCallingThreadForLeakChecks();
    KeepDriverNamedForLeakChecks();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new KavoriUnitsEnvironment);
    return RUN_ALL_TESTS();
}
