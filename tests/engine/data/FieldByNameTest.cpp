/*
 * Checks that a record's field can be looked up by its text name, giving a pointer to the field
 * itself, or null unless both name and type match.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/data/RecordFields.h"

namespace engine::data {
namespace {

struct Profile {
    std::string IdName;
    int CointAmount = 1500;
    int CostumeCat_1 = 0;
    float Ratio = 0.5f;
    ENGINE_FIELDS(IdName, CointAmount, CostumeCat_1, Ratio)
};

TEST(FieldByName, FindsAFieldOnlyWhenNameAndTypeBothMatch) {
    Profile p;
    int* cat = FieldByName<int>(p, "CostumeCat_1");
    // Same address, so writing through the pointer changes the record.
    ASSERT_EQ(cat, &p.CostumeCat_1);
    *cat = 1;
    EXPECT_EQ(p.CostumeCat_1, 1);
    EXPECT_EQ(FieldByName<int>(p, "IdName"), nullptr);  // a text, not an integer
    EXPECT_EQ(FieldByName<int>(p, "Ratio"), nullptr);
    // Case counts.
    EXPECT_EQ(FieldByName<int>(p, "costumecat_1"), nullptr);
    EXPECT_EQ(FieldByName<int>(p, ""), nullptr);
    EXPECT_EQ(FieldByName<std::string>(p, "IdName"), &p.IdName);
    // A constant record gives a pointer to const.
    const Profile& constant = p;
    const int* coins = FieldByName<int>(constant, "CointAmount");
    EXPECT_EQ(coins, &p.CointAmount);
}

}  // namespace
}  // namespace engine::data
