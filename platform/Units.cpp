#include "platform/Units.h"

namespace kavori {

namespace {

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
    try {
        for (const TUnitEntry& unit : units) {
            if (unit.Initialize) unit.Initialize();
            ++gInitializedCount;
        }
    } catch (...) {
        FinalizeFirst(gInitializedCount);
        gInitializedCount = 0;
        throw;
    }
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
