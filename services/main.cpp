// costume-service: the reference costume service over a SQLite file, for development, the demo and tests.
#include <pthread.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "services/FeedbackEndpoint.h"
#include "services/FeedbackStore.h"

namespace {

// Development values only: anything reachable by others must set its own.
constexpr const char* kDevelopmentToken = "demo-user-token";
constexpr const char* kDevelopmentSecretKey = "demo-secret-key";
constexpr const char* kDevelopmentFeedbackKey = "demo-feedback-key";

}  // namespace

// The function-level try also covers the setup of the stores and the server, so an exception from
// any of them ends in the handler at the bottom.
int main(int argc, char** argv) try {
    CLI::App app{
        "costume-service: the reference costume service (equipment, purchases, equipped item, wallet) over a "
        "SQLite file.\nThe demo user's bearer token and the service key default to the development values "
        "\"" +
        std::string(kDevelopmentToken) + "\" and \"" + kDevelopmentSecretKey +
        "\"; set --token/--secret-key or their environment variables for anything else."};
    std::string dbPath;
    std::string host = "127.0.0.1";
    int port = 8787;  // where the module's settings look by default
    std::string token = kDevelopmentToken;
    std::string secretKey = kDevelopmentSecretKey;
    std::string feedbackKey = kDevelopmentFeedbackKey;
    // The one option without a default; parsing fails when it is absent.
    app.add_option("--db", dbPath, "SQLite file holding the store (created when missing)")->required();
    app.add_option("--port", port, "TCP port; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--host", host, "address to listen on")->capture_default_str();
    // The command line wins over the environment variable, which wins over the default already in
    // the variable. The two keys below work the same way.
    app.add_option("--token", token, "bearer token of the demo user (development default)")
        ->envname("COSTUME_SERVICE_TOKEN");
    app.add_option("--secret-key", secretKey,
                   "value every request must send as \"SecretKey\" (development default)")
        ->envname("COSTUME_SERVICE_SECRET_KEY");
    app.add_option("--feedback-key", feedbackKey,
                   "value feedback posts must send as \"SecretKey\" (development default)")
        ->envname("COSTUME_SERVICE_FEEDBACK_KEY");
    // On a parse error or a help request this macro prints the text and returns from main, so
    // nothing below runs and no file is opened.
    CLI11_PARSE(app, argc, argv);

    // The values are compared, not whether an option was given, so passing the development value
    // explicitly warns too.
    if (token == kDevelopmentToken) std::cerr << "costume-service: using the development bearer token\n";
    if (secretKey == kDevelopmentSecretKey)
        std::cerr << "costume-service: using the development secret key\n";
    if (feedbackKey == kDevelopmentFeedbackKey)
        std::cerr << "costume-service: using the development feedback key\n";

    // SIGINT and SIGTERM are taken by sigwait below; blocked before any thread starts, so none of the
    // server's threads receives them.
    sigset_t stopSignals;
    // The same set is used twice: to block the signals here, and to wait for them at the end.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Without this, writing to a connection that the peer has closed could kill the process; the
    // write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // The order of these objects matters. They are destroyed in reverse, so the server goes before
    // the endpoint its route points to, and the endpoint before its store.
    costume::CostumeStore store(dbPath);
    store.SeedDemoUser(token);
    // Opens the same file as the costume store, through a connection of its own.
    costume::FeedbackStore feedbackStore(dbPath);
    const costume::FeedbackEndpoint feedback(feedbackStore, {feedbackKey});
    costume::CostumeServer::Settings settings;
    settings.secretKey = secretKey;
    // The route captures the address of feedback, so that object must stay in place while the
    // server exists.
    settings.routes.push_back(feedback.Route());
    settings.log = [](const std::string& line) {
        std::fprintf(stderr, "costume-service: %s\n", line.c_str());
    };
    costume::CostumeServer server(store, std::move(settings));
    // The returned port is the one printed, which matters when port 0 asked for a free one.
    // std::endl flushes, so a program reading the output through a pipe sees the line at once.
    const int bound = server.Start(host, port);
    std::cout << "listening on " << host << ":" << bound << std::endl;

    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives, then stops the server in
    // ordinary code, free of the limits on signal handlers.
    sigwait(&stopSignals, &received);
    std::cerr << "costume-service: stopping\n";
    server.Stop();
    return 0;
} catch (const std::exception& e) {
    // Nothing escapes main: a failure is reported and is the exit status.
    std::fprintf(stderr, "costume-service: %s\n", e.what());
    return 1;
}
