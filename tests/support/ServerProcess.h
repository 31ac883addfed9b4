// Starting and ending the X servers of the tests: a server chooses its own display number and
// reports it through -displayfd, so tests running in parallel never collide.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kavori::test {

struct TStartedServer {
    pid_t Pid;
    std::string Name;  // ":N"
};

// Runs program with the arguments and "-displayfd FD" (output discarded, ended with the test
// process however it ends); returns once the server accepts connections. Throws
// std::runtime_error with failure when it cannot be started.
TStartedServer StartServerProcess(const std::string& program, std::vector<std::string> arguments,
                                  const std::string& failure);

// Signals the server until it has ended: a signal that arrives just before the server starts
// waiting for its clients only sets its flag, and an idle server would sleep on.
void EndServer(pid_t& pid, int signal);

}  // namespace kavori::test
