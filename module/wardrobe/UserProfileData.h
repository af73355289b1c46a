#pragma once
// The wallet's profile record (local coin and gem balance, and the items bought with coins) and its file
// "/UserProfileInfo.json" in the persistent data folder. The wallet component owns the record and decides
// when the file is read and written; this header fixes what the file looks like.
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/RecordFields.h"

struct UserProfileData {
    std::string IdName;
    int CointAmount = 1500;
    int GemAmount = 0;
    // 1 once the item of that code has been bought with coins, else 0.
    int CostumeTomato_1 = 0;
    int CostumeCat_1 = 0;
    int CostumeBrocoli_1 = 0;
    ENGINE_FIELDS(IdName, CointAmount, GemAmount, CostumeTomato_1, CostumeCat_1, CostumeBrocoli_1)
    bool operator==(const UserProfileData&) const = default;

    static constexpr std::string_view kFileName = "/UserProfileInfo.json";

    // The file created when none exists is written on one line; every later save is indented.
    enum class FileLayout { SingleLine, Indented };

    // Persistent data folder + kFileName.
    static std::string FilePath();
    // One JSON object, members in declaration order.
    std::string ToFileText(FileLayout layout) const;
    // Members are matched by name; a missing or ill-typed member keeps its new-profile value. Nothing (with
    // `error` set) when the text is not a JSON object.
    static std::optional<UserProfileData> FromFileText(std::string_view text, std::string& error);
    // Replaces the file at `path` atomically (a crash leaves the old or the new file). False with `error`.
    bool WriteFile(const std::string& path, FileLayout layout, std::string& error) const;
};
