#include "services/CostumeServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "services/CostumeStore.h"
#include "services/FeedbackEndpoint.h"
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

// Idle keep-alive connections hold a worker, and Stop waits for them: keep that short.
constexpr time_t kKeepAliveSeconds = 1;

void Reply(httplib::Response& res, int status, bool success, std::string_view message,
           std::optional<Json> data = std::nullopt) {
    Json body = {{"success", success}, {"message", message}};
    if (data) body["data"] = std::move(*data);
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void Fail(httplib::Response& res, int status, std::string_view message) {
    Reply(res, status, false, message);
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
bool ReadBody(const httplib::Request& req, httplib::Response& res,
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
bool FailWrite(httplib::Response& res, WriteStatus status) {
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
        case 413:
            return "Payload too large";
        case 414:
            return "URI too long";
        default:
            return status >= 500 ? "Internal error" : "Request refused";
    }
}

}  // namespace

struct CostumeServer::Impl {
    Impl(CostumeStore& s, Settings settings)
        : store(s),
          keyDigest(Sha256Hex(settings.secretKey)),
          maxBodyBytes(settings.maxBodyBytes),
          log(std::move(settings.log)),
          feedback(settings.feedback) {}

    using UserHandler = void (Impl::*)(std::int64_t, const httplib::Request&, httplib::Response&);

    std::optional<std::int64_t> Authenticate(const httplib::Request& req) const {
        // Both checks always run, so the answer time does not tell which credential was wrong.
        const bool keyKnown = req.has_header("SecretKey") &&
                              SameDigest(Sha256Hex(req.get_header_value("SecretKey")), keyDigest);
        std::optional<std::int64_t> user;
        const std::string authorization = req.get_header_value("Authorization");
        if (const auto token = BearerToken(authorization)) {
            user = store.FindUserByToken(*token);
        }
        if (!keyKnown) return std::nullopt;
        return user;
    }

    httplib::Server::Handler WithUser(UserHandler handler) {
        return [this, handler](const httplib::Request& req, httplib::Response& res) {
            const auto user = Authenticate(req);
            if (!user) {
                Fail(res, 401, "Unauthorized");
                return;
            }
            (this->*handler)(*user, req, res);
        };
    }

    void GetEquipments(std::int64_t user, const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, true, "Equipments retrieved", ToJsonList(store.Catalogue(user)));
    }

    void GetBalance(std::int64_t user, const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, true, "Balance retrieved", ToJsonList(store.Balances(user)));
    }

    void GetEquippedItem(std::int64_t user, const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, true, "Equipped item retrieved", ToJsonList(store.EquippedItems(user)));
    }

    void PostEquippedItem(std::int64_t user, const httplib::Request& req, httplib::Response& res) {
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

    void GetPurchasedEquipments(std::int64_t user, const httplib::Request&, httplib::Response& res) {
        Reply(res, 200, true, "Purchased equipments retrieved", ToJsonList(store.PurchasedEquipments(user)));
    }

    void PostWalletBalance(std::int64_t user, const httplib::Request& req, httplib::Response& res) {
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

    void PostEquipmentPurchase(std::int64_t user, const httplib::Request& req, httplib::Response& res) {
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

    void Configure(httplib::Server& server) {
        server.Get(kEquipments, WithUser(&Impl::GetEquipments));
        server.Get(kBalance, WithUser(&Impl::GetBalance));
        server.Get(kEquippedItem, WithUser(&Impl::GetEquippedItem));
        server.Post(kEquippedItem, WithUser(&Impl::PostEquippedItem));
        server.Get(kPurchasedEquipments, WithUser(&Impl::GetPurchasedEquipments));
        server.Post(kUpdateWalletBalance, WithUser(&Impl::PostWalletBalance));
        server.Post(kEquipmentPurchase, WithUser(&Impl::PostEquipmentPurchase));

        const auto notAllowed = [](const char* allow) {
            return [allow](const httplib::Request&, httplib::Response& res) {
                res.set_header("Allow", allow);
                Fail(res, 405, "Method not allowed");
            };
        };
        for (const char* path : {kEquipments, kBalance, kPurchasedEquipments})
            server.Post(path, notAllowed("GET"));
        for (const char* path : {kUpdateWalletBalance, kEquipmentPurchase})
            server.Get(path, notAllowed("POST"));
        if (feedback) {
            server.Post(FeedbackEndpoint::kPath, [this](const httplib::Request& req, httplib::Response& res) {
                const std::string key = req.get_header_value("SecretKey");
                const FeedbackReply reply = feedback->Handle(
                    req.has_header("SecretKey") ? std::optional<std::string_view>(key) : std::nullopt,
                    req.body);
                res.status = reply.status;
                res.set_content(reply.body, "application/json");
            });
        }

        // Answers the library produces itself (unknown path, body too large) get the same JSON shape.
        server.set_error_handler(
            httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
                if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
                Fail(res, res.status, ErrorMessage(res.status));
                return httplib::Server::HandlerResponse::Handled;
            }));
        server.set_exception_handler(
            [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
                std::string what = "unknown error";
                try {
                    if (error) std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    what = e.what();
                } catch (...) {
                }
                if (log) log(req.method + " " + req.path + " failed: " + what);
                Fail(res, 500, "Internal error");
            });
        if (log) {
            server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
                // The path only: neither the query string nor any header reaches the log.
                log(req.method + " " + req.path + " " + std::to_string(res.status));
            });
        }
        // The library's default also sets SO_REUSEPORT, which would let a second service share a busy port
        // silently; address reuse alone keeps restarts quick and a taken port an error.
        server.set_socket_options([](socket_t sock) {
            const int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        server.set_payload_max_length(maxBodyBytes);
        server.set_keep_alive_timeout(kKeepAliveSeconds);
    }

    CostumeStore& store;
    const std::string keyDigest;
    const std::size_t maxBodyBytes;
    const std::function<void(const std::string&)> log;
    const FeedbackEndpoint* const feedback;

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> loopEnded{false};
};

CostumeServer::CostumeServer(CostumeStore& store, Settings settings) {
    if (settings.secretKey.empty()) throw std::invalid_argument("costume server: the secret key is empty");
    impl_ = std::make_unique<Impl>(store, std::move(settings));
}

CostumeServer::~CostumeServer() {
    Stop();
}

int CostumeServer::Start(const std::string& host, int port) {
    if (impl_->server) throw std::logic_error("costume server: already started");
    const std::string where = host + ":" + std::to_string(port);
    if (port < 0 || port > 65535) throw std::runtime_error("costume server: invalid port in " + where);

    auto server = std::make_unique<httplib::Server>();
    impl_->Configure(*server);
    int bound = -1;
    if (port == 0) {
        bound = server->bind_to_any_port(host);
    } else if (server->bind_to_port(host, port)) {
        bound = port;
    }
    if (bound <= 0) throw std::runtime_error("costume server: cannot listen on " + where);

    impl_->loopEnded = false;
    httplib::Server* raw = server.get();
    Impl* impl = impl_.get();
    impl_->thread = std::thread([raw, impl] {
        raw->listen_after_bind();
        impl->loopEnded = true;
    });
    // The socket already listens; wait for the accept loop too, because a stop() issued before it runs
    // would be lost and Stop would wait forever.
    while (!raw->is_running() && !impl_->loopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!raw->is_running()) {
        impl_->thread.join();
        throw std::runtime_error("costume server: cannot serve on " + where);
    }
    impl_->server = std::move(server);
    return bound;
}

void CostumeServer::Stop() {
    if (!impl_->server) return;
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

bool CostumeServer::IsRunning() const {
    return impl_->server != nullptr && !impl_->loopEnded;
}

}  // namespace costume
