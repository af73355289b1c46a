/*
 * Checks URL parsing and an HTTP client against small servers on the loopback interface, plus
 * local files. Send starts a request and returns an operation; Poll, called from the test's own
 * thread, moves the transfers forward until the operation is done. The operation owns its request:
 * aborting, replacing or destroying it ends the transfer. Server handlers run on other threads, so
 * what they share with a test is atomic or guarded by a lock. Each wait has a time limit, so a
 * stuck transfer fails a test instead of hanging it.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/net/HttpClient.h"
#include "engine/net/Url.h"
#include "support/LoopbackHttpServer.h"
#include "support/MisbehavingPeer.h"
#include "support/RawCaptureServer.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using testing_support::LoopbackHttpServer;
using testing_support::MisbehavingPeer;

// Polls until the condition holds; false when it did not within the limit (keeps every test bounded).
bool PollUntil(HttpClient& client, const std::function<bool()>& condition,
               std::chrono::milliseconds limit = 30s) {
    // A steady clock, so that a change of the system time cannot stretch or cut the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the first Poll, so something already true returns at once
    // without driving the client.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.Poll();
        // Gives the server threads time to answer and keeps the loop from spinning at full load.
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Returns a reference obtained from the operation, so the operation must stay alive while the
// response is read; that is why the tests keep it in a named variable. After a timeout the check
// has failed, but the unfinished response is still returned.
const HttpResponse& Finish(HttpClient& client, const HttpOperation& operation) {
    EXPECT_TRUE(PollUntil(client, [&] { return operation.IsDone(); }));
    return operation.Response();
}

// Sets the URL and leaves the rest at the defaults, so a test shows only the settings it is about.
HttpRequest Request(std::string url) {
    HttpRequest request;
    request.url = std::move(url);
    return request;
}

// Gives the first header whose name matches exactly, upper and lower case included, or null. The
// pointer leads into the response and is good only as long as its header list.
const HttpHeader* FindHeader(const HttpResponse& response, std::string_view name) {
    for (const auto& header : response.headers) {
        if (header.name == name) return &header;
    }
    return nullptr;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id in the name keeps test processes running at the same time from using each other's
// files.
std::filesystem::path TempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("http_client_test_" + std::to_string(::getpid()) + "_" + name);
}

// Opens once; a handler waiting on it returns when the test releases it or its time is up.
class Gate {
public:
    // There is no way to close it again, so a handler that starts to wait after the release passes
    // straight through.
    void Release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitFor(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The condition covers a release that came before the wait as well as a wakeup without
        // cause. The result is false when the time ran out with the gate still shut.
        return changed_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// ---------------------------------------------------------------------------------------------------------

struct UrlCase {
    std::string text;
    std::string scheme, host;
    // A port of 0 means the text named none; effectivePort is then the default of the scheme, such
    // as 443 for https and wss.
    int port, effectivePort;
    std::string path, query;
};

// Scheme and host are lowered, while path and query keep their text. The fragment and the user
// part before "@" are dropped, an IPv6 host keeps its brackets, and a file URL has an empty host
// and port 0.
TEST(Url, SplitsSchemeHostPortPathAndQuery) {
    const UrlCase cases[] = {
        {"HTTPS://Example.COM/api/x?a=1#frag", "https", "example.com", 0, 443, "/api/x", "a=1"},
        {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080, 8080, "", ""},
        {"http://user:pw@host:81/p", "http", "host", 81, 81, "/p", ""},
        {"http://[::1]:9000/v?x", "http", "[::1]", 9000, 9000, "/v", "x"},
        {"file:///etc/passwd?http", "file", "", 0, 0, "/etc/passwd", "http"},
        {"wss://h/v0/evi/chat?api_key=k&config_id=c", "wss", "h", 0, 443, "/v0/evi/chat",
         "api_key=k&config_id=c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = Url::Parse(c.text);
        // The optional is dereferenced below, so the test has to stop here when parsing failed.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->EffectivePort(), c.effectivePort);
        EXPECT_EQ(url->path, c.path);
        EXPECT_EQ(url->query, c.query);
    }
}

// Among the reasons: a scheme may not start with a digit, 99999 is above the highest port 65535,
// "8a" is not a number, and a bracketed host must be closed. A line break must be refused because
// it could start a header line of its own in the request.
TEST(Url, RejectsTextThatIsNotAUrl) {
    for (const char* text :
         {"", "example.com/path", "://x", "1http://x", "http://", "http:///path", "http://host:99999/",
          "http://host:8a/", "http://ho st/", "http://host/\r\nX: y", "http://[::1/"}) {
        EXPECT_FALSE(Url::Parse(text).has_value()) << text;
    }
}

// The refused addresses contain "http" somewhere else, in the query, the host or the rest of the
// text, so a plain text search would let them through.
TEST(Url, SchemeCheckLooksOnlyAtTheRealScheme) {
    const std::vector<std::string> web = {"http", "https"};
    EXPECT_FALSE(IsSchemeAllowed("file:///etc/passwd?http", web));
    EXPECT_FALSE(IsSchemeAllowed("ftp://http/https", web));
    EXPECT_FALSE(IsSchemeAllowed("javascript:http://x", web));
    EXPECT_FALSE(IsSchemeAllowed("no scheme http://x", web));
    // An empty list allows nothing; it does not mean that every scheme may pass.
    EXPECT_FALSE(IsSchemeAllowed("http://x", {}));
    EXPECT_TRUE(IsSchemeAllowed("HTTPS://x/", web));
    // Case is ignored on both sides, in the URL as well as in the list.
    EXPECT_TRUE(IsSchemeAllowed("http://x/", {"HTTP"}));
    EXPECT_TRUE(IsSchemeAllowed("file:///etc/passwd?http", {"file", "http", "https"}));
}

// ---------------------------------------------------------------------------------------------------------

struct WireCase {
    std::string method;
    std::vector<HttpHeader> headers;
    std::string body;
    // The full list in sending order, compared as a whole.
    std::vector<std::string> expectedHeaderLines;
};

// The empty SecretKey matters because curl takes a header given as a name and a colon with no
// value as an order to leave that header out, while here it must still arrive. The space after
// "Bearer" must survive too.
TEST(HttpClient, SendsMethodHeadersInOrderAndRawBodyWithNothingAdded) {
    testing_support::RawCaptureServer server("");
    HttpClient client;
    // Over a megabyte, where curl would otherwise ask for "Expect: 100-continue".
    std::string binary(1100000, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values, zero and line breaks included. A
    // body treated as text or cut at a zero byte would not compare equal.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);

    const std::vector<WireCase> cases = {
        {"GET",
         {{"Authorization", "Bearer "}, {"SecretKey", ""}},
         "",
         {"Authorization: Bearer ", "SecretKey:"}},
        {"POST",
         {{"Content-Type", "application/json"},
          {"Accept", "application/json"},
          {"Authorization", "Bearer tok"},
          {"SecretKey", "k1"}},
         R"({"character_id":1,"equipment_id":8})",
         {"Content-Type: application/json", "Accept: application/json", "Authorization: Bearer tok",
          "SecretKey: k1"}},
        {"PUT",
         {{"Accept", "application/octet-stream"}, {"X-Z", "last"}},
         binary,
         {"Accept: application/octet-stream", "X-Z: last"}},
        {"DELETE", {{"Accept", "text/plain"}}, "", {"Accept: text/plain"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        HttpRequest request = Request(server.BaseUrl() + "/echo?q=1");
        request.method = c.method;
        request.headers = c.headers;
        request.body = c.body;
        const HttpOperation operation = client.Send(request);
        const HttpResponse& response = Finish(client, operation);
        ASSERT_EQ(response.result, HttpResult::Success) << response.error;
        // Calling back() on an empty list is undefined, so the test must stop here if the server
        // saw nothing.
        ASSERT_FALSE(server.Requests().empty());
        const testing_support::RawRequest raw = server.Requests().back();
        EXPECT_EQ(raw.requestLine, c.method + " /echo?q=1 HTTP/1.1");
        // Comparing whole lists makes an extra, missing or reordered line fail, not just a wrong
        // value.
        EXPECT_EQ(raw.headerLines, c.expectedHeaderLines);
        EXPECT_EQ(raw.body, c.body);
    }
}

TEST(HttpClient, ReadsStatusHeadersAndBodyOfTheResponse) {
    LoopbackHttpServer server([](httplib::Server& s) {
        s.Get("/item", [](const httplib::Request&, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Reply", "yes please");
            res.set_content("hello body", "text/plain");
        });
    });
    HttpClient client;

    const HttpOperation get = client.Send(Request(server.Url("/item")));
    // Send does not wait for the answer; the request is still open when it returns.
    EXPECT_FALSE(get.IsDone());
    const HttpResponse& response = Finish(client, get);
    EXPECT_EQ(response.result, HttpResult::Success);
    // 201 counts as Success just as 200 would.
    EXPECT_EQ(response.responseCode, 201);
    EXPECT_EQ(response.body, "hello body");
    EXPECT_EQ(response.bytesReceived, 10u);
    // The announced length, which for "hello body" equals the 10 bytes received. Progress reaches
    // 1 when the two meet.
    EXPECT_EQ(response.expectedBytes, 10);
    EXPECT_TRUE(response.error.empty());
    EXPECT_FLOAT_EQ(get.Progress(), 1.0f);
    ASSERT_NE(FindHeader(response, "X-Reply"), nullptr);
    EXPECT_EQ(FindHeader(response, "X-Reply")->value, "yes please");
    ASSERT_NE(FindHeader(response, "Content-Type"), nullptr);
    EXPECT_EQ(FindHeader(response, "Content-Type")->value, "text/plain");

    HttpRequest head = Request(server.Url("/item"));
    // A HEAD answer announces the length of the body it leaves out. The request must finish with
    // an empty body and expectedBytes of 10, and not wait for bytes that never come.
    head.method = "HEAD";
    const HttpOperation headOperation = client.Send(head);
    const HttpResponse& headResponse = Finish(client, headOperation);
    EXPECT_EQ(headResponse.result, HttpResult::Success);
    EXPECT_TRUE(headResponse.body.empty());
    EXPECT_EQ(headResponse.expectedBytes, 10);
    EXPECT_NE(FindHeader(headResponse, "X-Reply"), nullptr);
}

TEST(HttpClient, HeaderTextNeverCarriesALineBreakToTheCaller) {
    // A bare CR inside a header line (curl splits lines at LF only), and one inside a folded continuation.
    MisbehavingPeer peer(
        MisbehavingPeer::Mode::Raw, false,
        "HTTP/1.1 200 OK\r\nX-Folded: a\rForged: yes\r\n  b\rc\r\nContent-Length: 2\r\n\r\nok");
    HttpClient client;
    const HttpOperation get = client.Send(Request(peer.BaseUrl() + "/"));
    const HttpResponse& response = Finish(client, get);
    EXPECT_EQ(response.result, HttpResult::Success);
    EXPECT_EQ(response.body, "ok");
    ASSERT_NE(FindHeader(response, "X-Folded"), nullptr);
    // Each bare CR turns into a space, and the continuation line is joined on with one space in
    // place of its indent: "a", "Forged: yes", "b" and "c" end up in a single value and no header
    // named Forged appears.
    EXPECT_EQ(FindHeader(response, "X-Folded")->value, "a Forged: yes b c");
    // Goes over all headers, names as well as values, so a break that moved elsewhere would be
    // found too.
    for (const HttpHeader& h : response.headers) {
        EXPECT_EQ(h.name.find_first_of("\r\n"), std::string::npos) << h.name;
        EXPECT_EQ(h.value.find_first_of("\r\n"), std::string::npos) << h.value;
    }
}

// A status such as 404 or 500 means the exchange itself worked, so the code and the body stay
// readable, and the error text is the status line of the answer.
TEST(HttpClient, ErrorStatusIsProtocolErrorKeepingCodeAndBody) {
    LoopbackHttpServer server([](httplib::Server& s) {
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"message\":\"no such item\"}", "application/json");
        });
        s.Post("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("boom", "text/plain");
        });
    });
    HttpClient client;
    struct Case {
        std::string method, path;
        long code;
        std::string body, error;
    };
    for (const Case& c :
         {Case{"GET", "/missing", 404, "{\"message\":\"no such item\"}", "HTTP/1.1 404 Not Found"},
          Case{"POST", "/broken", 500, "boom", "HTTP/1.1 500 Internal Server Error"}}) {
        HttpRequest request = Request(server.Url(c.path));
        request.method = c.method;
        const HttpOperation operation = client.Send(request);
        const HttpResponse& response = Finish(client, operation);
        EXPECT_EQ(response.result, HttpResult::ProtocolError);
        EXPECT_EQ(response.responseCode, c.code);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.error, c.error);
        // Outcome is the general view of the same result: it carries the matching error kind and
        // the same text.
        EXPECT_EQ(operation.Outcome().errorKind, ErrorKind::Protocol);
        EXPECT_EQ(operation.Outcome().error, c.error);
    }
}

TEST(HttpClient, RefusedConnectionIsConnectionErrorWithoutSecretsInTheText) {
    HttpClient client;
    // Nothing listens on this port, so the connection is refused. The query and the header carry
    // marker words that must not turn up in the error text, since such texts tend to end up in
    // logs.
    HttpRequest request = Request("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) +
                                  "/x?token=QUERYSECRET");
    request.headers = {{"Authorization", "Bearer HEADERSECRET"}};
    const HttpOperation operation = client.Send(request);
    const HttpResponse& response = Finish(client, operation);
    EXPECT_EQ(response.result, HttpResult::ConnectionError);
    EXPECT_EQ(operation.Outcome().errorKind, ErrorKind::Connection);
    // No answer came, so there is no status code; 0 stands for that.
    EXPECT_EQ(response.responseCode, 0);
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.error.find("QUERYSECRET"), std::string::npos) << response.error;
    EXPECT_EQ(response.error.find("HEADERSECRET"), std::string::npos) << response.error;
    // A finished request no longer counts as active, even though its operation still exists.
    EXPECT_EQ(client.ActiveCount(), 0u);
}

// Each request here is refused for what it says, before any connection: a scheme outside the list,
// no scheme at all, or text that would break the request apart.
TEST(HttpClient, RequestThatMayNotGoOutIsDoneAtSendWithoutAnyIo) {
    std::atomic<int> hits{0};
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("x", "text/plain");
        });
    });
    const std::string port = std::to_string(server.Port());
    std::vector<HttpRequest> requests;
    requests.push_back(Request("ftp://127.0.0.1:" + port + "/file?token=SCHEMESECRET"));
    requests.push_back(Request("file:///etc/passwd?http"));
    requests.push_back(Request("127.0.0.1:" + port + "/no-scheme"));
    requests.push_back(Request(server.Url("/plain")));
    // Narrows the request just added: a plain http address is refused when only https is allowed.
    requests.back().allowedSchemes = {"https"};
    requests.push_back(Request(server.Url("/header")));
    // Sent as it stands, the line break would end this header and begin another one.
    requests.back().headers = {{"X-Bad", "a\r\nInjected: yes"}};
    requests.push_back(Request(server.Url("/method")));
    // A space in the method would shift the parts of the request line and change the path that is
    // asked for.
    requests.back().method = "GET /other";

    HttpClient client;
    for (const auto& request : requests) {
        SCOPED_TRACE(request.url);
        const HttpOperation operation = client.Send(request);
        // Done without a single Poll, so a caller must be ready for an operation that has already
        // failed when Send returns.
        EXPECT_TRUE(operation.IsDone());
        EXPECT_EQ(operation.Response().result, HttpResult::ConnectionError);
        EXPECT_FALSE(operation.Response().error.empty());
        EXPECT_EQ(operation.Response().error.find("SCHEMESECRET"), std::string::npos);
        EXPECT_EQ(client.ActiveCount(), 0u);
    }
    // Gives a transfer started by mistake the chance to reach the server; without these polls the
    // count of 0 would prove little.
    for (int i = 0; i < 20; ++i) client.Poll();
    EXPECT_EQ(hits.load(), 0);
}

TEST(HttpClient, FileUrlIsReadWhenTheCallerAllowsIt) {
    const auto path = TempPath("source.txt");
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the request reads it.
    std::ofstream(path, std::ios::binary) << "catalogue contents";
    HttpClient client;
    HttpRequest request = Request("file://" + path.string());
    // File access has to be asked for; with the default list the same kind of address is refused
    // at Send.
    request.allowedSchemes = {"file", "http", "https"};
    const HttpOperation operation = client.Send(request);
    const HttpResponse& response = Finish(client, operation);
    EXPECT_EQ(response.result, HttpResult::Success) << response.error;
    EXPECT_EQ(response.body, "catalogue contents");

    request.url = "file://" + path.string() + ".absent";
    const HttpOperation missing = client.Send(request);
    // A file that does not exist ends as ConnectionError, the same result as a server that cannot
    // be reached.
    EXPECT_EQ(Finish(client, missing).result, HttpResult::ConnectionError);
    std::filesystem::remove(path);
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhenAskedAndOnlyWithinTheOrigin) {
    std::atomic<int> otherHits{0};
    // Stands for a foreign origin: the same host on another port. It answers any path and counts,
    // so one request that gets through is noticed.
    LoopbackHttpServer other([&](httplib::Server& s) {
        s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
            ++otherHits;
            res.set_content("stolen", "text/plain");
        });
    });
    // The handlers use the server's own port through a reference while it is being built. That
    // works because they read it only when a request comes in, after construction.
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get("/start", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/middle"); });
        s.Get("/middle", [&](const httplib::Request&, httplib::Response& res) {
            // A full address with the same scheme, host and port is still the same origin, so this
            // hop has to be followed like the relative one before it.
            res.set_redirect("http://127.0.0.1:" + std::to_string(server.Port()) + "/end", 307);
        });
        s.Get("/end", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Final", "1");
            res.set_content("arrived", "text/plain");
        });
        s.Get("/away", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(other.Url("/take?token=REDIRECTSECRET"));
        });
        s.Get("/hop-away",
              [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/away"); });
    });
    HttpClient client;

    const HttpOperation unfollowed = client.Send(Request(server.Url("/start")));
    const HttpResponse& first = Finish(client, unfollowed);
    // Without following, a redirect is an ordinary answer: it counts as Success and the caller
    // finds the target in Location.
    EXPECT_EQ(first.result, HttpResult::Success);
    EXPECT_EQ(first.responseCode, 302);
    ASSERT_NE(FindHeader(first, "Location"), nullptr);
    EXPECT_EQ(FindHeader(first, "Location")->value, "/middle");

    HttpRequest follow = Request(server.Url("/start"));
    follow.followRedirects = true;
    const HttpOperation followed = client.Send(follow);
    const HttpResponse& arrived = Finish(client, followed);
    EXPECT_EQ(arrived.result, HttpResult::Success) << arrived.error;
    EXPECT_EQ(arrived.responseCode, 200);
    EXPECT_EQ(arrived.body, "arrived");
    EXPECT_NE(FindHeader(arrived, "X-Final"), nullptr);
    // Only the headers of the last answer are kept. The Location lines of the two hops before it
    // are gone.
    EXPECT_EQ(FindHeader(arrived, "Location"), nullptr);

    // The first path leaves the origin at once, the second only after a hop that is allowed. Both
    // must fail, so the origin is checked at each hop and not just at the first.
    for (const char* path : {"/away", "/hop-away"}) {
        SCOPED_TRACE(path);
        follow.url = server.Url(path);
        const HttpOperation refused = client.Send(follow);
        const HttpResponse& response = Finish(client, refused);
        EXPECT_EQ(response.result, HttpResult::ConnectionError);
        EXPECT_NE(response.error.find("Redirect to another origin refused"), std::string::npos)
            << response.error;
        // The refused target has a token in its query, which the message must leave out.
        EXPECT_EQ(response.error.find("REDIRECTSECRET"), std::string::npos) << response.error;
    }
    EXPECT_EQ(otherHits.load(), 0);
}

// The cap has to work with an announced length and without one. The chunked answer names no size,
// so with a cap of 120 only counting the arriving bytes can stop it. Exactly 1000 bytes under a
// cap of 1000 pass, and a cap of 0 means no limit.
TEST(HttpClient, ResponseOverTheCapIsCutOffAndFails) {
    LoopbackHttpServer server([](httplib::Server& s) {
        s.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'a'), "text/plain");
        });
        s.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                // The offset is what has been written so far, so after 20 chunks of 50 bytes it is
                // 1000 and the body ends.
                if (offset >= 1000) {
                    sink.done();
                    return true;
                }
                const std::string chunk(50, 'b');
                return sink.write(chunk.data(), chunk.size());
            });
        });
    });
    HttpClient client;
    struct Case {
        std::string path;
        std::uint64_t cap;
        HttpResult result;
    };
    for (const Case& c :
         {Case{"/sized", 100, HttpResult::DataProcessingError},
          Case{"/chunked", 120, HttpResult::DataProcessingError}, Case{"/sized", 1000, HttpResult::Success},
          Case{"/chunked", 0, HttpResult::Success}}) {
        SCOPED_TRACE(c.path + " cap " + std::to_string(c.cap));
        HttpRequest request = Request(server.Url(c.path));
        request.maxResponseBytes = c.cap;
        const HttpOperation operation = client.Send(request);
        const HttpResponse& response = Finish(client, operation);
        EXPECT_EQ(response.result, c.result) << response.error;
        EXPECT_EQ(operation.Outcome().succeeded(), c.result == HttpResult::Success);
        if (c.result == HttpResult::Success) {
            EXPECT_EQ(response.body.size(), 1000u);
        } else {
            EXPECT_EQ(operation.Outcome().errorKind, ErrorKind::TooLarge);
            // Whatever was kept before the cut stays within the cap; the piece that would cross it
            // is not added in full.
            EXPECT_LE(response.body.size(), c.cap);
            // The message names the limit, so a reader can tell which cap was hit.
            EXPECT_NE(response.error.find(std::to_string(c.cap)), std::string::npos) << response.error;
        }
    }
}

TEST(HttpClient, DownloadStreamsTheBodyIntoTheFile) {
    const std::string payload(200000, 'z');
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get("/bundle", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload, "application/octet-stream");
        });
    });
    const auto path = TempPath("bundle.bin");
    HttpClient client;
    HttpRequest request = Request(server.Url("/bundle"));
    request.downloadPath = path.string();
    // The cap equals the size of the file, so a download may fill it exactly.
    request.maxResponseBytes = payload.size();
    std::string seen;
    // Writes into a local of the test, which therefore has to outlive the transfer. The pieces may
    // have any size, and only their joined text is compared.
    request.onDownloadBytes = [&](std::string_view piece) { seen += piece; };
    const HttpOperation operation = client.Send(request);
    EXPECT_FALSE(operation.Outcome().done);
    const HttpResponse& response = Finish(client, operation);
    ASSERT_EQ(response.result, HttpResult::Success) << response.error;
    // With a download path the bytes go to the file and body stays empty, while bytesReceived
    // still counts them.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(response.bytesReceived, payload.size());
    EXPECT_EQ(ReadFile(path), payload);
    // What the file got is what the caller saw on the way (so it can hash without reading back).
    EXPECT_EQ(seen, payload);
    const OperationResult outcome = operation.Outcome();
    EXPECT_TRUE(outcome.done);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.errorKind, ErrorKind::None);
    EXPECT_EQ(outcome.progress, 1.0f);
    std::filesystem::remove(path);
}

// The three cases fail in different ways: an error status, a body over the cap, and no connection.
// All share one path, and each must end with the file gone, so the check after the next Send
// proves that a new one was made.
TEST(HttpClient, FailedDownloadLeavesNoFileBehind) {
    LoopbackHttpServer server([](httplib::Server& s) {
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        s.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= 100000) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const std::string chunk(1000, 'q');
                                                 return sink.write(chunk.data(), chunk.size());
                                             });
        });
    });
    const auto path = TempPath("partial.bin");
    HttpClient client;
    struct Case {
        std::string url;
        HttpResult result;
        std::string body;
    };
    for (const Case& c : {Case{server.Url("/missing"), HttpResult::ProtocolError, "not here"},
                          Case{server.Url("/large"), HttpResult::DataProcessingError, ""},
                          Case{"http://127.0.0.1:" + std::to_string(LoopbackHttpServer::UnusedPort()) + "/",
                               HttpResult::ConnectionError, ""}}) {
        SCOPED_TRACE(c.url);
        HttpRequest request = Request(c.url);
        request.downloadPath = path.string();
        // Far below the 100000 bytes of "/large", so that download breaks off after part of it has
        // arrived, yet large enough for the short 404 text.
        request.maxResponseBytes = 5000;
        const HttpOperation operation = client.Send(request);
        // The file is created by Send itself, before any answer is known, which is why a failure
        // has to remove it again.
        EXPECT_TRUE(std::filesystem::exists(path));
        const HttpResponse& response = Finish(client, operation);
        EXPECT_EQ(response.result, c.result) << response.error;
        // The text of an error answer is given back in body although a download path was set, so
        // the caller can still read the server's message.
        EXPECT_EQ(response.body, c.body);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(HttpClient, DownloadIntoAnUnwritablePathFailsAtSend) {
    std::atomic<int> hits{0};
    LoopbackHttpServer server([&](httplib::Server& s) {
        s.Get("/bundle", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("data", "text/plain");
        });
    });
    HttpClient client;
    HttpRequest request = Request(server.Url("/bundle"));
    // The folder does not exist, so the file cannot be created. That is found out at Send, before
    // the server is asked for anything.
    request.downloadPath = (TempPath("no-such-dir") / "file.bin").string();
    const HttpOperation operation = client.Send(request);
    EXPECT_TRUE(operation.IsDone());
    // A local file problem counts as DataProcessingError, unlike the ConnectionError of a request
    // refused for its address.
    EXPECT_EQ(operation.Response().result, HttpResult::DataProcessingError);
    EXPECT_NE(operation.Response().error.find("download file"), std::string::npos);
    for (int i = 0; i < 20; ++i) client.Poll();
    EXPECT_EQ(hits.load(), 0);
}

// Serves 10 of 100 announced bytes on "/stall" ("/silent": none), then holds the rest back until released
// or the client hangs up; "/quick" answers at once.
class StallServer {
public:
    StallServer()
        : server_([this](httplib::Server& s) {
              s.Get("/quick", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("ok", "text/plain");
              });
              s.Get("/(stall|silent)", [this](const httplib::Request& req, httplib::Response& res) {
                  const bool silent = req.path == "/silent";
                  res.set_content_provider(
                      100, "application/octet-stream",
                      [this, silent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                          // The first call comes with offset 0 and sends the 10 bytes; the next
                          // one comes with offset 10 and falls through to the wait. In silent mode
                          // the first call waits already.
                          if (offset == 0 && !silent) return sink.write("0123456789", 10);
                          // At most 500 waits of 20 ms, about 10 seconds, so a handler ends even
                          // if nobody releases it. The short steps let it look for a lost client
                          // in between.
                          for (int i = 0; i < 500 && !gate_.WaitFor(20ms); ++i) {
                              if (!sink.is_writable()) {
                                  clientGone_ = true;
                                  return false;
                              }
                          }
                          // Ends the answer short of the 100 bytes it announced.
                          return false;
                      });
              });
          }) {}
    ~StallServer() { gate_.Release(); }  // before the server member stops and joins its handlers

    std::string Url(std::string_view path) const { return server_.Url(path); }
    bool ClientGone() const { return clientGone_; }

private:
    // The gate and the flag are declared before the server, so they are destroyed after it, when
    // its handlers no longer use them.
    Gate gate_;
    // Written by a handler thread and read by the test, hence atomic.
    std::atomic<bool> clientGone_{false};
    LoopbackHttpServer server_;
};

TEST(HttpClient, StalledResponseNeverBlocksPollOrOtherRequests) {
    StallServer server;
    HttpClient client;
    {
        const HttpOperation stalled = client.Send(Request(server.Url("/stall")));
        // Waits for the point where all the bytes the server will give have arrived, so from here
        // on the transfer is truly stuck.
        ASSERT_TRUE(PollUntil(client, [&] { return stalled.Response().bytesReceived == 10; }));

        int polls = 0;
        // None of these calls may wait for the missing bytes; each has to return with nothing to
        // do.
        for (; polls < 1000; ++polls) client.Poll();
        EXPECT_EQ(polls, 1000);
        EXPECT_FALSE(stalled.IsDone());
        EXPECT_EQ(stalled.Response().result, HttpResult::InProgress);
        EXPECT_EQ(stalled.Response().expectedBytes, 100);
        // 10 of 100 announced bytes.
        EXPECT_FLOAT_EQ(stalled.Progress(), 0.1f);

        const HttpOperation quick = client.Send(Request(server.Url("/quick")));
        // A second request completes while the first still hangs, so the two do not queue behind
        // each other.
        EXPECT_EQ(Finish(client, quick).body, "ok");
        EXPECT_FALSE(stalled.IsDone());
        EXPECT_EQ(client.ActiveCount(), 1u);
    }
    // Leaving the block destroyed the stalled operation, which ended its request without a call to
    // Abort.
    EXPECT_EQ(client.ActiveCount(), 0u);
    // The connection really is closed: the handler notices during one of its short waits that it
    // can no longer write.
    EXPECT_TRUE(PollUntil(client, [&] { return server.ClientGone(); }));
}

TEST(HttpClient, UnfinishedRequestEndsWhenAbortedReplacedOrItsClientGoes) {
    StallServer server;
    const auto path = TempPath("aborted.bin");
    // Builds a new request each time. The download path lets the test check that an abort removes
    // the partial file as well.
    auto stalledDownload = [&] {
        HttpRequest request = Request(server.Url("/stall"));
        request.downloadPath = path.string();
        return request;
    };

    HttpClient client;
    HttpOperation operation = client.Send(stalledDownload());
    ASSERT_TRUE(PollUntil(client, [&] { return operation.Response().bytesReceived == 10; }));
    operation.Abort();
    // Abort takes effect at once, without a Poll in between, and the partial file is gone by the
    // time it returns.
    EXPECT_TRUE(operation.IsDone());
    EXPECT_EQ(operation.Response().result, HttpResult::ConnectionError);
    EXPECT_EQ(operation.Response().error, "Request aborted");
    EXPECT_EQ(operation.Outcome().errorKind, ErrorKind::Aborted);
    EXPECT_EQ(client.ActiveCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));

    operation = client.Send(Request(server.Url("/stall")));
    // Assigning over a running operation ends the old request, so one is active afterwards and not
    // two.
    operation = client.Send(Request(server.Url("/stall")));
    EXPECT_EQ(client.ActiveCount(), 1u);

    // Moving hands the running request over without ending it. The source is left invalid and owns
    // nothing.
    HttpOperation moved = std::move(operation);
    EXPECT_FALSE(operation.Valid());
    EXPECT_EQ(client.ActiveCount(), 1u);
    {
        HttpClient shortLived;
        // The assignment ends the request at the first client and takes over one that belongs to
        // another client, so the two counts change in opposite directions.
        moved = shortLived.Send(Request(server.Url("/stall")));
        EXPECT_EQ(client.ActiveCount(), 0u);
        EXPECT_EQ(shortLived.ActiveCount(), 1u);
    }
    // The client is gone, but the operation outlives it: its request was ended as failed, and the
    // result can still be read.
    EXPECT_TRUE(moved.IsDone());
    EXPECT_EQ(moved.Response().result, HttpResult::ConnectionError);
}

TEST(HttpClient, StalledTransferFailsAfterTheLowSpeedTime) {
    StallServer server;
    HttpClient client;
    HttpRequest request = Request(server.Url("/silent"));
    // One second without progress is enough to give up. The server would hold the answer for about
    // 10 seconds, so the end has to come from the client.
    request.lowSpeedSeconds = 1;
    const HttpOperation operation = client.Send(request);
    ASSERT_TRUE(PollUntil(
        client, [&] { return operation.IsDone(); }, 10s));
    EXPECT_EQ(operation.Response().result, HttpResult::ConnectionError);
    // The status line had arrived before the stall, so the code is 200 although the request
    // failed. Callers have to look at the result, not at the code alone.
    EXPECT_EQ(operation.Response().responseCode, 200);
    EXPECT_FALSE(operation.Response().error.empty());
}

}  // namespace
}  // namespace engine
