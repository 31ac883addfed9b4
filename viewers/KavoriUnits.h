// The engine's units in their start-up order. Programs and tests call InitializeKavoriUnits
// once before using the engine and FinalizeKavoriUnits at the end.
#pragma once

#include <span>

#include "platform/Export.h"
#include "platform/Units.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

std::span<const TUnitEntry> KavoriUnits();
void InitializeKavoriUnits();
void FinalizeKavoriUnits();

}  // namespace kavori
KAVORI_EXPORT_END
