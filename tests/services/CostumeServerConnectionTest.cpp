// The service's connection handling against clients that misbehave on purpose: bodies without end, bodies
// without credentials, heads that drip in, connections that never go away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/CostumeServer.h"
#include "services/CostumeStore.h"
#include "tests/services/ServiceTestSupport.h"

namespace costume {
namespace {

using namespace std::chrono_literals;
using test::Credentials;
using test::kKey;
using test::kToken;

// A plain TCP client, so a test can send exactly the bytes (and at the pace) it wants.
class RawClient {
public:
    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }
    // False once the peer no longer takes bytes (it closed, or its buffers stayed full for a second).
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n <= 0) return false;
            sent_ += static_cast<std::size_t>(n);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Everything that arrives until the peer closes or `limit` passes.
    std::string ReadUntilClosed(std::chrono::milliseconds limit = 10s) {
        std::string in;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            in.append(buffer, static_cast<std::size_t>(n));
        }
        return in;
    }
    // Whether an answer (or a close) has come in yet, without waiting.
    bool Readable() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    std::size_t Sent() const { return sent_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::size_t sent_ = 0;
};

std::string Head(const std::string& requestLine, const std::string& extra, bool withCredentials = true) {
    std::string head = requestLine + "\r\nHost: 127.0.0.1\r\n";
    if (withCredentials) head += "Authorization: Bearer " + kToken + "\r\nSecretKey: " + kKey + "\r\n";
    return head + extra + "\r\n";
}

int StatusOf(const std::string& reply) {
    if (reply.rfind("HTTP/1.1 ", 0) != 0 || reply.size() < 12) return 0;
    return std::stoi(reply.substr(9, 3));
}

class CostumeServerConnections : public ::testing::Test {
protected:
    void Start(CostumeServer::Settings settings) {
        settings.secretKey = kKey;
        settings.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
        server_ = std::make_unique<CostumeServer>(store_, std::move(settings));
        port_ = server_->Start("127.0.0.1", 0);
    }
    std::int64_t Coins() const { return store_.Balances(demo_).at(0).currencyValue; }
    std::vector<std::string> Log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }

    CostumeStore store_{":memory:"};
    std::int64_t demo_ = store_.SeedDemoUser(kToken);
    std::mutex logMutex_;
    std::vector<std::string> log_;
    std::unique_ptr<CostumeServer> server_;
    int port_ = 0;
};

TEST_F(CostumeServerConnections, BodiesOverTheCapGet413WhileTheyArriveChunkedOrNot) {
    Start({});
    const std::string wallet = "/api/bexo-ingame/update-wallet-balance";
    struct Case {
        const char* label;
        std::string head;
    };
    const Case cases[] = {
        {"chunked without end", Head("POST " + wallet + " HTTP/1.1", "Transfer-Encoding: chunked\r\n")},
        {"100 MB announced", Head("POST " + wallet + " HTTP/1.1", "Content-Length: 100000000\r\n")},
    };
    const std::string chunk = "4000\r\n" + std::string(0x4000, ' ') + "\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RawClient client(port_);
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(c.head));
        // Keeps sending until the service answers or stops taking bytes; 100 MB would take it all.
        const bool chunked = c.head.find("chunked") != std::string::npos;
        for (int i = 0; i < 6400 && !client.Readable(); ++i) {
            if (!client.Send(chunked ? chunk : std::string(0x4000, ' '))) break;
        }
        const std::string reply = client.ReadUntilClosed();
        EXPECT_EQ(StatusOf(reply), 413) << reply.substr(0, 80);
        EXPECT_NE(reply.find(R"({"success":false,"message":"Payload too large"})"), std::string::npos);
        // Socket buffers hold a few MB at most; the rest of the 100 MB was never taken.
        EXPECT_LT(client.Sent(), 16u * 1024 * 1024);
    }
    EXPECT_EQ(Coins(), 1500);
}

TEST_F(CostumeServerConnections, RequestWithoutValidCredentialsIsAnsweredBeforeItsBodyIsSent) {
    Start({});
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "announced length");
        RawClient client(port_);
        ASSERT_TRUE(client.Send(
            Head("POST /api/bexo-ingame/equipment-purchase HTTP/1.1",
                 chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: 500000000\r\n", false)));
        // Not one body byte has gone out, and the answer is there, and the connection closed.
        const std::string reply = client.ReadUntilClosed();
        EXPECT_EQ(StatusOf(reply), 401);
        EXPECT_NE(reply.find(R"({"success":false,"message":"Unauthorized"})"), std::string::npos);
        EXPECT_NE(reply.find("Connection: close"), std::string::npos);
    }
    EXPECT_TRUE(store_.PurchasedEquipments(demo_).empty());
}

TEST_F(CostumeServerConnections, DrippingHeadsAreDroppedAndOthersAreServedMeanwhile) {
    CostumeServer::Settings settings;
    settings.headerTimeout = 500ms;
    settings.ioThreads = 2;
    Start(std::move(settings));
    std::vector<std::unique_ptr<RawClient>> drips;
    for (int i = 0; i < 50; ++i) drips.push_back(std::make_unique<RawClient>(port_));
    std::atomic<bool> dripping{true};
    std::thread dripper([&] {
        const std::string head = Head("GET /api/bexo-ingame/balance HTTP/1.1", "");
        for (std::size_t at = 0; dripping && at < head.size() - 1; ++at) {
            for (auto& d : drips) d->Send(head.substr(at, 1));
            std::this_thread::sleep_for(100ms);
        }
    });
    // Normal requests while the 50 drip: every one is answered.
    for (int i = 0; i < 40; ++i) {
        const auto res = test::LoopbackClient(port_).Get("/api/bexo-ingame/balance", Credentials());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    // The drippers' heads never completed: each connection is closed without an answer.
    for (auto& d : drips) EXPECT_EQ(d->ReadUntilClosed(5s), "");
    dripping = false;
    dripper.join();
}

TEST_F(CostumeServerConnections, KeepAliveIsBoundedAndStopDoesNotWaitForIdleOrDrippingClients) {
    CostumeServer::Settings settings;
    settings.maxRequestsPerConnection = 3;
    Start(std::move(settings));
    RawClient keeper(port_);
    const std::string get = Head("GET /api/bexo-ingame/balance HTTP/1.1", "");
    ASSERT_TRUE(keeper.Send(get + get + get + get));
    const std::string replies = keeper.ReadUntilClosed();
    std::size_t answered = 0;
    for (std::size_t at = replies.find("HTTP/1.1 200"); at != std::string::npos;
         at = replies.find("HTTP/1.1 200", at + 1))
        ++answered;
    EXPECT_EQ(answered, 3u);  // then closed, the fourth unread
    EXPECT_NE(replies.find("Connection: close"), std::string::npos);

    RawClient idle(port_);
    ASSERT_TRUE(idle.Send(get));
    for (int i = 0; i < 500 && !idle.Readable(); ++i)
        std::this_thread::sleep_for(10ms);  // answered, kept open
    RawClient dripping(port_);
    ASSERT_TRUE(dripping.Send("GET /api/bexo-ingame/bal"));
    const auto before = std::chrono::steady_clock::now();
    server_->Stop();
    // Well under the five-second head and idle times the two would otherwise hold.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    EXPECT_EQ(StatusOf(idle.ReadUntilClosed()), 200);
    EXPECT_EQ(dripping.ReadUntilClosed(), "");
}

// Bytes that keep arriving while Stop is called: each read completes at once, so there is never a pending
// one to cancel, and a cancelled connection would go on reading until its head or body time ran out.
TEST_F(CostumeServerConnections, StopDropsClientsWhoseBytesArriveJustThen) {
    CostumeServer::Settings settings;
    settings.headerTimeout = 60s;
    settings.bodyTimeout = 60s;
    settings.maxHeaderBytes = 1024 * 1024;  // the heads never complete, nor reach the cap
    Start(std::move(settings));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) port_ = server_->Start("127.0.0.1", 0);
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 32; ++i) {
            clients.push_back(std::make_unique<RawClient>(port_));
            ASSERT_TRUE(clients.back()->Connected());
            // Half wait in their head, half in a body.
            ASSERT_TRUE(
                clients.back()->Send(i % 2 ? "GET /api/bexo-ingame/balance HTTP/1.1\r\nX-Pad: "
                                           : Head("POST /api/bexo-ingame/update-wallet-balance HTTP/1.1",
                                                  "Content-Length: 60000\r\n")));
        }
        std::atomic<bool> dripping{true};
        std::atomic<int> bytesEach{0};  // fewer than any head or body needs
        std::thread dripper([&] {
            for (; dripping && bytesEach < 50000; ++bytesEach)
                for (auto& c : clients) c->Send("a");
        });
        while (bytesEach < 20) std::this_thread::yield();
        const auto before = std::chrono::steady_clock::now();
        server_->Stop();
        // A missed cancel holds Stop for the 60 s the head or body may take.
        EXPECT_LT(std::chrono::steady_clock::now() - before, 20s);
        dripping = false;
        dripper.join();
        for (auto& c : clients) EXPECT_EQ(c->ReadUntilClosed(), "");
    }
    EXPECT_EQ(Coins(), 1500);
}

TEST_F(CostumeServerConnections, AddedRouteIsAdmittedOnItsHeadAndHandledWithItsBody) {
    std::atomic<int> handled{0};
    ServiceRoute route;
    route.method = "POST";
    route.path = "/api/bexo/play/feedback";
    route.admit = [](const ServiceRequest& head) -> std::optional<ServiceReply> {
        if (head.Header("x-feedback-key") == std::optional<std::string_view>("right")) return std::nullopt;
        return ServiceReply{401, R"({"success":false})"};
    };
    route.handle = [&](const ServiceRequest& req) {
        ++handled;
        return ServiceReply{200, R"({"got":)" + std::to_string(req.body.size()) + "}"};
    };
    CostumeServer::Settings settings;
    settings.routes.push_back(route);
    Start(std::move(settings));

    httplib::Client client = test::LoopbackClient(port_);
    const auto ok = client.Post("/api/bexo/play/feedback", {{"X-Feedback-Key", "right"}}, "{\"rating\":5}",
                                "application/json");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, R"({"got":12})");
    const auto refused =
        client.Post("/api/bexo/play/feedback", {{"X-Feedback-Key", "wrong"}}, "{}", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    const auto wrongMethod = client.Get("/api/bexo/play/feedback");
    ASSERT_TRUE(wrongMethod);
    EXPECT_EQ(wrongMethod->status, 405);
    EXPECT_EQ(wrongMethod->get_header_value("Allow"), "POST");
    EXPECT_EQ(handled.load(), 1);
    // The log names method, path and status, never a header value.
    for (const std::string& line : Log()) EXPECT_EQ(line.find("right"), std::string::npos) << line;
}

}  // namespace
}  // namespace costume
