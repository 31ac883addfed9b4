// The demo program: starts the engine's units and the main form's unit, creates the main form
// from its stored description and handles events until the form is closed. It takes no
// arguments besides --help.
#include <cstdio>
#include <cstring>

#include "app/Unit1.h"
#include "platform/Forms.h"
#include "viewers/KavoriUnits.h"

namespace {

constexpr char kUsage[] =
    "Usage: kavori_demo [--help]\n"
    "Shows a lit cube; move the mouse with a button or Shift, Ctrl or Alt held to orbit\n"
    "the camera around it.\n";

constexpr int kRun = -1;

bool IsHelp(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

// kRun when the program is to run, else the status to end with at once: 0 after the usage
// asked for, 2 for any other argument.
int CheckArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i])) continue;
        std::fprintf(stderr, "kavori_demo: unexpected argument \"%s\" (see kavori_demo --help)\n",
                     argv[i]);
        return 2;
    }
    if (argc < 2) return kRun;
    std::fputs(kUsage, stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavori;
    if (const int status = CheckArguments(argc, argv); status != kRun) return status;
    InitializeKavoriUnits();
    int status = 0;
    try {
        InitializeUnit1();
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& error) {
        std::fprintf(stderr, "kavori_demo: %s\n", error.what());
        status = 1;
    }
    FinalizeKavoriUnits();
    return status;
}
