/*
 * Sends the costume service's GET and POST requests as frame tasks and keeps the records of two of
 * the GETs. A static starter runs the matching task function on the caller's component. That
 * function first refreshes its endpoint string from the settings, then hands a copy to one of
 * three shared coroutines: GetKeptRecord, PostRecord or GetChecked. Equipped data ends up in the
 * shared `tata` and purchased data in one instance's `mama`; the other requests leave only log
 * lines. Tokens and keys must be in the shared user values before a request is built, through the
 * host or loadEditorENB.
 */
#include "module/shop/ReceivingCostumeDataFromServer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"
#include "engine/data/Json.h"
#include "engine/data/Record.h"
#include "engine/data/Settings.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "module/bridge/InfoFromReact.h"
#include "module/wardrobe/CharacterCostumeData.h"

ENGINE_REGISTER_COMPONENT(ReceivingCostumeDataFromServer)

namespace {

using engine::HttpResult;
using engine::Log;

// The shared user values as they were when a request was built; also what its log lines are masked with.
struct Credentials {
    std::string token;
    std::string key;

    static Credentials Current() {
        return {InfoFromReact::user::current_userToken, InfoFromReact::user::current_APIKey};
    }
    // Errors, messages, headers and bodies that come back with a response pass through here before
    // they are logged, since a reply can repeat what was sent to it.
    std::string Mask(std::string_view text) const { return engine::MaskSecrets(text, {token, key}); }
};

// 1,048,576 bytes. BuildRequest sets it on GET and POST alike.
constexpr std::uint64_t kMaxReplyBytes = 1024 * 1024;

// Plain joining with no slash added or removed: the path constants begin with "/", so the
// configured base must not end with one. The settings are read at each call, so a changed base
// applies from the next request on.
std::string Endpoint(std::string_view path) {
    return engine::Settings::Current().costumeServiceBaseUrl + std::string(path);
}

// Before the host has sent a key the "SecretKey" header still goes out, empty, so that every request has
// the same shape and the service answers it (with 401) like any other bad credential.
engine::HttpRequest BuildRequest(std::string method, std::string url, const Credentials& credentials,
                                 std::string body = {}) {
    engine::HttpRequest request;
    // Only a POST carries a JSON body here, so only a POST gets the two JSON headers. The
    // comparison is exact, so the method must be passed in capitals.
    if (method == "POST") {
        request.headers.push_back({"Content-Type", "application/json"});
        request.headers.push_back({"Accept", "application/json"});
    }
    request.headers.push_back({"Authorization", "Bearer " + credentials.token});
    request.headers.push_back({"SecretKey", credentials.key});
    // `method` may be moved only now, after the test above has read it. All three strings are this
    // function's own copies.
    request.method = std::move(method);
    request.url = std::move(url);
    request.body = std::move(body);
    // Redirects are followed only within the service's own origin: the token and the key go with them.
    request.followRedirects = true;
    // The service's replies are a few kilobytes; a peer that streams more is cut off while it streams.
    request.maxResponseBytes = kMaxReplyBytes;
    return request;
}

// Returns the value of the first header with this name, ignoring case because HTTP header names
// are case-insensitive: "content-type" matches "Content-Type". An absent header and one with an
// empty value both give an empty string.
std::string HeaderValue(const engine::HttpResponse& response, std::string_view name) {
    // Folds only the ASCII letters, so the match doesn't depend on the process locale.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& header : response.headers) {
        // Equal lengths are what make indexing both strings with the same `i` valid below.
        if (header.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; same && i < name.size(); ++i) same = lower(header.name[i]) == lower(name[i]);
        if (same) return header.value;
    }
    return {};
}

// Sorts a body into one of four outcomes without logging. No text gives Empty, `null` gives Null,
// `[1]` gives Invalid because it is JSON but not an object, and `{}` gives Parsed. `record` is
// filled only for Parsed, so testing `record` alone also separates a usable reply from the other
// three.
template <class T>
ParsedServiceResponse<T> ParseResponse(std::string_view text) {
    using Outcome = typename ParsedServiceResponse<T>::Outcome;
    ParsedServiceResponse<T> out;
    // `out` starts as Empty with no record, so it can be returned untouched.
    if (text.empty()) return out;
    engine::data::JsonParseResult parsed = engine::data::ParseJson(text);
    if (!parsed.ok()) {
        out.outcome = Outcome::Invalid;
        out.error = std::move(parsed.error);
    } else if (parsed.value->is_null()) {
        out.outcome = Outcome::Null;
    } else if (!parsed.value->is_object()) {
        out.outcome = Outcome::Invalid;
        out.error = "JSON text is not an object";
    } else {
        out.outcome = Outcome::Parsed;
        // The record has to exist, with its default field values, before the next line can fill it
        // through the dereference.
        out.record.emplace();
        engine::data::FromJsonValue(*parsed.value, *out.record);
    }
    return out;
}

// The GETs whose record is kept: sends, waits, and when the response parsed hands the record (null
// included) to `store`, with whether it reported success and carried a data list.
template <class T, class Store>
engine::Task GetKeptRecord(std::string url, std::string_view operation, Store store) {
    // Copied into the coroutine's frame because the shared values can change during the wait. The
    // log lines must be masked with the token and key that this request carried, not with newer
    // ones.
    const Credentials credentials = Credentials::Current();
    engine::World* world = engine::World::Current();
    // NOLINTNEXTLINE(bugprone-use-after-move): clang-tidy 14 misreads the coroutine's parameter copy
    if (!world) co_return;  // a frame task always runs inside a world
    engine::HttpOperation request =
        world->Service<engine::HttpClient>().Send(BuildRequest("GET", std::move(url), credentials));
    // The task can be destroyed while it waits here. Then nothing below runs: no log line is
    // written and `store` isn't called.
    co_await request;

    const engine::HttpResponse& response = request.Response();
    // Leaving here skips `store`, so the record kept from an earlier response survives a failed
    // request. The empty and invalid outcomes below leave in the same way; a JSON null does not,
    // and reaches `store` as an empty optional.
    if (response.result != HttpResult::Success) {
        Log::Error("GET Error: " + credentials.Mask(response.error));
        co_return;
    }
    ParsedServiceResponse<T> parsed = ParseResponse<T>(response.body);
    using Outcome = typename ParsedServiceResponse<T>::Outcome;
    if (parsed.outcome == Outcome::Empty) {
        Log::Error("No JSON data received from the server.");
        co_return;
    }
    if (parsed.outcome == Outcome::Invalid) {
        // There is no exception to take a trace from; the operation that read the text stands in for it.
        Log::Error("JSON Parsing Error: " + credentials.Mask(parsed.error) +
                   "\nStack Trace: at ReceivingCostumeDataFromServer." + std::string(operation));
        co_return;
    }

    // A reference, not a copy: it may be read only until `parsed.record` is moved out at the end.
    const std::optional<T>& record = parsed.record;
    bool accepted = false;
    // The order matters, as each later test dereferences the record. A reply with success false or
    // without a list is still stored, but with `accepted` false. A list that is present but has no
    // elements is accepted, because the test is on the optional and not on its size.
    if (!record) {
        Log::Error("Deserialization failed: response is null.");
    } else if (!record->success) {
        Log::Warning("Server reported failure: " + credentials.Mask(record->message));
    } else if (!record->data) {
        Log::Warning("userData is null in the response.");
    } else {
        accepted = true;
    }
    store(std::move(parsed.record), accepted);
}

// The three POSTs: the response body of a successful one is not read.
engine::Task PostRecord(std::string url, std::string body, bool walletBalance) {
    // Taken before the wait for the same reason as in GetKeptRecord.
    const Credentials credentials = Credentials::Current();
    engine::World* world = engine::World::Current();
    if (!world) co_return;  // a frame task always runs inside a world
    engine::HttpOperation request = world->Service<engine::HttpClient>().Send(
        BuildRequest("POST", std::move(url), credentials, std::move(body)));
    co_await request;

    const engine::HttpResponse& response = request.Response();
    // Written before the result is tested, so a failed wallet update logs its content type too. If
    // no such header came back, the line ends after the colon.
    if (walletBalance)
        Log::Info("Response Content-Type: " + credentials.Mask(HeaderValue(response, "Content-Type")));
    if (response.result != HttpResult::Success) {
        Log::Error("Error: " + credentials.Mask(response.error));
        // The body is logged only for a failed wallet update; the other two POSTs log the error
        // text alone.
        if (walletBalance) Log::Info("Response: " + credentials.Mask(response.body));
    }
}

// The GETs whose response is only checked.
engine::Task GetChecked(std::string url, bool readCatalogue) {
    const Credentials credentials = Credentials::Current();
    engine::World* world = engine::World::Current();
    if (!world) co_return;  // a frame task always runs inside a world
    engine::HttpOperation request =
        world->Service<engine::HttpClient>().Send(BuildRequest("GET", std::move(url), credentials));
    co_await request;

    const engine::HttpResponse& response = request.Response();
    if (response.result != HttpResult::Success) {
        Log::Error("GET Error: " + credentials.Mask(response.error));
        co_return;
    }
    // The balance request stops here: its body is never read, and success leaves no trace.
    if (!readCatalogue) co_return;
    // Reads straight into a record instead of going through ParseResponse, so there is no separate
    // outcome for empty text and a missing list isn't reported. The record is dropped when the
    // task ends.
    const auto parsed = engine::data::ReadJson<GettingInfoFromReact_Costume>(response.body);
    if (!parsed.ok()) {
        Log::Error("JSON Parsing Error: " + credentials.Mask(parsed.error));
    } else if (!parsed.value.success) {
        Log::Warning("Server reported failure: " + credentials.Mask(parsed.value.message));
    }
}

}  // namespace

void ReceivingCostumeDataFromServer::Describe(engine::TypeBuilder<ReceivingCostumeDataFromServer>& t) {
    // The quoted names are separate from the C++ identifiers, so renaming a member leaves its
    // registered name unchanged unless the string is edited too.
    t.Field("_isTestRun", &ReceivingCostumeDataFromServer::_isTestRun)
        .Method("GetDataFromUrl", &ReceivingCostumeDataFromServer::GetDataFromUrl)
        .Method("GetBalancesFromURL", &ReceivingCostumeDataFromServer::GetBalancesFromURL)
        .Method("loadEditorENB", &ReceivingCostumeDataFromServer::loadEditorENB);
}

engine::Coroutine ReceivingCostumeDataFromServer::GettingEquippedDataFromURL(
    engine::Component& caller, ReceivingCostumeDataFromServer* instance) {
    return caller.StartCoroutine(GetEquippedDataFromURL(instance));
}

// The instance is ignored because the result goes to the static `tata`. This is an ordinary
// function that returns the inner coroutine's task, so the URL is already written when the call
// returns.
engine::Task ReceivingCostumeDataFromServer::GetEquippedDataFromURL(ReceivingCostumeDataFromServer*) {
    EquippedItemURL = Endpoint(kEquippedItemPath);
    return GetKeptRecord<GettingInfoFromReact_Costume>(
        EquippedItemURL, "GetEquippedDataFromURL",
        [](std::optional<GettingInfoFromReact_Costume> record, bool accepted) {
            // Replaces the whole record, also when the reply was null or reported failure.
            tata = std::move(record);
            // The flag is only ever raised here. A later reply that isn't accepted replaces `tata`
            // but leaves the flag as it was.
            if (accepted) CharacterCostumeData::isLoaded = true;
        });
}

engine::Coroutine ReceivingCostumeDataFromServer::GettingPurchasedDataFromURL(
    engine::Component& caller, ReceivingCostumeDataFromServer* instance) {
    return caller.StartCoroutine(GetPurchasedDataFromURL(instance));
}

// Fills `mama` of the given instance, which may differ from the component that runs the task. The
// unnamed bool means a reply that reports failure is stored as well.
engine::Task ReceivingCostumeDataFromServer::GetPurchasedDataFromURL(
    ReceivingCostumeDataFromServer* instance) {
    getPurchasedItemURL = Endpoint(kPurchasedEquipmentsPath);
    // The client may go away while the request runs (it is not the task's owner): hold it weakly.
    return GetKeptRecord<PurchasedData>(getPurchasedItemURL, "GetPurchasedDataFromURL",
                                        [target = engine::Ref<ReceivingCostumeDataFromServer>(instance)](
                                            std::optional<PurchasedData> record, bool) {
                                            // Checked when the reply arrives, not when the request
                                            // starts; if the instance is gone by then, the record
                                            // is dropped.
                                            if (target) target->mama = std::move(record);
                                        });
}

engine::Coroutine ReceivingCostumeDataFromServer::UpdatingCurrencyToUrl(engine::Component& caller, int value,
                                                                        int type) {
    return caller.StartCoroutine(UpdateCurrencyToUrl(value, type));
}

engine::Task ReceivingCostumeDataFromServer::UpdateCurrencyToUrl(int value, int type) {
    UpdateCurrencypostUrl = Endpoint(kUpdateWalletBalancePath);
    // Becomes text before the task is returned, so this local needn't outlive the call.
    // UpdateCurrencyToUrl(-10, 1) sends currency_value -10 and currency_type_id 1.
    const currency body{value, type};
    return PostRecord(UpdateCurrencypostUrl, engine::data::WriteJson(body), true);
}

engine::Coroutine ReceivingCostumeDataFromServer::PurchasingEquipmentToURL(engine::Component& caller,
                                                                           int prod_id, int curr_value,
                                                                           int curr_type_id, int stat_id,
                                                                           int obtain_id) {
    return caller.StartCoroutine(
        PurchaseEquipmentToUrl(prod_id, curr_value, curr_type_id, stat_id, obtain_id));
}

engine::Task ReceivingCostumeDataFromServer::PurchaseEquipmentToUrl(int prod_id, int curr_value,
                                                                    int curr_type_id, int stat_id,
                                                                    int obtain_id) {
    UpdatePurchasedEquipmentURL = Endpoint(kEquipmentPurchasePath);
    // Filled by position, and all five values are ints, so a swapped pair would still compile. The
    // order must follow the struct: product, currency value, currency type, status, obtained type.
    const Equipment_Purchase body{prod_id, curr_value, curr_type_id, stat_id, obtain_id};
    return PostRecord(UpdatePurchasedEquipmentURL, engine::data::WriteJson(body), false);
}

engine::Coroutine ReceivingCostumeDataFromServer::UpdatingEquipmentToURL(engine::Component& caller,
                                                                         int char_id, int equ_id,
                                                                         int equ_type_id, int equ_part_id) {
    return caller.StartCoroutine(UpdateEquipmentToUrl(char_id, equ_id, equ_type_id, equ_part_id));
}

engine::Task ReceivingCostumeDataFromServer::UpdateEquipmentToUrl(int char_id, int equ_id, int equ_type_id,
                                                                  int equ_part_id) {
    // The GET of the equipped item uses this same string and path; only the method and the body
    // differ.
    EquippedItemURL = Endpoint(kEquippedItemPath);
    // Also filled by position: character, equipment, equipment type, equipment part.
    const EquippedItem body{char_id, equ_id, equ_type_id, equ_part_id};
    return PostRecord(EquippedItemURL, engine::data::WriteJson(body), false);
}

void ReceivingCostumeDataFromServer::ClearTata() {
    // Both `tata` and its `data` hold a value afterwards, so code that dereferences them finds an
    // empty list. Resetting `tata` would instead look like no response yet.
    // CharacterCostumeData::isLoaded isn't touched.
    tata = GettingInfoFromReact_Costume{false, "", std::vector<CostumeData>{}};
}

engine::Task ReceivingCostumeDataFromServer::GetDataFromUrl() {
    EquipmentUrl = Endpoint(kEquipmentsPath);
    // The coroutine receives its own copy of the URL and uses no member of this instance while it
    // waits.
    return GetChecked(EquipmentUrl, true);
}

engine::Task ReceivingCostumeDataFromServer::GetBalancesFromURL() {
    BalancesURL = Endpoint(kBalancePath);
    return GetChecked(BalancesURL, false);
}

void ReceivingCostumeDataFromServer::loadEditorENB() {
    const std::filesystem::path path = engine::Settings::Current().EnvFilePath();
    Log::Info("Loading .env file from: " + path.string());
    const engine::data::EnvFile file = engine::data::ReadEnvFile(path);
    // Returning here leaves the entries, the copies and the shared user values as they were.
    if (!file.found) {
        Log::Error("No .env file found!");
        return;
    }
    // Merges instead of replacing: a key in the file overwrites its earlier value, while a key
    // from a previous load that the file no longer has stays in the map.
    for (const auto& [key, value] : file.entries) envVariables.insert_or_assign(key, value);
    secretKey = GetEnv(kApiKeyEntry);
    authorizationToken = GetEnv("USER_TOKEN");
    // Requests are built from these two shared values, so the file's entries take effect only
    // through these assignments. Requests already under way keep the credentials they copied.
    InfoFromReact::user::current_userToken = authorizationToken;
    InfoFromReact::user::current_APIKey = secretKey;
}

std::string ReceivingCostumeDataFromServer::GetEnv(std::string_view key) const {
    if (const auto it = envVariables.find(key); it != envVariables.end()) return it->second;
    return "Key not found";
}

// ParseResponse is private to this source file; this function and the next expose it for the two
// kept record types. They send nothing, log nothing and leave `tata` and `mama` alone.
ParsedServiceResponse<GettingInfoFromReact_Costume> ReceivingCostumeDataFromServer::ParseCostumeResponse(
    std::string_view text) {
    return ParseResponse<GettingInfoFromReact_Costume>(text);
}

ParsedServiceResponse<PurchasedData> ReceivingCostumeDataFromServer::ParsePurchasedResponse(
    std::string_view text) {
    return ParseResponse<PurchasedData>(text);
}

// Fixes the build flag at compile time: NDEBUG is the standard macro that also turns assert off.
// The two strings are copies made once, so values the host sends later don't show up in them.
void ReceivingCostumeDataFromServer::Start() {
#ifdef NDEBUG
    isDevelopmentBuild = false;
#else
    isDevelopmentBuild = true;
#endif
    secretKey = InfoFromReact::user::current_APIKey;
    authorizationToken = InfoFromReact::user::current_userToken;
}

// Starts one request per released key, with this component as the owner of its task. The tests are
// independent, so two keys released in the same frame start two requests.
void ReceivingCostumeDataFromServer::Update() {
    using engine::KeyCode;
    const engine::Input& input = engine::Input::Current();
    if (input.GetKeyUp(KeyCode::G)) StartCoroutine(GetDataFromUrl());
    // A negative amount: the body carries -10 for currency type 1.
    if (input.GetKeyUp(KeyCode::H)) UpdatingCurrencyToUrl(*this, -10, 1);
    if (input.GetKeyUp(KeyCode::J)) PurchasingEquipmentToURL(*this, 1, 1, 1, 1, 1);
    if (input.GetKeyUp(KeyCode::U)) UpdatingEquipmentToURL(*this, 1, 1, 1, 1);
    // Passed twice for two roles: the owner of the task, and the instance whose `mama` receives
    // the reply.
    if (input.GetKeyUp(KeyCode::T)) GettingPurchasedDataFromURL(*this, this);
    if (input.GetKeyUp(KeyCode::R)) StartCoroutine(GetBalancesFromURL());
}
