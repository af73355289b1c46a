/*
 * Exercises the WebSocket client against a local TLS peer: opening, sending, closing from either
 * side, refused connections and the cap on queued sends. Connect and Close only start a change of
 * state; the tests then step the world through WaitUntil until a callback or the state shows the
 * outcome. A Recorder attached before Connect gathers what the callbacks deliver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/net/WebSocket.h"
#include "support/VoiceServicePeer.h"

namespace engine {
namespace {

using testsupport::VoiceServicePeer;

// Opens and messages share one list so that their order can be checked; errors are kept apart,
// which lets a test demand an empty list of either kind.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::string> errors;
    bool closed = false;
    WebSocketCloseCode code = WebSocketCloseCode::NotSet;

    // The callbacks capture this, so a Recorder must stay at the same address for as long as the
    // socket can call them.
    void Attach(WebSocket& ws) {
        ws.OnOpen = [this] { events.push_back("open"); };
        ws.OnMessage = [this](const std::string& text) { events.push_back("message " + text); };
        ws.OnError = [this](const std::string& message) { errors.push_back(message); };
        ws.OnClose = [this](WebSocketCloseCode c, const std::string&) {
            closed = true;
            code = c;
        };
    }
};

// The key goes into the query as it is, without escaping, so it may hold only characters that are
// valid there.
std::string ChatUrl(const VoiceServicePeer& peer, const std::string& key) {
    return "wss://127.0.0.1:" + std::to_string(peer.port()) + "/v0/evi/chat?api_key=" + key +
           "&config_id=" + VoiceServicePeer::kConfigId;
}

TEST(WebSocket, OpensOnTheMainThreadExchangesTextAndClosesNormally) {
    World world;
    VoiceServicePeer peer;
    WebSocket ws(world, ChatUrl(peer, VoiceServicePeer::kApiKey));
    Recorder r;
    r.Attach(ws);
    // Closed is the state before Connect as well as after a close, so waiting for a close has to
    // look at the callback's flag instead.
    EXPECT_EQ(ws.State(), WebSocketState::Closed);
    ws.Connect();
    EXPECT_EQ(ws.State(), WebSocketState::Connecting);
    EXPECT_FALSE(ws.SendText("early"));
    // The wait also ends on a close, so a failed connection shows its error at once rather than
    // running into the timeout.
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return !r.events.empty() || r.closed; }));
    ASSERT_EQ(r.events, std::vector<std::string>{"open"}) << (r.errors.empty() ? "" : r.errors[0]);
    EXPECT_EQ(ws.State(), WebSocketState::Open);
    EXPECT_TRUE(ws.IsAlive());

    // The peer answers text that is not JSON with an error message, so one send proves both
    // directions.
    EXPECT_TRUE(ws.SendText("not json"));
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return r.events.size() >= 2; }));
    EXPECT_NE(r.events[1].find("\"type\":\"error\""), std::string::npos) << r.events[1];

    ws.Close();
    EXPECT_EQ(ws.State(), WebSocketState::Closing);
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return r.closed; }));
    EXPECT_EQ(r.code, WebSocketCloseCode::Normal);
    EXPECT_EQ(ws.State(), WebSocketState::Closed);
    EXPECT_FALSE(ws.SendText("late"));
    // The streamed element is evaluated only when the check fails, and then the list has at least
    // one entry.
    EXPECT_TRUE(r.errors.empty()) << r.errors[0];
}

TEST(WebSocket, RefusedUpgradeAndUntrustedCertificateAreErrorsWithoutTheKey) {
    World world;
    VoiceServicePeer peer;
    struct Case {
        const char* name;
        std::string key;
        bool trustCertificate;
        const char* expected;
    };
    const std::string wrongKey = "WrongKeyWrongKeyWrongKeyWrongKeyWrongKeyWrongKey";
    // Each case spoils one thing: the first has the right key but no CA file, the second has the
    // CA file but a wrong key. Both must end with one error and an abnormal close, and the error
    // text must not contain the key, although the URL does.
    for (const Case& c : {Case{"untrusted", VoiceServicePeer::kApiKey, false, "not trusted"},
                          Case{"wrong key", wrongKey, true, "HTTP 401"}}) {
        WebSocketOptions options;
        if (c.trustCertificate) options.extraCaFile = Settings::Current().voiceServiceCaFile.string();
        WebSocket ws(world, ChatUrl(peer, c.key), {}, options);
        Recorder r;
        r.Attach(ws);
        ws.Connect();
        ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return r.closed; })) << c.name;
        EXPECT_TRUE(r.events.empty()) << c.name;
        ASSERT_EQ(r.errors.size(), 1u) << c.name;
        EXPECT_NE(r.errors[0].find(c.expected), std::string::npos) << c.name << ": " << r.errors[0];
        EXPECT_EQ(r.errors[0].find(c.key), std::string::npos) << c.name;
        EXPECT_EQ(r.code, WebSocketCloseCode::Abnormal) << c.name;
        EXPECT_EQ(ws.State(), WebSocketState::Closed) << c.name;
    }
    // Two connections failed but one refusal is counted: the untrusted certificate stops the
    // handshake before any key is sent, so only the wrong key reaches the peer's check.
    EXPECT_EQ(peer.server().Stats().refused, 1u);
}

TEST(WebSocket, ServiceClosingTheConnectionEndsInClosed) {
    World world;
    VoiceServicePeer peer;
    WebSocket ws(world, ChatUrl(peer, VoiceServicePeer::kApiKey));
    Recorder r;
    r.Attach(ws);
    ws.Connect();
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return ws.State() == WebSocketState::Open; }));
    peer.server().CloseAll();
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return r.closed; }));
    // A close started by the service gives the same normal code as one started here, and no Close
    // call is needed to reach Closed.
    EXPECT_EQ(r.code, WebSocketCloseCode::Normal);
    EXPECT_FALSE(ws.IsAlive());
    EXPECT_FALSE(ws.SendText("after"));
}

TEST(WebSocket, SendsRefusedByTheBacklogCapAreLoggedOncePerRun) {
    World world;
    VoiceServicePeer peer;
    WebSocketOptions options;
    options.extraCaFile = Settings::Current().voiceServiceCaFile.string();
    // A 2000-byte text exceeds this cap even with an empty queue, while two sends of "small" add
    // only 10 bytes and fit even if nothing has gone out yet.
    options.maxQueuedSendBytes = 1000;
    WebSocket ws(world, ChatUrl(peer, VoiceServicePeer::kApiKey), {}, options);
    ws.Connect();
    ASSERT_TRUE(VoiceServicePeer::WaitUntil(world, [&] { return ws.State() == WebSocketState::Open; }));
    // Capturing starts once the socket is open, so messages from connecting do not disturb the
    // exact counts below: one error for three refusals, one line on recovery, one error for the
    // next run.
    ScopedLogCapture log;
    const std::string big(2000, 'x');  // never fits under the cap
    const auto refusals = [&] { return log->CountLevel(LogLevel::Error); };
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(ws.SendText(big));
    EXPECT_EQ(refusals(), 1u);
    EXPECT_TRUE(log->ContainsSubstring("WebSocket send refused: 2000 bytes")) << log->Texts()[0];
    EXPECT_TRUE(ws.SendText("small"));
    EXPECT_TRUE(log->Contains("WebSocket sends go through again after 3 refused"));
    EXPECT_TRUE(ws.SendText("small"));
    EXPECT_EQ(log->Texts().size(), 2u);  // nothing while sends go through
    EXPECT_FALSE(ws.SendText(big));
    EXPECT_EQ(refusals(), 2u);  // a new run of refusals
    EXPECT_EQ(log->Texts().size(), 3u);
}

TEST(WebSocket, OnlySecureAddressesAreOpened) {
    World world;
    WebSocket ws(world, "ws://127.0.0.1:1/x");
    Recorder r;
    r.Attach(ws);
    ws.Connect();
    // A single step of zero time is enough for the refusal to be reported, with no peer running
    // and no waiting on the network.
    world.Step(0);
    EXPECT_TRUE(r.closed);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(ws.State(), WebSocketState::Closed);
}

}  // namespace
}  // namespace engine
