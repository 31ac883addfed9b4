// The demo program: starts the engine's units and the main form's unit, creates the main form
// from its stored description and handles events until the form is closed.
#include <cstdio>

#include "platform/Forms.h"
#include "viewers/KavoriUnits.h"
#include "app/Unit1.h"

int main() {
    using namespace kavori;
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
