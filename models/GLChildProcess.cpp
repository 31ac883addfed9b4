#include "models/GLChildProcess.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>

#include "models/GLModelImport.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

// The child's exit status when the step raised: its message is in the pipe.
constexpr int kStepFailed = 3;

// Holds the process to its present address space plus extraBytes (the present size from
// /proc/self/statm, in pages).
void LimitAddressSpace(int64_t extraBytes) {
    uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const uint64_t limit = pages * uint64_t(sysconf(_SC_PAGESIZE)) + uint64_t(extraBytes);
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
}

// In the child: the step, then its error message (if any) down the pipe. A crash ends the child
// at once, without the program's own handlers of crashes (which would take it for theirs).
[[noreturn]] void RunChild(const std::function<void()>& step, int output, int64_t maxExtraBytes) {
    for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(crash, SIG_DFL);
    LimitAddressSpace(maxExtraBytes);
    int status = 0;
    std::string message;
    try {
        step();
    } catch (const Exception& error) {
        message = error.Message();
        status = kStepFailed;
    } catch (const std::exception& error) {
        message = error.what();
        status = kStepFailed;
    }
    for (size_t written = 0; written < message.size();) {
        const ssize_t n = write(output, message.data() + written, message.size() - written);
        if (n <= 0) break;
        written += size_t(n);
    }
    _exit(status);
}

// What the child writes until it closes the pipe, or until the deadline; false on the deadline.
bool ReadUntilClosed(int input, std::string& text, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{input, POLLIN, 0};
        const int polled = poll(&ready, 1, int(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(input, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        text.append(buffer, size_t(n));
    }
}

}  // namespace

void RunInChildProcess(const std::function<void()>& step, int maxSeconds, int64_t maxExtraBytes) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw EModelImportError(std::string("cannot start the importer's process: ") +
                                std::strerror(errno));
    TExitAction closeInput([&]() noexcept { close(pipeEnds[0]); });
    const pid_t child = fork();
    if (child == 0) {
        // Should the program end first, the child goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(pipeEnds[0]);
        RunChild(step, pipeEnds[1], maxExtraBytes);
    }
    close(pipeEnds[1]);
    if (child < 0)
        throw EModelImportError(std::string("cannot start the importer's process: ") +
                                std::strerror(errno));
    std::string message;
    const bool ended = ReadUntilClosed(
        pipeEnds[0], message, std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds));
    if (!ended) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) throw EModelImportError(Format("the importer was stopped after %d s", maxSeconds));
    if (WIFEXITED(status) && WEXITSTATUS(status) == kStepFailed) throw EModelImportError(message);
    // A signal, or a sanitizer's report and exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw EModelImportError("the importer crashed on the file");
}

}  // namespace kavori
