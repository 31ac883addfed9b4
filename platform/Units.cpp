/*
 * Runs a caller's table of start-up functions forwards and its shut-down functions backwards; a
 * shared counter records how far start-up got, so a failed start and a normal shut-down undo just
 * that part.
 */
#include "platform/Units.h"

#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

// Refers to the caller's array without owning it, so the array must outlive FinalizeUnitTable.
std::span<const TUnitEntry> gUnits;
size_t gInitializedCount = 0;
bool gInitialized = false;

void FinalizeFirst(size_t count) {
    while (count > 0) {
        const TUnitEntry& unit = gUnits[--count];
        if (unit.Finalize) unit.Finalize();
    }
}

}  // namespace

void InitializeUnitTable(std::span<const TUnitEntry> units) {
    if (gInitialized) return;
    gUnits = units;
    gInitializedCount = 0;
    TExitAction undo([] {
        FinalizeFirst(gInitializedCount);
        gInitializedCount = 0;
    });
    for (const TUnitEntry& unit : units) {
        if (unit.Initialize) unit.Initialize();
        // Counted only after Initialize returns, so a unit that throws is not itself finalised.
        ++gInitializedCount;
    }
    undo.Dismiss();
    gInitialized = true;
}

void FinalizeUnitTable() {
    if (!gInitialized) return;
    gInitialized = false;
    FinalizeFirst(gInitializedCount);
    gInitializedCount = 0;
}

bool UnitTableInitialized() { return gInitialized; }

}  // namespace kavori
