/*
 * Launches an X server as a child process, learns from a pipe which display it took, and later
 * ends it. The start blocks on that pipe until the server has written its number or died. The
 * caller keeps the returned pid and passes it to the ending function, which also reaps the
 * process.
 */
#include "tests/support/ServerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace kavori::test {

TStartedServer StartServerProcess(const std::string& program, std::vector<std::string> arguments,
                                  const std::string& failure) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot create a pipe for " + program);
    arguments.insert(arguments.begin(), {program, "-displayfd", std::to_string(fds[1])});
    // These pointers refer into arguments, which must stay unchanged until execvp.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test process, however that process ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        // Its reports of the display numbers it tried and found taken stay out of the test's
        // output, and no server holds that output open.
        if (const int null = open("/dev/null", O_WRONLY); null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            close(null);
        }
        execvp(program.c_str(), argv.data());
        // Unlike exit, _exit runs no atexit handlers inherited from the test process.
        _exit(127);
    }
    // While this copy stays open, the read below cannot see the end of the pipe if the server dies
    // silently.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        throw std::runtime_error(failure);
    }
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        waitpid(pid, nullptr, 0);
        throw std::runtime_error(failure);
    }
    return {pid, ":" + number};
}

void EndServer(pid_t& pid, int signal) {
    // A finished call leaves pid at 0, so repeating it does nothing; kill with 0 would signal the
    // whole process group.
    if (pid <= 0) return;
    for (;;) {
        kill(pid, signal);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        do {
            const pid_t ended = waitpid(pid, nullptr, WNOHANG);
            if (ended == pid || ended < 0) {
                pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
    }
}

}  // namespace kavori::test
