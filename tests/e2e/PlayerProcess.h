#pragma once
// The built companion-player as a child process: standard input from a file, standard output and error
// to files, bounded in time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

struct PlayerProcessResult {
    int exitCode = -1;  // -1 when the player did not exit on its own
    std::string out;
    std::string err;
};

// Runs the player with the arguments and the text as standard input (a file in folder, so that every
// line is there before the first frame), with the extra environment; killed, and a failure added, past
// the limit.
inline PlayerProcessResult RunPlayerProcess(
    const std::filesystem::path& folder, const std::vector<std::string>& args, const std::string& input,
    std::chrono::seconds limit, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const std::filesystem::path in = folder / "stdin.jsonl", out = folder / "stdout.txt",
                                err = folder / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> argv{COMPANION_PLAYER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int inFd = ::open(in.c_str(), O_RDONLY);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (inFd < 0 || outFd < 0 || errFd < 0) ::_exit(126);
        ::dup2(inFd, STDIN_FILENO);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the player did not stop in time";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    PlayerProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read(out);
    result.err = read(err);
    return result;
}

}  // namespace e2e
