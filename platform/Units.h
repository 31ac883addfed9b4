// Unit start-up and shut-down. A unit with start-up work (class registration, processor tests,
// the context manager, ...) exposes an Initialize and a Finalize function; the engine's unit
// table runs them once each, in unit order, and finalises in reverse order. Nothing relies on
// the order of static initialisation.
#pragma once

#include "platform/Export.h"

#include <span>

KAVORI_EXPORT_BEGIN
namespace kavori {

struct TUnitEntry {
    const char* Name;
    void (*Initialize)();  // may be null
    void (*Finalize)();    // may be null
};

// Runs the Initialize functions of units in order; a second call does nothing. When one of
// them throws, the units already initialised are finalised again before the error propagates.
void InitializeUnitTable(std::span<const TUnitEntry> units);

// Runs the Finalize functions of the initialised units in reverse order; then the table may be
// initialised again.
void FinalizeUnitTable();

bool UnitTableInitialized();

}  // namespace kavori
KAVORI_EXPORT_END
