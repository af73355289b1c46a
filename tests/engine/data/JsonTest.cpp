/*
 * Checks the JSON reader's limits and error messages and the writer's output. Bad input of any
 * kind has to come back as a result with a message, never as an exception, and the message must
 * not repeat the input. Depth and size limits have defaults that a call can override, which lets
 * the tests probe the exact boundary with short texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/data/Json.h"

namespace engine::data {
namespace {

bool IsAscii(const std::string& text) {
    // The cast matters where char is signed: a byte such as 0xff would be negative and pass as
    // less than 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string Nested(size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// Without a depth limit, input like this could exhaust the stack of a recursive parser.
TEST(ParseJson, HundredThousandOpeningBracketsAreACleanError) {
    const JsonParseResult result = ParseJson(std::string(100000, '['));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error, "JSON nesting exceeds 128 levels");
}

TEST(ParseJson, DepthLimitCountsEachArrayAndObjectLevel) {
    EXPECT_TRUE(ParseJson(Nested(128)).ok());
    EXPECT_FALSE(ParseJson(Nested(129)).ok());
    // Object, array, object, array make exactly 4 levels; the extra bracket pair in the next text
    // makes 5.
    EXPECT_TRUE(ParseJson(R"({"a":[{"b":[1]}]})", {.maxDepth = 4}).ok());
    EXPECT_FALSE(ParseJson(R"({"a":[{"b":[[1]]}]})", {.maxDepth = 4}).ok());
}

TEST(ParseJson, BracketsInsideStringsDoNotCountTowardsDepth) {
    // The escaped quote must not end the string, or the four braces after it would count. Really
    // open are one object and one array, so a limit of 2 is enough.
    const std::string text = R"({"a":")" + std::string(500, '[') + R"(\"{{{{","b":[1]})";
    const JsonParseResult result = ParseJson(text, {.maxDepth = 2});
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ((*result.value)["b"][0], 1);
}

TEST(ParseJson, TextOverTheSizeLimitIsRefusedBeforeParsing) {
    const std::string nineMiB = "[" + std::string(9 * 1024 * 1024, ' ') + "]";
    const JsonParseResult big = ParseJson(nineMiB);
    EXPECT_FALSE(big.ok());
    EXPECT_NE(big.error.find("exceeds the limit of 8388608 bytes"), std::string::npos) << big.error;

    // The text is exactly 6 bytes long; a single trailing blank makes it 7 and is already too
    // much.
    EXPECT_TRUE(ParseJson("[1, 2]", {.maxBytes = 6}).ok());
    EXPECT_FALSE(ParseJson("[1, 2] ", {.maxBytes = 6}).ok());
}

TEST(ParseJson, InvalidUtf8IsAnErrorWhoseMessageStaysAscii) {
    const std::string cases[] = {
        "{\"a\":\"\xff\"}",           // never valid
        "{\"a\":\"\xc0\xaf\"}",       // overlong "/"
        "{\"a\":\"\xed\xa0\x80\"}",   // UTF-16 surrogate
        "{\"a\":\"\xe2\x82\"}",       // truncated sequence
        "{\"a\xf5\x80\x80\x80\":1}",  // beyond U+10FFFF, in a key
        "{\"a\":1}\xff",              // outside any string
    };
    for (const std::string& text : cases) {
        const JsonParseResult result = ParseJson(text);
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_FALSE(result.error.empty()) << text;
        // A message that copied the offending bytes would itself be invalid text.
        EXPECT_TRUE(IsAscii(result.error)) << result.error;
    }
    // The counterpart: well-formed sequences of two, three and four bytes pass through unchanged.
    const JsonParseResult valid = ParseJson("{\"a\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}");
    ASSERT_TRUE(valid.ok()) << valid.error;
    EXPECT_EQ((*valid.value)["a"], "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(ParseJson, ErrorsGiveThePositionButNeverQuoteTheText) {
    // Each text breaks at or near a token, where an error message would be tempted to quote it.
    // Only the position may appear.
    const std::string cases[] = {
        R"({"user_token":"s3cr3t-token)",     // unterminated string
        R"({"api_key": s3cr3t-token})",       // invalid literal
        R"({"api_key":"s3cr3t-token" "x"})",  // missing comma
        R"({"s3cr3t-token\q":1})",            // bad escape in a key
    };
    for (const std::string& text : cases) {
        const JsonParseResult result = ParseJson(text);
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_NE(result.error.find("line 1, column"), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find("s3cr3t"), std::string::npos) << result.error;
    }
}

TEST(ParseJson, MalformedTextsGiveAMessageNotAnException) {
    // The last two are well-formed numbers beyond the range of a double and must fail too.
    for (const char* text : {"", "   ", "{", "[1,]", "{\"a\":1} x", "nul", "1e999", "{\"a\":-1e400}"}) {
        const JsonParseResult result = ParseJson(text);
        EXPECT_FALSE(result.ok()) << text;
        EXPECT_FALSE(result.error.empty()) << text;
    }
}

// Sorted keys would give a, m, z instead.
TEST(ParseJson, ObjectsKeepTheirMemberOrder) {
    const JsonParseResult result = ParseJson(R"({"z":1,"a":2,"m":3})");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(DumpJson(*result.value), R"({"z":1,"a":2,"m":3})");
}

TEST(DumpJson, InvalidUtf8InStringsIsReplacedInsteadOfThrowing) {
    Json value = Json::object();
    value["name"] = std::string("bad\xff byte");
    // The stray byte becomes the three bytes of U+FFFD, and the text around it is kept.
    EXPECT_EQ(DumpJson(value), "{\"name\":\"bad\xef\xbf\xbd byte\"}");
}

TEST(DumpJson, IndentedFormUsesFourBlanksAndOneMemberPerLine) {
    // Includes an empty object and an empty array, which stay on one line even in the indented
    // form.
    const Json value = Json::parse(R"({"a":[1,{}],"b":{"c":[]}})");
    EXPECT_EQ(DumpJson(value, JsonStyle::Indented),
              "{\n"
              "    \"a\": [\n"
              "        1,\n"
              "        {}\n"
              "    ],\n"
              "    \"b\": {\n"
              "        \"c\": []\n"
              "    }\n"
              "}");
}

}  // namespace
}  // namespace engine::data
