// The demo program: starts the engine's units, shows the main form and runs until it closes.
#include <cstdio>

#include "KavoriUnits.h"

int main() {
    kavori::InitializeKavoriUnits();
    std::puts("Kavori demo: the main form is empty.");
    kavori::FinalizeKavoriUnits();
    return 0;
}
