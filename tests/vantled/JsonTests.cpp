// The daemon's JSON: what it reads, what it refuses, and what it writes.

#include "common/Base64.h"
#include "common/Json.h"

#include <gtest/gtest.h>

namespace {

// Feeds literal texts to json::parse, json::write and the Base64 helpers and compares the outcome
// with values written out by hand. The tests share no state, and where a round trip matters the
// written text goes back through the reader.
TEST(Json, ReadsWhatClientsSendAndRefusesWhatIsNotJson)
{
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {R"({"a":[1,2.5,-3,true,null,"x\u00e9\n"],"b":{}})", true},
        {"  [ ]  ", true},
        {"", false},
        {"{", false},
        {R"({"a":1} x)", false},
        {R"({"a":01})", false},
        {"\"\xff\xfe\"", false},  // not UTF-8
        {"\"\xc3\xa9\"", true},   // é
        {"\"tab\there\"", false}, // a raw control character in a text
        {"[1e400]", false},       // beyond what a number can hold
    };
    for (const Case &c : cases)
        EXPECT_EQ(json::parse(c.text).has_value(), c.ok) << c.text;
}

TEST(Json, NestingHasALimitAndNoDepthCrashesTheReader)
{
    // nested(2) is "[[]]", so the depth is the number of arrays inside one another: 256 is the
    // deepest accepted, 257 the first refused.
    const auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
    EXPECT_TRUE(json::parse(nested(256)).has_value());
    std::string error;
    EXPECT_FALSE(json::parse(nested(257), &error).has_value());
    // The text is balanced, so depth is the one thing wrong with it, and the message has to say
    // so.
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
    // A line of ten million brackets is refused without running the stack out.
    EXPECT_FALSE(json::parse(std::string(10'000'000, '[')).has_value());
}

TEST(Json, NumbersKeepTheirKindAndValue)
{
    // The first number is 2^53 + 1, which a double cannot hold: read through one it would come
    // back ending in 992.
    const auto v = json::parse(R"([9007199254740993, -1, 0.1, 18446744073709551615, 2.0])");
    ASSERT_TRUE(v);
    const auto &a = v->asArray();
    EXPECT_EQ(a[0].asInt(), 9007199254740993);
    EXPECT_TRUE(a[0].isInteger());
    EXPECT_EQ(a[1].asInt(), -1);
    EXPECT_FALSE(a[2].isInteger());
    EXPECT_DOUBLE_EQ(a[2].asDouble(), 0.1);
    EXPECT_FALSE(a[3].isInteger()) << "beyond 64-bit signed: a plain number";
    EXPECT_TRUE(a[4].isInteger());
    // 2^64 - 1 was read as a double, which rounds it up to 2^64, hence the 616 at the end; 2.0
    // counts as an integer and loses its fraction.
    EXPECT_EQ(json::write(*v), "[9007199254740993,-1,0.1,18446744073709551616,2]");
}

TEST(Json, WritesTextsEscapedAndReadsThemBack)
{
    // The zero byte is added as a char because a plain literal would end at it.
    const std::string text = std::string("quote \" slash \\ line\nfeed \x01 é ") + char(0) + "end";
    json::Value o = json::Value::object();
    o.set("t", text);
    const std::string written = json::write(o);
    EXPECT_EQ(written.find('\n'), std::string::npos) << "a message is one line";
    const auto back = json::parse(written);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["t"].asString(), text);
}

TEST(Json, ObjectsFindTheFirstMemberOfANameAndCompareAsMaps)
{
    const auto v = json::parse(R"({"a":1,"a":2,"b":[{"c":true}]})");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["a"].asInt(), 1);
    EXPECT_TRUE((*v)["missing"].isNull());
    // Neither member order nor 1 against 1.0 makes a difference; the order of an array does.
    EXPECT_TRUE(*json::parse(R"({"x":1,"y":2})") == *json::parse(R"({"y":2,"x":1.0})"));
    EXPECT_FALSE(*json::parse(R"([1,2])") == *json::parse(R"([2,1])"));
}

} // namespace

TEST(Base64, EncodesEveryTailLengthAndAppendsToWhatIsThere)
{
    using namespace std::string_literals;
    // The s suffix keeps the final zero byte, which makes three bytes and so no padding.
    const std::pair<std::string, const char *> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"\xff\xfe\x00"s, "//4A"},
    };
    for (const auto &[raw, text] : cases) {
        EXPECT_EQ(base64Encode(raw), text) << text;
        EXPECT_EQ(base64Decode(text), raw) << text;
        // Five characters are no multiple of four, so the groups must be counted from the appended
        // data.
        std::string joined = "data:";
        base64Append(joined, raw);
        EXPECT_EQ(joined, std::string("data:") + text);
    }
}
