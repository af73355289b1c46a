#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/Record.h"

namespace engine::data {
namespace {

struct EquippedItem {
    int character_id = 0;
    int equipment_id = 0;
    int equipment_type_id = 0;
    int equipment_part_id = 0;
    ENGINE_FIELDS(character_id, equipment_id, equipment_type_id, equipment_part_id)
};

// Records nested in classes, one of them with a constructor, as the host-bridge records are.
class EventLog {
public:
    struct NavigationData {
        std::string event_name;
        std::string source;
        ENGINE_FIELDS(event_name, source)
    };
    struct NavigationMessage {
        NavigationMessage() = default;
        NavigationMessage(std::string type, std::string eventName, std::string sources)
            : message_type(std::move(type)), data{std::move(eventName), std::move(sources)} {}
        std::string message_type;
        NavigationData data;
        ENGINE_FIELDS(message_type, data)
    };

    std::optional<std::string> eventName;
    std::optional<std::string> message;
    std::optional<std::string> target;
    std::optional<std::string> value;
    std::optional<std::string> eventDetail;
    ENGINE_FIELDS(eventName, message, target, value, eventDetail)
};

class InfoFromReact {
public:
    struct JsonObject {
        std::optional<std::string> message_type;
        std::optional<std::string> target;
        std::optional<std::string> fullscreen;
        ENGINE_FIELDS(message_type, target, fullscreen)
    };
};

struct Inner {
    int a = 5;
    int b = 6;
    ENGINE_FIELDS(a, b)
};

struct Sample {
    bool flag = true;
    int count = 7;
    std::int64_t big = -3;
    std::uint8_t small = 9;
    float ratio = 0.5f;
    double precise = 2.25;
    std::string name = "keep";
    std::optional<std::string> tag = "tagged";
    std::vector<int> list{1, 2};
    Inner item;
    std::optional<Inner> maybe;
    std::vector<Inner> items;
    ENGINE_FIELDS(flag, count, big, small, ratio, precise, name, tag, list, item, maybe, items)
};

struct Floats {
    float a = 0.1f;
    float b = 1.0f;
    float c = -2.5e-8f;
    float d = 16777216.0f;
    ENGINE_FIELDS(a, b, c, d)
};

struct Placement {
    Vector3 position{1, 2, 3};
    Quaternion rotation;
    Vector2 offset;
    Vector4 extra;
    Color tint = Color::White();
    Color32 mark;
    Rect area;
    ENGINE_FIELDS(position, rotation, offset, extra, tint, mark, area)
};

struct WithSecret {
    std::string host = "h";
    Secret key;
    ENGINE_FIELDS(host, key)
};

TEST(RecordJson, MembersAreWrittenInDeclarationOrder) {
    EXPECT_EQ(WriteJson(EquippedItem{1, 8, 1, 1}),
              R"({"character_id":1,"equipment_id":8,"equipment_type_id":1,"equipment_part_id":1})");
    EXPECT_EQ(WriteJson(EventLog::NavigationMessage("navigation", "scene_loaded", "main")),
              R"({"message_type":"navigation","data":{"event_name":"scene_loaded","source":"main"}})");
}

TEST(RecordJson, IndentedFormIsOneKeyPerLineWithFourBlanks) {
    EXPECT_EQ(WriteJson(EventLog::NavigationMessage("navigation", "scene_loaded", "fitting_room"),
                        JsonStyle::Indented),
              "{\n"
              "    \"message_type\": \"navigation\",\n"
              "    \"data\": {\n"
              "        \"event_name\": \"scene_loaded\",\n"
              "        \"source\": \"fitting_room\"\n"
              "    }\n"
              "}");
}

TEST(RecordJson, AbsentTextsAreWrittenAsEmptyTexts) {
    EventLog event;
    event.eventName = "tap";
    event.target = "";
    EXPECT_EQ(WriteJson(event),
              R"({"eventName":"tap","message":"","target":"","value":"","eventDetail":""})");
}

TEST(RecordJson, MissingOrNullTextsReadAsAbsentAndOtherTextsAsPresent) {
    const auto read = ReadJson<InfoFromReact::JsonObject>(
        R"({"message_type":"navigation","target":null,"fullscreen":"null"})");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value.message_type, "navigation");
    EXPECT_FALSE(read.value.target.has_value());
    EXPECT_EQ(read.value.fullscreen, "null");  // the text "null" is a text

    const auto empty = ReadJson<InfoFromReact::JsonObject>(R"({"target":""})");
    EXPECT_FALSE(empty.value.message_type.has_value());
    EXPECT_EQ(empty.value.target, "");
}

TEST(RecordJson, UnknownMembersAreIgnoredAndMissingOnesKeepTheirDefaults) {
    const auto read =
        ReadJson<Sample>(R"({"extra":{"deep":[1,2,{"x":null}]},"count":3,"item":{"b":1,"c":2},"zzz":"x"})");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value.count, 3);
    EXPECT_EQ(read.value.item.a, 5);  // a nested record keeps the defaults of members the text lacks
    EXPECT_EQ(read.value.item.b, 1);
    EXPECT_EQ(read.value.name, "keep");
    EXPECT_EQ(read.value.tag, "tagged");
    EXPECT_EQ(read.value.list, (std::vector<int>{1, 2}));
}

TEST(RecordJson, MembersOfTheWrongTypeKeepTheirDefaults) {
    const std::string defaults = WriteJson(Sample{});
    const char* cases[] = {
        R"({"flag":1})",
        R"({"flag":"true"})",
        R"({"count":"12"})",
        R"({"count":1.5})",
        R"({"count":true})",
        R"({"count":4294967296})",  // beyond int32
        R"({"big":18446744073709551615})",
        R"({"small":256})",
        R"({"small":-1})",
        R"({"ratio":"0.1"})",
        R"({"ratio":1e300})",  // not a finite float
        R"({"precise":null})",
        R"({"name":5})",
        R"({"name":null})",
        R"({"tag":["x"]})",
        R"({"list":{}})",
        R"({"list":"1,2"})",
        R"({"item":[1]})",
        R"({"item":null})",
        R"({"maybe":7})",
        R"({"items":{"a":1}})",
    };
    for (const char* text : cases) {
        const auto read = ReadJson<Sample>(text);
        EXPECT_TRUE(read.ok()) << text << ": " << read.error;
        EXPECT_EQ(WriteJson(read.value), defaults) << text;
    }
}

TEST(RecordJson, NumbersReadIntoAnyFittingNumericMember) {
    const auto read = ReadJson<Sample>(
        R"({"count":-2147483648,"big":9007199254740993,"small":255,"ratio":2,"precise":-1})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.count, INT32_MIN);
    EXPECT_EQ(read.value.big, 9007199254740993);
    EXPECT_EQ(read.value.small, 255);
    EXPECT_EQ(read.value.ratio, 2.0f);
    EXPECT_EQ(read.value.precise, -1.0);
}

TEST(RecordJson, ArrayElementsThatDoNotFitBecomeDefaultElements) {
    const auto read = ReadJson<Sample>(R"({"list":[1,"x",3,null],"items":[{"a":1},2,{"b":3}]})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.list, (std::vector<int>{1, 0, 3, 0}));
    ASSERT_EQ(read.value.items.size(), 3u);
    EXPECT_EQ(read.value.items[0].a, 1);
    EXPECT_EQ(read.value.items[1].a, 5);
    EXPECT_EQ(read.value.items[2].b, 3);
}

TEST(RecordJson, OptionalRecordsReadNullAsAbsentAndAreWrittenAsDefaultsWhenAbsent) {
    Sample sample;
    sample.maybe = Inner{1, 2};
    const auto nulled = ReadJson<Sample>(R"({"maybe":null})");
    EXPECT_FALSE(nulled.value.maybe.has_value());
    const auto present = ReadJson<Sample>(R"({"maybe":{"b":4}})");
    ASSERT_TRUE(present.value.maybe.has_value());
    EXPECT_EQ(present.value.maybe->a, 5);
    EXPECT_EQ(present.value.maybe->b, 4);
    EXPECT_EQ(ToJsonValue(Sample{})["maybe"].dump(), R"({"a":5,"b":6})");
}

TEST(RecordJson, WrittenRecordsReadBackTheSame) {
    Sample sample;
    sample.flag = false;
    sample.count = -40;
    sample.big = INT64_MIN;
    sample.small = 200;
    sample.ratio = 0.1f;
    sample.precise = 1.0 / 3.0;
    sample.name = "caf\xc3\xa9 \"quoted\" \\ \n";
    sample.tag = std::nullopt;
    sample.list = {};
    sample.item = {10, 20};
    sample.maybe = Inner{3, 4};
    sample.items = {{1, 2}, {3, 4}};
    const std::string text = WriteJson(sample);
    const auto read = ReadJson<Sample>(text);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value.flag, false);
    EXPECT_EQ(read.value.big, INT64_MIN);
    EXPECT_EQ(read.value.ratio, 0.1f);
    EXPECT_EQ(read.value.precise, 1.0 / 3.0);
    EXPECT_EQ(read.value.name, sample.name);
    EXPECT_EQ(read.value.tag, "");  // an absent text comes back as an empty one
    EXPECT_EQ(read.value.maybe->b, 4);
    EXPECT_EQ(WriteJson(read.value), text);
    EXPECT_EQ(WriteJson(ReadJson<Sample>(WriteJson(sample, JsonStyle::Indented)).value), text);
}

TEST(RecordJson, FloatsAreWrittenInTheirShortestForm) {
    EXPECT_EQ(WriteJson(Floats{}), R"({"a":0.1,"b":1.0,"c":-2.5e-08,"d":16777216.0})");
}

TEST(RecordJson, MathTypesAreObjectsOfTheirComponents) {
    Placement placement;
    placement.rotation = {0, 0.7071068f, 0, 0.7071068f};
    placement.mark = {255, 128, 0, 255};
    placement.area = {0, 0.5f, 100, 50};
    EXPECT_EQ(
        WriteJson(placement),
        R"({"position":{"x":1.0,"y":2.0,"z":3.0},"rotation":{"x":0.0,"y":0.7071068,"z":0.0,"w":0.7071068},)"
        R"("offset":{"x":0.0,"y":0.0},"extra":{"x":0.0,"y":0.0,"z":0.0,"w":0.0},)"
        R"("tint":{"r":1.0,"g":1.0,"b":1.0,"a":1.0},"mark":{"r":255,"g":128,"b":0,"a":255},)"
        R"("area":{"x":0.0,"y":0.5,"width":100.0,"height":50.0}})");

    const auto read = ReadJson<Placement>(
        R"({"position":{"y":-4.5},"rotation":[0,0,0,1],"tint":{"a":0},"mark":{"r":300,"g":7},"offset":{"x":"1"}})");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.value.position, (Vector3{1, -4.5f, 3}));
    EXPECT_EQ(read.value.rotation.w, 1.0f);
    EXPECT_EQ(read.value.tint, (Color{1, 1, 1, 0}));
    EXPECT_EQ(read.value.mark, (Color32{0, 7, 0, 255}));  // 300 does not fit a byte
    EXPECT_EQ(read.value.offset, Vector2{});
}

TEST(RecordJson, ParseErrorsGiveAMessageAndDefaultValues) {
    for (const char* text : {"", "{", R"({"count":3,})", "[1,2]", "\"text\"", "42", "null"}) {
        const auto read = ReadJson<Sample>(text);
        EXPECT_FALSE(read.ok()) << text;
        EXPECT_FALSE(read.error.empty()) << text;
        EXPECT_EQ(read.value.count, 7) << text;
    }
    EXPECT_EQ(ReadJson<Sample>("[1]").error, "JSON text is not an object");
}

TEST(RecordJson, LimitsApplyToRecordReads) {
    const auto deep = ReadJson<Sample>(R"({"extra":[[[[1]]]]})", {.maxDepth = 3});
    EXPECT_FALSE(deep.ok());
    EXPECT_TRUE(ReadJson<Sample>(R"({"extra":[[[[1]]]]})").ok());
}

TEST(RecordJson, SecretsAreReadButNeverWritten) {
    const auto read = ReadJson<WithSecret>(R"({"host":"x","key":"k-123"})");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.key.Reveal(), "k-123");
    EXPECT_EQ(WriteJson(read.value), R"({"host":"x"})");
}

TEST(RecordJson, JsonValueHelpersWorkOnPlainAndOrderedDocuments) {
    const nlohmann::json plain = nlohmann::json::parse(R"({"equipment_id":8,"character_id":1})");
    const EquippedItem item = FromJsonValue<EquippedItem>(plain);
    EXPECT_EQ(item.equipment_id, 8);
    EXPECT_EQ(item.character_id, 1);

    Json document = Json::object();
    document["items"] = ToJsonValue(std::vector<EquippedItem>{item});
    document["ok"] = true;
    EXPECT_EQ(
        DumpJson(document),
        R"({"items":[{"character_id":1,"equipment_id":8,"equipment_type_id":0,"equipment_part_id":0}],"ok":true})");

    std::vector<EquippedItem> back;
    EXPECT_TRUE(FromJsonValue(document["items"], back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].equipment_id, 8);
    EXPECT_FALSE(FromJsonValue(document["ok"], back));  // a bool is no list: left as it was
    EXPECT_EQ(back.size(), 1u);
}

TEST(RecordJson, InvalidUtf8InATextIsReplacedWhenWritten) {
    EventLog::NavigationData data{"bad\xc3", "ok"};
    EXPECT_EQ(WriteJson(data), "{\"event_name\":\"bad\xef\xbf\xbd\",\"source\":\"ok\"}");
}

}  // namespace
}  // namespace engine::data
