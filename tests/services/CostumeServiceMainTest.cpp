// Runs the costume-service executable the way scripts do: wait for its "listening on" line, talk to it,
// stop it with a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/services/ServiceTestSupport.h"

// POSIX leaves the declaration of environ to the program; the constructor below copies from it.
extern char** environ;

namespace costume {
namespace {

using Clock = std::chrono::steady_clock;
// Applies to each wait on its own, for the first line and for the exit.
constexpr auto kDeadline = std::chrono::seconds(10);

// The service as a child process with its standard output on a pipe; killed if a test leaves it running.
class ServiceProcess {
public:
    // Starts the executable with standard output on the pipe and standard error discarded. A
    // failed pipe or spawn throws nothing: pid_ is then -1 and Started reports false.
    ServiceProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        std::vector<std::string> argStrings = {COSTUME_SERVICE_EXE};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv and envp hold pointers into these strings, so the string vectors must not change or
        // go away until posix_spawn returns.
        for (std::string& a : argStrings) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings = extraEnv;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            // Drops the service's own variables from the inherited environment, so settings in the
            // shell that runs the tests cannot change the result; such variables come from
            // extraEnv alone.
            if (entry.rfind("COSTUME_SERVICE_", 0) != 0) envStrings.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);

        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its copy of the write end. Otherwise the pipe would never report
        // end of file, and FirstLine would wait out the deadline for a child that has already
        // exited.
        close(fds[1]);
        out_ = fds[0];
    }
    ~ServiceProcess() {
        // pid_ is -1 once StopWith has collected the child, so a number the system may have reused
        // is not signalled. The waitpid keeps a killed child from staying behind as a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The first line of standard output, or nothing by the deadline.
    std::optional<std::string> FirstLine() {
        std::string line;
        const auto end = Clock::now() + kDeadline;
        while (Clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            // Waits in slices of 100 ms so that the deadline is checked even while the child is
            // silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            // Takes one byte at a time so that nothing after the newline is consumed. End of file
            // returns nothing at once, without waiting for the deadline, and drops a partial line.
            if (read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return std::nullopt;
    }

    // The exit status after the signal, or nothing if it did not end by the deadline.
    std::optional<int> StopWith(int signal) {
        // Needs a child that was started and not yet collected. Signal 0 sends nothing, so
        // StopWith(0) just waits for the child to end by itself.
        kill(pid_, signal);
        const auto end = Clock::now() + kDeadline;
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A death by signal is reported as shells do it: SIGKILL, number 9, gives 137. A
                // normal exit keeps its own status.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST(CostumeServiceMain, AnnouncesItsPortServesWithConfiguredCredentialsAndStopsOnSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        test::ScratchDir dir;
        // The token comes from the environment, the key from a flag, which wins over its variable.
        ServiceProcess service({"--db", dir.File("service.db"), "--port", "0", "--secret-key", "flag-key"},
                               {"COSTUME_SERVICE_TOKEN=env-token", "COSTUME_SERVICE_SECRET_KEY=env-key"});
        ASSERT_TRUE(service.Started());
        const auto line = service.FirstLine();
        ASSERT_TRUE(line);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(*line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))")))
            << *line;
        const int port = std::stoi(match[1]);

        httplib::Client client = test::LoopbackClient(port);
        const auto ok = client.Get("/api/bexo-ingame/balance", test::Credentials("env-token", "flag-key"));
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200);
        // Each pair has one wrong half. The refusal of env-key shows that the flag replaced the
        // variable's key and did not just add a second one.
        for (const auto& [token, key] :
             {std::pair{"demo-user-token", "flag-key"}, std::pair{"env-token", "env-key"},
              std::pair{"env-token", "demo-secret-key"}}) {
            const auto refused = client.Get("/api/bexo-ingame/balance", test::Credentials(token, key));
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->status, 401) << token << " / " << key;
        }
        EXPECT_EQ(service.StopWith(signal), 0);
    }
}

TEST(CostumeServiceMain, EveryAcknowledgedWriteSurvivesAKillOfTheService) {
    test::ScratchDir dir;
    const std::string db = dir.File("service.db");
    // Gives 0 when the announcement is missing or malformed. A real port is above 0, so the
    // callers test for that.
    const auto start = [&](ServiceProcess& service) {
        const auto line = service.FirstLine();
        std::smatch match;
        if (!line || !std::regex_match(*line, match, std::regex(R"(listening on 127\.0\.0\.1:(\d+))")))
            return 0;
        return std::stoi(match[1]);
    };
    // A failed request gives -1, since 0 is a possible balance.
    const auto coins = [](int port) {
        const auto res =
            test::LoopbackClient(port).Get("/api/bexo-ingame/balance", test::Credentials("t", "k"));
        return res && res->status == 200 ? test::JsonOf(res)["data"][0]["currency_value"].get<int>() : -1;
    };
    int acknowledged = 0;
    int before = 0;
    {
        ServiceProcess service({"--db", db, "--port", "0", "--token", "t", "--secret-key", "k"}, {});
        const int port = start(service);
        ASSERT_GT(port, 0);
        before = coins(port);
        std::vector<std::thread> writers;
        std::atomic<int> ok{0};
        for (int t = 0; t < 4; ++t) {
            writers.emplace_back([&] {
                httplib::Client client = test::LoopbackClient(port);
                for (int i = 0; i < 25; ++i) {
                    const auto res =
                        client.Post("/api/bexo-ingame/update-wallet-balance", test::Credentials("t", "k"),
                                    R"({"currency_value":1,"currency_type_id":1})", "application/json");
                    if (res && res->status == 200) ++ok;
                }
            });
        }
        // Joining first leaves no request in flight, so the count matches what was stored. A kill
        // in the middle of a request could leave a write stored but unacknowledged, and the exact
        // sum below would fail.
        for (std::thread& w : writers) w.join();
        acknowledged = ok;
        EXPECT_EQ(service.StopWith(SIGKILL), 128 + SIGKILL);  // no chance to close the store
    }
    ServiceProcess again({"--db", db, "--port", "0", "--token", "t", "--secret-key", "k"}, {});
    const int port = start(again);
    ASSERT_GT(port, 0);
    EXPECT_EQ(acknowledged, 100);
    // The starting balance was read from the first process, not assumed. The 4 x 25 = 100
    // acknowledged updates of one coin must all be there.
    EXPECT_EQ(coins(port), before + acknowledged);
    EXPECT_EQ(again.StopWith(SIGTERM), 0);
}

TEST(CostumeServiceMain, ExitsWithAnErrorWhenTheStoreCannotBeOpened) {
    test::ScratchDir dir;
    ServiceProcess service({"--db", dir.File("no-such-folder/service.db"), "--port", "0"}, {});
    ASSERT_TRUE(service.Started());
    EXPECT_EQ(service.FirstLine(), std::nullopt);  // output closes without an announcement
    // With no signal sent, the 1 is the exit status of the service itself.
    EXPECT_EQ(service.StopWith(0), 1);
}

}  // namespace
}  // namespace costume
