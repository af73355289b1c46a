#pragma once
// The costume service's data: users with their bearer tokens, the equipment catalogue, each user's purchases,
// equipped items and wallet, kept in one SQLite file. Opening creates the schema and the catalogue. Every
// write is one transaction: it either happens entirely or leaves the file as it was. Thread-safe: one lock
// serialises all access to the connection. Tokens are kept only as SHA-256 digests, never in the clear.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace costume {

// Wallet currencies.
inline constexpr int kCoins = 1;
inline constexpr int kGems = 2;

// What the demo user starts with.
inline constexpr std::int64_t kDemoStartingCoins = 1500;
inline constexpr std::int64_t kDemoStartingGems = 0;

// A catalogue entry or an equipped item, in the shape of the client's `CostumeData`.
struct CostumeEntry {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::int64_t characterId = 0;
    std::int64_t equipmentId = 0;
    std::int64_t equipmentTypeId = 0;
    std::int64_t equipmentPartId = 0;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t equipmentProductId = 0;
    std::string partName;
    std::string name;
};

// A purchase, in the shape of the client's `purchasedData`.
struct PurchasedEntry {
    std::int64_t id = 0;
    std::int64_t userId = 0;
    std::int64_t equipmentId = 0;
    std::int64_t obtainedTypeId = 0;
    std::string createdAt;
    std::string updatedAt;
};

struct Balance {
    std::int64_t currencyTypeId = 0;
    std::int64_t currencyValue = 0;
};

// Bodies of the three writes, as the client sends them.
struct EquippedItem {
    std::int64_t characterId = 0;
    std::int64_t equipmentId = 0;
    std::int64_t equipmentTypeId = 0;
    std::int64_t equipmentPartId = 0;
};

struct EquipmentPurchase {
    std::int64_t productId = 0;
    std::int64_t currencyValue = 0;  // the price, charged as sent
    std::int64_t currencyTypeId = 0;
    std::int64_t statusId = 0;
    std::int64_t obtainedTypeId = 0;
};

struct CurrencyChange {
    std::int64_t currencyValue = 0;  // added; negative takes away
    std::int64_t currencyTypeId = 0;
};

enum class WriteStatus {
    Ok,
    UnknownEquipment,     // no such equipment id (equip) or product id (purchase)
    UnknownCurrency,      // currency type is neither coins nor gems
    InvalidAmount,        // negative price
    InsufficientBalance,  // the wallet would go below zero
    BalanceOutOfRange,    // the wallet would exceed a 32-bit balance
    AlreadyPurchased,     // the user owns this equipment already
};

// On Ok, value holds the written entry; otherwise nothing was changed.
template <typename T>
struct WriteResult {
    WriteStatus status = WriteStatus::Ok;
    std::optional<T> value;
};

class CostumeStore {
public:
    // Opens or creates the file (":memory:" gives a private in-memory store). Throws std::runtime_error when
    // the file cannot be opened or is not a costume store.
    explicit CostumeStore(const std::string& path);
    ~CostumeStore();
    CostumeStore(const CostumeStore&) = delete;
    CostumeStore& operator=(const CostumeStore&) = delete;

    // Creates the demo user on first use, with its starting wallet and the default costume equipped; on
    // later calls only replaces its token, so purchases and balances survive restarts. Returns its id.
    std::int64_t SeedDemoUser(const std::string& token);
    // A further user with an empty wallet and nothing equipped. Throws std::invalid_argument for an empty
    // token, std::runtime_error when the token belongs to another user already.
    std::int64_t AddUser(const std::string& name, const std::string& token);
    std::optional<std::int64_t> FindUserByToken(std::string_view token) const;

    std::vector<CostumeEntry> Catalogue(std::int64_t userId) const;
    std::vector<Balance> Balances(std::int64_t userId) const;
    std::vector<CostumeEntry> EquippedItems(std::int64_t userId) const;
    std::vector<PurchasedEntry> PurchasedEquipments(std::int64_t userId) const;

    // One equipped item per character: a new one replaces the previous. Owning the item is not required.
    WriteResult<CostumeEntry> SetEquippedItem(std::int64_t userId, const EquippedItem& item);
    // Returns every balance of the user after the change.
    WriteResult<std::vector<Balance>> UpdateWalletBalance(std::int64_t userId, const CurrencyChange& change);
    // Charges the price to the wallet and records the purchase of the product's equipment.
    WriteResult<PurchasedEntry> Purchase(std::int64_t userId, const EquipmentPurchase& purchase);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace costume
