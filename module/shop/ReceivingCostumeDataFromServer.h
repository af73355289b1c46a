#pragma once
// The costume service client on "GameManager": seven calls on six endpoints of the costume service, the
// records on the wire, the shared equipped list `tata` and this instance's purchased list `mama`.
// Most calls are static and run as frame tasks on a component the caller names, so a request lives as long
// as that component: the HTTP operation sits in the task's frame and is aborted when the task is destroyed.
// Every request reads the shared user values (InfoFromReact::user) when it is built. Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/EnvFile.h"
#include "engine/data/RecordFields.h"

// Body of POST wallet balance.
struct currency {
    int currency_value = 0;
    int currency_type_id = 0;
    ENGINE_FIELDS(currency_value, currency_type_id)
    bool operator==(const currency&) const = default;
};

// Body of POST equipment purchase.
struct Equipment_Purchase {
    int product_id = 0;
    int currency_value = 0;
    int currency_type_id = 0;
    int status_id = 0;
    int obtained_type_id = 0;
    ENGINE_FIELDS(product_id, currency_value, currency_type_id, status_id, obtained_type_id)
    bool operator==(const Equipment_Purchase&) const = default;
};

// Body of POST equipped item.
struct EquippedItem {
    int character_id = 0;
    int equipment_id = 0;
    int equipment_type_id = 0;
    int equipment_part_id = 0;
    ENGINE_FIELDS(character_id, equipment_id, equipment_type_id, equipment_part_id)
    bool operator==(const EquippedItem&) const = default;
};

struct CostumeData {
    int id = 0;
    int user_id = 0;
    int character_id = 0;
    int equipment_id = 0;
    int equipment_type_id = 0;
    int equipment_part_id = 0;
    std::string created_at;
    std::string updated_at;
    int equipment_product_id = 0;
    std::string part_name;
    std::string name;
    ENGINE_FIELDS(id, user_id, character_id, equipment_id, equipment_type_id, equipment_part_id, created_at,
                  updated_at, equipment_product_id, part_name, name)
    bool operator==(const CostumeData&) const = default;
};

// Response of GET equipped item and GET equipment catalogue. `data` is absent when the reply had none.
struct GettingInfoFromReact_Costume {
    bool success = false;
    std::string message;
    std::optional<std::vector<CostumeData>> data;
    ENGINE_FIELDS(success, message, data)
    bool operator==(const GettingInfoFromReact_Costume&) const = default;
};

struct purchasedData {
    int id = 0;
    int user_id = 0;
    int equipment_id = 0;
    int obtained_type_id = 0;
    std::string created_at;
    std::string updated_at;
    ENGINE_FIELDS(id, user_id, equipment_id, obtained_type_id, created_at, updated_at)
    bool operator==(const purchasedData&) const = default;
};

// Response of GET purchased equipments.
struct PurchasedData {
    bool success = false;
    std::string message;
    std::optional<std::vector<purchasedData>> data;
    ENGINE_FIELDS(success, message, data)
    bool operator==(const PurchasedData&) const = default;
};

// A GET response body read as one of the records above.
template <class T>
struct ParsedServiceResponse {
    enum class Outcome {
        Empty,    // no text at all
        Invalid,  // not JSON, or JSON that is neither an object nor null; `error` says why
        Null,     // the JSON literal null: no record
        Parsed,   // `record` holds the record, whatever it says
    };
    Outcome outcome = Outcome::Empty;
    std::optional<T> record;
    std::string error;
};

class ReceivingCostumeDataFromServer : public engine::Component {
    ENGINE_COMPONENT(ReceivingCostumeDataFromServer, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ReceivingCostumeDataFromServer>& t);

    // The last parsed purchased-equipments response of this instance.
    std::optional<PurchasedData> mama;
    // The equipped list shared by the module: the last parsed equipped-item response, or the list the
    // fitting room set. Empty until the first response.
    static inline std::optional<GettingInfoFromReact_Costume> tata;

    // Endpoints: the settings' costume service base URL followed by the path, refreshed from the settings
    // whenever a request to them is built.
    std::string EquipmentUrl;
    std::string BalancesURL;
    static inline std::string EquippedItemURL;
    static inline std::string getPurchasedItemURL;
    static inline std::string UpdateCurrencypostUrl;
    static inline std::string UpdatePurchasedEquipmentURL;

    static constexpr std::string_view kEquipmentsPath = "/api/bexo-ingame/equipments";
    static constexpr std::string_view kBalancePath = "/api/bexo-ingame/balance";
    static constexpr std::string_view kEquippedItemPath = "/api/bexo-ingame/equipped-item";
    static constexpr std::string_view kPurchasedEquipmentsPath = "/api/bexo-ingame/purchased-equipments";
    static constexpr std::string_view kUpdateWalletBalancePath = "/api/bexo-ingame/update-wallet-balance";
    static constexpr std::string_view kEquipmentPurchasePath = "/api/bexo-ingame/equipment-purchase";

    // The desktop configuration entry that holds the service's API key ("USER_TOKEN" holds the token).
    static constexpr std::string_view kApiKeyEntry = "SECRET_KEY";

    // Copies of the shared user values (at start and from the desktop loader); requests never read them.
    static inline std::string secretKey;
    static inline std::string authorizationToken;
    engine::data::EnvEntries envVariables;
    bool _isTestRun = false;
    bool isDevelopmentBuild = false;

    // Static operations: each starts its frame task on `caller`, which then owns the request.
    static engine::Coroutine GettingEquippedDataFromURL(engine::Component& caller,
                                                        ReceivingCostumeDataFromServer* instance);
    static engine::Task GetEquippedDataFromURL(ReceivingCostumeDataFromServer* instance);
    static engine::Coroutine GettingPurchasedDataFromURL(engine::Component& caller,
                                                         ReceivingCostumeDataFromServer* instance);
    static engine::Task GetPurchasedDataFromURL(ReceivingCostumeDataFromServer* instance);
    static engine::Coroutine UpdatingCurrencyToUrl(engine::Component& caller, int value, int type);
    static engine::Task UpdateCurrencyToUrl(int value, int type);
    static engine::Coroutine PurchasingEquipmentToURL(engine::Component& caller, int prod_id, int curr_value,
                                                      int curr_type_id, int stat_id, int obtain_id);
    static engine::Task PurchaseEquipmentToUrl(int prod_id, int curr_value, int curr_type_id, int stat_id,
                                               int obtain_id);
    static engine::Coroutine UpdatingEquipmentToURL(engine::Component& caller, int char_id, int equ_id,
                                                    int equ_type_id, int equ_part_id);
    static engine::Task UpdateEquipmentToUrl(int char_id, int equ_id, int equ_type_id, int equ_part_id);
    // `tata` := success false, message "", an empty data list.
    static void ClearTata();

    // Frame tasks on this instance: GET equipment catalogue, GET balance (neither keeps a result).
    engine::Task GetDataFromUrl();
    engine::Task GetBalancesFromURL();
    // Desktop configuration loader: reads ".env" from the read-only asset folder into `envVariables` and
    // the shared user values. Nothing in the module calls it.
    void loadEditorENB();
    // The stored value, or "Key not found".
    std::string GetEnv(std::string_view key) const;

    // Response parsing of the two GETs whose records are kept (also the fuzz targets' entry).
    static ParsedServiceResponse<GettingInfoFromReact_Costume> ParseCostumeResponse(std::string_view text);
    static ParsedServiceResponse<PurchasedData> ParsePurchasedResponse(std::string_view text);

    void Start() override;
    void Update() override;
};
