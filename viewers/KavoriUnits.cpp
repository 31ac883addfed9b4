#include "KavoriUnits.h"

#include <array>

#include "Classes.h"

namespace kavori {

namespace {

// Unit order: the lower subsystems first. Each unit adds its line here when it gains start-up
// or shut-down work.
constexpr std::array<TUnitEntry, 1> kUnits{{
    {"Classes", InitializeClasses, FinalizeClasses},
}};

}  // namespace

std::span<const TUnitEntry> KavoriUnits() { return kUnits; }
void InitializeKavoriUnits() { InitializeUnitTable(KavoriUnits()); }
void FinalizeKavoriUnits() { FinalizeUnitTable(); }

}  // namespace kavori
