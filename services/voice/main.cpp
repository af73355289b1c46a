// voice-service: the reference voice service (the voice chat's wire protocol over TLS WebSocket), for
// development, the demo and tests. Prints "listening on HOST:PORT" and the certificate to trust.
#include <pthread.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <string>

#include "services/voice/DevCertificate.h"
#include "services/voice/VoiceServer.h"

// The exit status is 0 after a stop signal, 2 for an empty key or id, 1 for an exception, and
// CLI11's own code for a bad command line.
int main(int argc, char** argv) try {
    CLI::App app{"voice-service: the reference voice service on loopback (TLS WebSocket, path /v0/evi/chat)"};
    voicesvc::VoiceServerOptions options;
    options.port = 8790;
    std::string dataFolder;
    app.add_option("--port", options.port, "TCP port; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    // The environment variable also satisfies required(), so the key need not appear on the
    // command line.
    app.add_option("--api-key", options.apiKey, "the api_key clients must send")
        ->envname("VOICE_SERVICE_API_KEY")
        ->required();
    app.add_option("--config-id", options.configId, "the config_id clients must send")->required();
    app.add_option("--data", dataFolder, "folder of the development certificate (made at the first start)")
        ->required();
    app.add_option("--idle-seconds", options.idleSeconds, "a connection silent this long is closed")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--max-connections", options.maxConnections, "connections served at once")
        ->check(CLI::Range(1, 1024))
        ->capture_default_str();
    app.add_option("--max-frame-bytes", options.maxFrameBytes, "largest frame accepted")
        ->check(CLI::Range(1024, 64 << 20))
        ->capture_default_str();
    app.add_option("--silence-seconds", options.conversation.silenceSeconds, "silence that ends an utterance")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--max-utterance-seconds", options.conversation.maxUtteranceSeconds,
                   "speech longer than this is answered anyway")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    // required() asks for presence, not content. With an empty key, a request with "api_key="
    // would match it.
    if (options.apiKey.empty() || options.configId.empty()) {
        std::cerr << "voice-service: --api-key and --config-id must not be empty\n";
        return 2;
    }

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must precede Start: new threads inherit the mask. A server thread without it could receive
    // the signal, whose default action ends the process before sigwait returns.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed would otherwise end the process; ignored, it
    // comes back as an error code.
    std::signal(SIGPIPE, SIG_IGN);

    const voicesvc::DevIdentity identity = voicesvc::EnsureDevIdentity(dataFolder);
    options.certificateFile = identity.certificateFile;
    options.keyFile = identity.keyFile;
    // Shared by the server threads, which log through the callback, and by main. Being static, it
    // needs no capture.
    static std::mutex outMutex;
    options.log = [](const std::string& line) {
        std::lock_guard lock(outMutex);
        std::cout << line << std::endl;
    };
    // The server keeps a copy of the options, so the certificate paths and the callback have to be
    // set before this.
    voicesvc::VoiceServer server(options);
    const int port = server.Start();
    {
        // Connections may already be logging, so the two lines are printed under one lock and stay
        // together.
        std::lock_guard lock(outMutex);
        std::cout << "trusted certificate " << identity.certificateFile.string() << "\n"
                  << "listening on " << options.host << ":" << port << std::endl;
    }
    int signal = 0;
    // Main waits here while the server's own threads do the work.
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
} catch (const std::exception& e) {
    // Nothing escapes main: a failure is reported and is the exit status.
    std::fprintf(stderr, "voice-service: %s\n", e.what());
    return 1;
}
