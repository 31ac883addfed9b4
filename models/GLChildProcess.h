// A step run in a child process, so that a library that crashes or hangs on hostile input
// takes down the child, not the program.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Runs step in a forked child and waits for it, at most maxSeconds; the child may take
// maxExtraBytes of address space more than the program had. Returns when the step returned
// there. Raises EModelImportError with the message of the Exception the step raised
// there, or "the importer crashed on the file" (it ended otherwise), or "the importer was stopped
// after N s" (killed at the time limit). The child touches nothing of the program's: it ends
// with _exit, without running exit handlers or flushing the program's buffers.
void RunInChildProcess(const std::function<void()>& step, int maxSeconds, int64_t maxExtraBytes);

}  // namespace kavori
KAVORI_EXPORT_END
