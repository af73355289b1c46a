#include "services/CostumeServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>

#include "services/CostumeStore.h"
#include "services/SecretDigest.h"

namespace costume {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kEquipments = "/api/bexo-ingame/equipments";
constexpr const char* kBalance = "/api/bexo-ingame/balance";
constexpr const char* kEquippedItem = "/api/bexo-ingame/equipped-item";
constexpr const char* kPurchasedEquipments = "/api/bexo-ingame/purchased-equipments";
constexpr const char* kUpdateWalletBalance = "/api/bexo-ingame/update-wallet-balance";
constexpr const char* kEquipmentPurchase = "/api/bexo-ingame/equipment-purchase";

void Reply(ServiceReply& res, int status, bool success, std::string_view message,
           std::optional<Json> data = std::nullopt) {
    Json body = {{"success", success}, {"message", message}};
    if (data) body["data"] = std::move(*data);
    res.status = status;
    res.body = body.dump();
    res.contentType = "application/json";
}

void Fail(ServiceReply& res, int status, std::string_view message) {
    Reply(res, status, false, message);
}

ServiceReply Failure(int status, std::string_view message) {
    ServiceReply res;
    Fail(res, status, message);
    return res;
}

Json ToJson(const CostumeEntry& e) {
    return {{"id", e.id},
            {"user_id", e.userId},
            {"character_id", e.characterId},
            {"equipment_id", e.equipmentId},
            {"equipment_type_id", e.equipmentTypeId},
            {"equipment_part_id", e.equipmentPartId},
            {"created_at", e.createdAt},
            {"updated_at", e.updatedAt},
            {"equipment_product_id", e.equipmentProductId},
            {"part_name", e.partName},
            {"name", e.name}};
}

Json ToJson(const PurchasedEntry& e) {
    return {{"id", e.id},
            {"user_id", e.userId},
            {"equipment_id", e.equipmentId},
            {"obtained_type_id", e.obtainedTypeId},
            {"created_at", e.createdAt},
            {"updated_at", e.updatedAt}};
}

Json ToJson(const Balance& b) {
    return {{"currency_type_id", b.currencyTypeId}, {"currency_value", b.currencyValue}};
}

template <typename T>
Json ToJsonList(const std::vector<T>& items) {
    Json list = Json::array();
    for (const T& item : items) list.push_back(ToJson(item));
    return list;
}

std::optional<std::int64_t> Int32Member(const nlohmann::json& body, const char* name) {
    const auto it = body.find(name);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(kMax)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < kMin || value > kMax) return std::nullopt;
    return value;
}

// Parses the body as a JSON object with the named 32-bit integer members; other members are ignored. On
// failure answers 400 and returns false.
bool ReadBody(const ServiceRequest& req, ServiceReply& res,
              std::initializer_list<std::pair<const char*, std::int64_t*>> members) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        Fail(res, 400, "Invalid JSON");
        return false;
    }
    if (!body.is_object()) {
        Fail(res, 400, "Body must be a JSON object");
        return false;
    }
    for (const auto& [name, target] : members) {
        const auto value = Int32Member(body, name);
        if (!value) {
            Fail(res, 400, std::string("Missing or invalid member: ") + name);
            return false;
        }
        *target = *value;
    }
    return true;
}

// Answers a refused write; returns false when the write went through.
bool FailWrite(ServiceReply& res, WriteStatus status) {
    switch (status) {
        case WriteStatus::Ok:
            return false;
        case WriteStatus::UnknownEquipment:
            Fail(res, 404, "Unknown equipment");
            break;
        case WriteStatus::UnknownCurrency:
            Fail(res, 400, "Unknown currency type");
            break;
        case WriteStatus::InvalidAmount:
            Fail(res, 400, "Invalid amount");
            break;
        case WriteStatus::InsufficientBalance:
            Fail(res, 409, "Insufficient balance");
            break;
        case WriteStatus::BalanceOutOfRange:
            Fail(res, 409, "Balance out of range");
            break;
        case WriteStatus::AlreadyPurchased:
            Fail(res, 409, "Already purchased");
            break;
    }
    return true;
}

// The token of "Bearer <token>"; the scheme is case-insensitive.
std::optional<std::string_view> BearerToken(std::string_view authorization) {
    constexpr std::string_view kScheme = "bearer ";
    if (authorization.size() <= kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = authorization[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kScheme[i]) return std::nullopt;
    }
    return authorization.substr(kScheme.size());
}

std::string ErrorMessage(int status) {
    switch (status) {
        case 400:
            return "Bad request";
        case 404:
            return "Not found";
        case 405:
            return "Method not allowed";
        case 408:
            return "Request timeout";
        case 413:
            return "Payload too large";
        case 431:
            return "Request header too large";
        case 503:
            return "Too many connections";
        default:
            return status >= 500 ? "Internal error" : "Request refused";
    }
}

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string_view View(beast::string_view v) {
    return {v.data(), v.size()};
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Where a connection is, for Stop: one waiting for (part of) a request is dropped, one being answered
// finishes first.
enum class Phase { Waiting, Answering };

struct Connection {
    beast::tcp_stream* stream = nullptr;
    asio::any_io_executor executor;
    Phase phase = Phase::Waiting;
};

}  // namespace

std::optional<std::string_view> ServiceRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameNoCase(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

struct CostumeServer::Impl {
    Impl(CostumeStore& s, Settings settings)
        : store(s), keyDigest(Sha256Hex(settings.secretKey)), config(std::move(settings)) {
        config.secretKey.clear();  // only the digest is kept
    }

    using UserHandler = void (Impl::*)(std::int64_t, const ServiceRequest&, ServiceReply&);

    struct CostumeRoute {
        const char* method;
        const char* path;
        UserHandler handler;
    };

    // What to do with a request once its head is in.
    struct Plan {
        std::optional<ServiceReply> early;  // answered without reading the body
        const CostumeRoute* costume = nullptr;
        std::int64_t user = 0;
        const ServiceRoute* route = nullptr;
    };

    std::optional<std::int64_t> Authenticate(const ServiceRequest& req) const {
        // Both checks always run, so the answer time does not tell which credential was wrong.
        const auto key = req.Header("SecretKey");
        const bool keyKnown = key && SameDigest(Sha256Hex(std::string(*key)), keyDigest);
        std::optional<std::int64_t> user;
        const std::string authorization(req.Header("Authorization").value_or(""));
        if (const auto token = BearerToken(authorization)) {
            user = store.FindUserByToken(*token);
        }
        if (!keyKnown) return std::nullopt;
        return user;
    }

    void GetEquipments(std::int64_t user, const ServiceRequest&, ServiceReply& res) {
        Reply(res, 200, true, "Equipments retrieved", ToJsonList(store.Catalogue(user)));
    }

    void GetBalance(std::int64_t user, const ServiceRequest&, ServiceReply& res) {
        Reply(res, 200, true, "Balance retrieved", ToJsonList(store.Balances(user)));
    }

    void GetEquippedItem(std::int64_t user, const ServiceRequest&, ServiceReply& res) {
        Reply(res, 200, true, "Equipped item retrieved", ToJsonList(store.EquippedItems(user)));
    }

    void PostEquippedItem(std::int64_t user, const ServiceRequest& req, ServiceReply& res) {
        EquippedItem item;
        if (!ReadBody(req, res,
                      {{"character_id", &item.characterId},
                       {"equipment_id", &item.equipmentId},
                       {"equipment_type_id", &item.equipmentTypeId},
                       {"equipment_part_id", &item.equipmentPartId}})) {
            return;
        }
        const auto result = store.SetEquippedItem(user, item);
        if (FailWrite(res, result.status)) return;
        Reply(res, 200, true, "Equipped item updated", Json::array({ToJson(*result.value)}));
    }

    void GetPurchasedEquipments(std::int64_t user, const ServiceRequest&, ServiceReply& res) {
        Reply(res, 200, true, "Purchased equipments retrieved", ToJsonList(store.PurchasedEquipments(user)));
    }

    void PostWalletBalance(std::int64_t user, const ServiceRequest& req, ServiceReply& res) {
        CurrencyChange change;
        if (!ReadBody(
                req, res,
                {{"currency_value", &change.currencyValue}, {"currency_type_id", &change.currencyTypeId}})) {
            return;
        }
        const auto result = store.UpdateWalletBalance(user, change);
        if (FailWrite(res, result.status)) return;
        Reply(res, 200, true, "Wallet balance updated", ToJsonList(*result.value));
    }

    void PostEquipmentPurchase(std::int64_t user, const ServiceRequest& req, ServiceReply& res) {
        EquipmentPurchase purchase;
        if (!ReadBody(req, res,
                      {{"product_id", &purchase.productId},
                       {"currency_value", &purchase.currencyValue},
                       {"currency_type_id", &purchase.currencyTypeId},
                       {"status_id", &purchase.statusId},
                       {"obtained_type_id", &purchase.obtainedTypeId}})) {
            return;
        }
        const auto result = store.Purchase(user, purchase);
        if (FailWrite(res, result.status)) return;
        Reply(res, 200, true, "Equipment purchased", Json::array({ToJson(*result.value)}));
    }

    static constexpr CostumeRoute kCostumeRoutes[] = {
        {"GET", kEquipments, &Impl::GetEquipments},
        {"GET", kBalance, &Impl::GetBalance},
        {"GET", kEquippedItem, &Impl::GetEquippedItem},
        {"POST", kEquippedItem, &Impl::PostEquippedItem},
        {"GET", kPurchasedEquipments, &Impl::GetPurchasedEquipments},
        {"POST", kUpdateWalletBalance, &Impl::PostWalletBalance},
        {"POST", kEquipmentPurchase, &Impl::PostEquipmentPurchase},
    };

    // Routing and credentials on the head alone.
    Plan Decide(const ServiceRequest& head) const {
        Plan plan;
        std::string allow;
        for (const CostumeRoute& r : kCostumeRoutes) {
            if (head.path != r.path) continue;
            if (head.method == r.method) {
                plan.costume = &r;
                break;
            }
            allow += allow.empty() ? r.method : std::string(", ") + r.method;
        }
        if (!plan.costume) {
            for (const ServiceRoute& r : config.routes) {
                if (head.path != r.path) continue;
                if (head.method == r.method) {
                    plan.route = &r;
                    break;
                }
                allow += allow.empty() ? r.method : ", " + r.method;
            }
        }
        if (plan.costume) {
            const auto user = Authenticate(head);
            if (!user) {
                plan.early = Failure(401, "Unauthorized");
            } else {
                plan.user = *user;
            }
        } else if (plan.route) {
            if (plan.route->admit) plan.early = plan.route->admit(head);
        } else if (!allow.empty()) {
            plan.early = Failure(405, "Method not allowed");
            plan.early->headers.emplace_back("Allow", allow);
        } else {
            plan.early = Failure(404, ErrorMessage(404));
        }
        return plan;
    }

    ServiceReply Run(const Plan& plan, const ServiceRequest& req) {
        try {
            if (plan.costume) {
                ServiceReply res;
                (this->*(plan.costume->handler))(plan.user, req, res);
                return res;
            }
            return plan.route->handle(req);
        } catch (const std::exception& e) {
            if (config.log) config.log(req.method + " " + req.path + " failed: " + e.what());
        } catch (...) {
            if (config.log) config.log(req.method + " " + req.path + " failed: unknown error");
        }
        return Failure(500, "Internal error");
    }

    void Log(const ServiceRequest& req, int status) const {
        // The path only: neither the query string nor any header reaches the log.
        if (config.log) config.log(req.method + " " + req.path + " " + std::to_string(status));
    }

    static ServiceRequest HeadOf(const http::request<http::string_body>& message) {
        ServiceRequest req;
        req.method = std::string(View(message.method_string()));
        const std::string_view target = View(message.target());
        req.path = std::string(target.substr(0, target.find('?')));
        for (const auto& field : message)
            req.headers.emplace_back(View(field.name_string()), View(field.value()));
        return req;
    }

    asio::awaitable<void> Write(beast::tcp_stream& stream, const ServiceReply& reply, unsigned version,
                                bool keepAlive, beast::error_code& ec) {
        http::response<http::string_body> res{static_cast<http::status>(reply.status), version};
        res.set(http::field::content_type, reply.contentType);
        for (const auto& [name, value] : reply.headers) res.set(name, value);
        res.keep_alive(keepAlive);
        res.body() = reply.body;
        res.prepare_payload();
        stream.expires_after(config.writeTimeout);
        co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    }

    // One connection, one straight coroutine: wait for a request, read its head, decide, read its body,
    // answer; again while keep-alive allows.
    asio::awaitable<void> Session(tcp::socket socket) {
        beast::tcp_stream stream(std::move(socket));
        Connection self{&stream, stream.get_executor(), Phase::Waiting};
        if (!Register(self)) {
            co_return;
        }
        beast::flat_buffer buffer(config.maxHeaderBytes + config.maxBodyBytes + 4096);
        beast::error_code ec;
        for (std::size_t served = 0; !stopping; ++served) {
            self.phase = Phase::Waiting;
            // An idle connection may wait idleTimeout for its next request; once a byte of it is in, the
            // whole head has headerTimeout.
            if (buffer.size() == 0) {
                stream.expires_after(served == 0 ? config.headerTimeout : config.idleTimeout);
                const std::size_t n = co_await stream.async_read_some(
                    buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
                buffer.commit(n);
            }
            http::request_parser<http::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(config.maxHeaderBytes));
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // judged after the head
            stream.expires_after(config.headerTimeout);
            co_await http::async_read_header(stream, buffer, parser,
                                             asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                int status = 0;
                if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
                    status = 431;
                } else if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
                           ec != asio::error::operation_aborted && ec != asio::error::eof &&
                           ec != asio::error::connection_reset) {
                    status = 400;
                }
                if (status != 0) {
                    self.phase = Phase::Answering;
                    co_await Write(stream, Failure(status, ErrorMessage(status)), 11, false, ec);
                }
                break;
            }
            ServiceRequest req = HeadOf(parser.get());
            const unsigned version = parser.get().version();
            const bool hasBody = !parser.is_done();
            Plan plan = Decide(req);

            bool keepAlive = parser.get().keep_alive() && served + 1 < config.maxRequestsPerConnection;
            std::optional<ServiceReply> reply = std::move(plan.early);
            if (!reply && hasBody) {
                const auto length = parser.content_length();
                if (length && *length > config.maxBodyBytes) {
                    reply = Failure(413, ErrorMessage(413));
                } else {
                    if (SameNoCase(View(parser.get()[http::field::expect]), "100-continue")) {
                        http::response<http::empty_body> proceed{http::status::continue_, version};
                        stream.expires_after(config.writeTimeout);
                        co_await http::async_write(stream, proceed,
                                                   asio::redirect_error(asio::use_awaitable, ec));
                        if (ec) break;
                    }
                    // Counted as it arrives: a chunked body fails here as soon as it passes the cap.
                    parser.body_limit(config.maxBodyBytes);
                    stream.expires_after(config.bodyTimeout);
                    co_await http::async_read(stream, buffer, parser,
                                              asio::redirect_error(asio::use_awaitable, ec));
                    if (ec == http::error::body_limit) {
                        reply = Failure(413, ErrorMessage(413));
                    } else if (ec == beast::error::timeout || ec == asio::error::operation_aborted) {
                        Log(req, 408);
                        break;  // the stream is closed; nobody to answer
                    } else if (ec) {
                        if (ec == http::error::end_of_stream || ec == asio::error::eof ||
                            ec == asio::error::connection_reset)
                            break;
                        reply = Failure(400, ErrorMessage(400));
                    }
                    if (reply) {
                        keepAlive = false;
                    } else {
                        req.body = std::move(parser.get().body());
                    }
                }
            }
            // A body left unread would be taken for the next request.
            if (reply && !parser.is_done()) keepAlive = false;

            self.phase = Phase::Answering;
            if (!reply) reply = Run(plan, req);
            Log(req, reply->status);
            if (stopping) keepAlive = false;
            co_await Write(stream, *reply, version, keepAlive, ec);
            if (ec || !keepAlive) break;
        }
        Unregister(self);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
    }

    asio::awaitable<void> Accept() {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket = co_await acceptor->async_accept(
                asio::make_strand(*io), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) {
                if (!acceptor->is_open() || stopping) co_return;
                continue;  // a connection that went away before it was taken, or out of descriptors
            }
            auto executor = socket.get_executor();
            asio::co_spawn(executor, Session(std::move(socket)), asio::detached);
        }
    }

    bool Register(Connection& c) {
        std::lock_guard lock(connectionsMutex);
        if (stopping || connections.size() >= config.maxConnections) return false;
        connections.insert(&c);
        return true;
    }

    void Unregister(Connection& c) {
        std::lock_guard lock(connectionsMutex);
        connections.erase(&c);
    }

    CostumeStore& store;
    const std::string keyDigest;
    Settings config;

    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<tcp::acceptor> acceptor;
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    std::mutex connectionsMutex;
    std::unordered_set<Connection*> connections;
};

CostumeServer::CostumeServer(CostumeStore& store, Settings settings) {
    if (settings.secretKey.empty()) throw std::invalid_argument("costume server: the secret key is empty");
    impl_ = std::make_unique<Impl>(store, std::move(settings));
}

CostumeServer::~CostumeServer() {
    Stop();
}

int CostumeServer::Start(const std::string& host, int port) {
    if (impl_->io) throw std::logic_error("costume server: already started");
    const std::string where = host + ":" + std::to_string(port);
    if (port < 0 || port > 65535) throw std::runtime_error("costume server: invalid port in " + where);

    auto io = std::make_unique<asio::io_context>();
    auto acceptor = std::make_unique<tcp::acceptor>(*io);
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("costume server: cannot listen on " + where);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    // Address reuse keeps restarts quick; no port sharing, so a taken port stays an error.
    acceptor->open(endpoint.protocol(), ec);
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("costume server: cannot listen on " + where);
    const int bound = acceptor->local_endpoint().port();

    impl_->stopping = false;
    impl_->io = std::move(io);
    impl_->acceptor = std::move(acceptor);
    asio::co_spawn(impl_->acceptor->get_executor(), impl_->Accept(), asio::detached);
    unsigned threads = impl_->config.ioThreads;
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < threads; ++i) impl_->threads.emplace_back([io = impl_->io.get()] { io->run(); });
    impl_->running = true;
    return bound;
}

void CostumeServer::Stop() {
    if (!impl_->io) return;
    impl_->stopping = true;
    asio::post(impl_->acceptor->get_executor(), [acceptor = impl_->acceptor.get()] {
        beast::error_code ignored;
        acceptor->close(ignored);
    });
    {
        std::lock_guard lock(impl_->connectionsMutex);
        for (Connection* c : impl_->connections) {
            // On the connection's own strand, where its phase is written.
            asio::post(c->executor, [impl = impl_.get(), c] {
                std::lock_guard inner(impl->connectionsMutex);
                if (impl->connections.count(c) && c->phase == Phase::Waiting) c->stream->cancel();
            });
        }
    }
    for (std::thread& t : impl_->threads) t.join();
    impl_->threads.clear();
    impl_->running = false;
    impl_->acceptor.reset();
    impl_->io.reset();
}

bool CostumeServer::IsRunning() const {
    return impl_->running;
}

}  // namespace costume
