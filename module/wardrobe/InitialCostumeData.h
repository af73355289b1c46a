#pragma once
// A data asset with no fields: a type that content may name, carrying nothing.
#include <string_view>

#include "engine/core/Asset.h"

class InitialCostumeData final : public engine::Asset {
public:
    static constexpr std::string_view kAssetType = "InitialCostumeData";
    std::string_view assetType() const override { return kAssetType; }
};
