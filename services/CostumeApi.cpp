/*
 * Answers requests on the costume store as JSON, with no socket in sight. Admit looks at the head
 * alone, finds a match in the fixed table or among the further routes, and returns either a ready
 * refusal or a plan; Handle then runs that plan on the whole request. The POST handlers share one
 * path: ReadBody checks and copies the members, the store does the write, FailWrite turns a
 * refusal into a status, and Reply builds the body. A plan points into the fixed table or into
 * routes_, so it must not outlive its CostumeApi.
 */
#include "services/CostumeApi.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "services/CostumeStore.h"
#include "services/SecretDigest.h"

namespace costume {

using CostumeHandler = void (*)(CostumeStore&, std::int64_t, const ServiceRequest&, ServiceReply&);

// Stays outside the unnamed namespace below because the header's Admission names this type as
// costume::CostumeRoute; moved inside, it would become a different type and the pointer in a plan
// could not refer to it.
struct CostumeRoute {
    const char* method;
    const char* path;
    CostumeHandler handler;
};

namespace {

using Json = nlohmann::ordered_json;

// Admit compares these paths byte for byte, so a trailing slash or another letter case does not
// match.
constexpr const char* kEquipments = "/api/bexo-ingame/equipments";
constexpr const char* kBalance = "/api/bexo-ingame/balance";
constexpr const char* kEquippedItem = "/api/bexo-ingame/equipped-item";
constexpr const char* kPurchasedEquipments = "/api/bexo-ingame/purchased-equipments";
constexpr const char* kUpdateWalletBalance = "/api/bexo-ingame/update-wallet-balance";
constexpr const char* kEquipmentPurchase = "/api/bexo-ingame/equipment-purchase";

// Without data the "data" key is left out altogether, while an empty list is still written as [].
// The ordered JSON type keeps the keys in the order they are added. dump() throws on text that is
// not valid UTF-8; inside a handler that ends as the 500 made by Handle.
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

ServiceReply FailureReply(int status, std::string_view message) {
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
    // Starting from an explicit array makes an empty vector come out as [] and not as null.
    Json list = Json::array();
    for (const T& item : items) list.push_back(ToJson(item));
    return list;
}

// Accepts whole numbers that fit 32 signed bits; 1.0 and "1" are refused because they are not JSON
// integers. The parser stores non-negative integers as unsigned, so those are compared before
// conversion: 18446744073709551615 read straight into a signed value would turn into -1 and pass
// the range check.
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
    // With exceptions switched off, a syntax error gives a discarded value. An empty body takes
    // this way too and gets "Invalid JSON".
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded()) {
        Fail(res, 400, "Invalid JSON");
        return false;
    }
    if (!body.is_object()) {
        Fail(res, 400, "Body must be a JSON object");
        return false;
    }
    // Targets are filled one by one, so when the third member is bad the first two are already
    // written. Callers must drop their struct when this returns false.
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
    // There is no default case: each status needs its own, since falling out of the switch returns
    // true with the reply as it was.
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
    // The blank belongs to the scheme, and the length test demands at least one character after
    // it: "BEARER abc" gives "abc", "Bearer " gives nothing. The result is a view into the
    // caller's text.
    constexpr std::string_view kScheme = "bearer ";
    if (authorization.size() <= kScheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = authorization[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != kScheme[i]) return std::nullopt;
    }
    return authorization.substr(kScheme.size());
}

// Statuses without a case fall back by class: 502 gives "Internal error", 418 gives "Request
// refused".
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

// Folds only A to Z, so the outcome does not depend on the process locale.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Where a connection is, for Stop: one waiting for (part of) a request is dropped, one being answered

void GetEquipments(CostumeStore& store, std::int64_t user, const ServiceRequest&, ServiceReply& res) {
    Reply(res, 200, true, "Equipments retrieved", ToJsonList(store.Catalogue(user)));
}

void GetBalance(CostumeStore& store, std::int64_t user, const ServiceRequest&, ServiceReply& res) {
    Reply(res, 200, true, "Balance retrieved", ToJsonList(store.Balances(user)));
}

void GetEquippedItem(CostumeStore& store, std::int64_t user, const ServiceRequest&, ServiceReply& res) {
    Reply(res, 200, true, "Equipped item retrieved", ToJsonList(store.EquippedItems(user)));
}

void PostEquippedItem(CostumeStore& store, std::int64_t user, const ServiceRequest& req, ServiceReply& res) {
    EquippedItem item;
    // The initializer list carries the addresses of item's fields, so ReadBody fills item
    // directly.
    if (!ReadBody(req, res,
                  {{"character_id", &item.characterId},
                   {"equipment_id", &item.equipmentId},
                   {"equipment_type_id", &item.equipmentTypeId},
                   {"equipment_part_id", &item.equipmentPartId}})) {
        return;
    }
    const auto result = store.SetEquippedItem(user, item);
    // The value is dereferenced below, which relies on the store setting it whenever the status is
    // Ok; this check must come first.
    if (FailWrite(res, result.status)) return;
    Reply(res, 200, true, "Equipped item updated", Json::array({ToJson(*result.value)}));
}

void GetPurchasedEquipments(CostumeStore& store, std::int64_t user, const ServiceRequest&,
                            ServiceReply& res) {
    Reply(res, 200, true, "Purchased equipments retrieved", ToJsonList(store.PurchasedEquipments(user)));
}

void PostWalletBalance(CostumeStore& store, std::int64_t user, const ServiceRequest& req, ServiceReply& res) {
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

void PostEquipmentPurchase(CostumeStore& store, std::int64_t user, const ServiceRequest& req,
                           ServiceReply& res) {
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
    // The single record is wrapped in an array so that "data" is a list here as it is in the GET
    // replies.
    Reply(res, 200, true, "Equipment purchased", Json::array({ToJson(*result.value)}));
}

// Admit keeps pointers to these rows, so the table needs static storage. A path with two methods
// takes two rows, and their order is the order of the methods in the "Allow" header.
constexpr CostumeRoute kCostumeRoutes[] = {
    {"GET", kEquipments, &GetEquipments},
    {"GET", kBalance, &GetBalance},
    {"GET", kEquippedItem, &GetEquippedItem},
    {"POST", kEquippedItem, &PostEquippedItem},
    {"GET", kPurchasedEquipments, &GetPurchasedEquipments},
    {"POST", kUpdateWalletBalance, &PostWalletBalance},
    {"POST", kEquipmentPurchase, &PostEquipmentPurchase},
};

}  // namespace

// The view points into this request's header list and is valid only while that list is unchanged.
std::optional<std::string_view> ServiceRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (SameNoCase(key, name)) return std::string_view(value);
    }
    return std::nullopt;
}

// Only the digest of the key is kept as a member. The routes are moved in and not changed
// afterwards, which keeps the pointers handed out by Admit valid.
CostumeApi::CostumeApi(CostumeStore& store, const std::string& secretKey, std::vector<ServiceRoute> routes,
                       std::function<void(const std::string&)> log)
    : store_(store), keyDigest_(Sha256Hex(secretKey)), routes_(std::move(routes)), log_(std::move(log)) {
    if (secretKey.empty()) throw std::invalid_argument("costume service: the secret key is empty");
}

std::optional<std::int64_t> CostumeApi::Authenticate(const ServiceRequest& req) const {
    // Both checks always run, so the answer time does not tell which credential was wrong.
    const auto key = req.Header("SecretKey");
    // The header value is hashed the same way as the configured key was, so two digests are
    // compared. A missing header counts as a wrong key.
    const bool keyKnown = key && SameDigest(Sha256Hex(std::string(*key)), keyDigest_);
    std::optional<std::int64_t> user;
    // A named copy, because the token found below is a view into it and must stay readable during
    // the lookup.
    const std::string authorization(req.Header("Authorization").value_or(""));
    if (const auto token = BearerToken(authorization)) {
        user = store_.FindUserByToken(*token);
    }
    if (!keyKnown) return std::nullopt;
    return user;
}

// Matches the path first and the method second, noting the methods of rows that match by path
// only. A PUT to the equipped-item path passes two such rows and, with no further route there,
// gets 405 with "Allow: GET, POST". A path nobody has leaves the list empty and gets 404, without
// credentials being looked at.
CostumeApi::Admission CostumeApi::Admit(const ServiceRequest& head) const {
    Admission plan;
    std::string allow;
    for (const CostumeRoute& r : kCostumeRoutes) {
        if (head.path != r.path) continue;
        if (head.method == r.method) {
            plan.costume = &r;
            break;
        }
        allow += allow.empty() ? r.method : std::string(", ") + r.method;
    }
    // Further routes are tried only when no costume row took the request, so a costume endpoint
    // wins over a route with the same path and method.
    if (!plan.costume) {
        for (const ServiceRoute& r : routes_) {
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
            plan.reply = FailureReply(401, "Unauthorized");
        } else {
            plan.user = *user;
        }
    } else if (plan.route) {
        // Further routes do not pass through Authenticate: their own admit decides, and without
        // one the request goes on. The plan's user stays 0.
        if (plan.route->admit) plan.reply = plan.route->admit(head);
    } else if (!allow.empty()) {
        plan.reply = FailureReply(405, "Method not allowed");
        plan.reply->headers.emplace_back("Allow", allow);
    } else {
        plan.reply = FailureReply(404, ErrorMessage(404));
    }
    return plan;
}

// Expects a plan from Admit that carries no reply; at most one of its two pointers is set. The
// reply under construction is local to the try block, so a handler that throws halfway leaves none
// of it in the 500. The exception text goes to the log and not to the client.
ServiceReply CostumeApi::Handle(const Admission& plan, const ServiceRequest& req) {
    try {
        if (plan.costume) {
            ServiceReply res;
            plan.costume->handler(store_, plan.user, req, res);
            return res;
        }
        if (plan.route) return plan.route->handle(req);
        return FailureReply(404, ErrorMessage(404));  // not admitted
    } catch (const std::exception& e) {
        if (log_) log_(req.method + " " + req.path + " failed: " + e.what());
    } catch (...) {
        if (log_) log_(req.method + " " + req.path + " failed: unknown error");
    }
    return FailureReply(500, "Internal error");
}

ServiceReply CostumeApi::Failure(int status) {
    return FailureReply(status, ErrorMessage(status));
}

}  // namespace costume
