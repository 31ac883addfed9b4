// What the engine's shared library exports. Every engine header brackets its declarations in
// namespace kavori with KAVORI_EXPORT_BEGIN and KAVORI_EXPORT_END, so that all it declares is
// exported while the library is compiled with hidden visibility: what only a source file
// declares stays inside the library. In a static build the bracket changes nothing.
// cmake/AddExportMacros.py adds the bracket to the headers that lack it.
#pragma once

#define KAVORI_EXPORT_BEGIN _Pragma("GCC visibility push(default)")
#define KAVORI_EXPORT_END _Pragma("GCC visibility pop")
