// Pieces of the chats layer that stand on their own: the light form of events and the check of a
// signed approval answer.

#include "vantled/chats/ApprovalSignature.h"
#include "vantled/chats/LightForm.h"

#include <gtest/gtest.h>

#include <memory>

#include <openssl/ec.h>
#include <openssl/evp.h>

namespace {

json::Value toolCall(const std::string &output, const std::string &picture)
{
    return *json::parse(R"({"type":"tool_call_update","tool_call_id":"t1","content":[)"
                        R"({"type":"content","content":{"type":"text","text":")"
                        + output
                        + R"("}},)"
                          R"({"type":"content","content":{"type":"image","mime_type":"image/png","data":")"
                        + picture
                        + R"("}},)"
                          R"({"type":"diff","path":"a.txt","old_text":")"
                        + output + R"(","new_text":"b"}]})");
}

TEST(LightForm, LongToolOutputIsCutAndMarkedPicturesLoseTheirDataDiffsStay)
{
    const std::string longText(20000, 'o');
    const auto light = light::lightForm(toolCall(longText, std::string(20000, 'A')));
    ASSERT_TRUE(light);
    const auto event = *json::parse(*light);
    EXPECT_TRUE(event["trimmed"].asBool());
    const auto &content = event["content"].asArray();
    EXPECT_EQ(content[0]["content"]["text"].asString().size(), light::outputBytes);
    EXPECT_EQ(content[1]["content"]["data"].asString(), "");
    EXPECT_EQ(content[1]["content"]["mime_type"].asString(), "image/png");
    EXPECT_EQ(content[2]["old_text"].asString(), longText) << "diffs are what the transcript shows";

    EXPECT_FALSE(light::lightForm(toolCall("short", "AAAA"))) << "nothing to cut: no light form";
    EXPECT_FALSE(light::lightForm(*json::parse(R"({"type":"agent_message","text":")" + longText + R"("})")));
}

// 60 such calls made a page of 240 MB: a light form keeps what a tool card shows, within a bound.
TEST(LightForm, AToolCallsLargeRawInputAndOutputKeepWhatItsCardShowsWithinABound)
{
    json::Value edits = json::Value::array();
    for (int i = 0; i < 2000; ++i)
        edits.push(*json::parse(R"({"old":"a","new":"b"})"));
    json::Value input = json::Value::object();
    input.set("command", "make test");
    input.set("file_text", std::string(4 * 1024 * 1024, 'x'));
    input.set("edits", std::move(edits));
    input.set("timeout", 30);
    json::Value event = json::Value::object();
    event.set("type", "tool_call");
    event.set("tool_call_id", "t1");
    event.set("title", "Write a.txt");
    event.set("raw_input", std::move(input));
    json::Value output = json::Value::array();
    for (int i = 0; i < 100000; ++i)
        output.push(i);
    event.set("raw_output", std::move(output));

    const auto light = light::lightForm(event);
    ASSERT_TRUE(light);
    EXPECT_LT(light->size(), 3 * light::rawBytes);
    const auto cutDown = *json::parse(*light);
    EXPECT_TRUE(cutDown["trimmed"].asBool());
    EXPECT_EQ(cutDown["title"].asString(), "Write a.txt");
    EXPECT_EQ(cutDown["raw_input"]["command"].asString(), "make test");
    EXPECT_EQ(cutDown["raw_input"]["timeout"].asInt(), 30);
    EXPECT_EQ(cutDown["raw_input"]["file_text"].asString().size(), light::rawTextBytes);
    EXPECT_FALSE(cutDown["raw_input"].find("edits"));
    EXPECT_GT(cutDown["raw_output"].size(), 0u);
    EXPECT_LT(cutDown["raw_output"].size(), 100000u);

    // A short raw input is the event's own.
    json::Value small = json::Value::object();
    small.set("type", "tool_call");
    small.set("raw_input", *json::parse(R"({"command":"ls","args":["-l"]})"));
    small.set("title", std::string(5000, 't'));
    EXPECT_FALSE(light::lightForm(small));
}

TEST(LightForm, AMessagesLargeFilesAndPicturesLoseTheirDataAndACutNeverSplitsACharacter)
{
    const auto message = *json::parse(R"({"type":"user_message","content":[{"type":"text","text":"see"},)"
                                      R"({"type":"file","name":"big.bin","mime_type":"application/octet-stream","data":")"
                                      + std::string(20000, 'B') + R"("}]})");
    const auto light = json::parse(*light::lightForm(message));
    EXPECT_EQ((*light)["content"].asArray()[1]["name"].asString(), "big.bin");
    EXPECT_FALSE((*light)["content"].asArray()[1].find("data"));

    std::string accents;
    while (accents.size() < 10000)
        accents += "\xc3\xa9"; // é
    const auto cut = json::parse(*light::lightForm(toolCall("x" + accents, "")));
    ASSERT_TRUE(cut) << "the cut text is still UTF-8";
    EXPECT_LE(cut->operator[]("content").asArray()[0]["content"]["text"].asString().size(), light::outputBytes);
}

// A P-256 key pair made for the test, and signing with it.
struct Signer {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_EC_gen("P-256"), EVP_PKEY_free};

    std::string publicPoint() const
    {
        unsigned char point[65];
        size_t length = 0;
        EVP_PKEY_get_octet_string_param(key.get(), "encoded-pub-key", point, sizeof point, &length);
        return std::string(reinterpret_cast<char *>(point), length);
    }
    std::string sign(const std::string &message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get());
        size_t length = 0;
        EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(message.data()), message.size());
        std::string signature(length, '\0');
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(message.data()), message.size());
        signature.resize(length);
        return signature;
    }
};

TEST(ApprovalSignatures, AnAnswerChecksOutOnlyWithItsOwnFieldsAndTheSigningKey)
{
    Signer device, other;
    ASSERT_EQ(device.publicPoint().size(), 65u);
    const std::string message = approval_signature::message("s-1", "a1", "allow", "sha256:abc", "00ff", 1700000120);
    // The layout is fixed: tag, five length-prefixed fields, then the expiry in eight bytes.
    EXPECT_EQ(message.substr(0, 22), std::string("\0\0\0\x12vantle-approval-v1", 22));
    EXPECT_EQ(message.size(), 22u + 4 + 3 + 4 + 2 + 4 + 5 + 4 + 10 + 4 + 4 + 8);
    const std::string signature = device.sign(message);
    EXPECT_TRUE(approval_signature::verify(device.publicPoint(), message, signature));
    EXPECT_FALSE(approval_signature::verify(other.publicPoint(), message, signature));
    const std::string otherOption = approval_signature::message("s-1", "a1", "reject", "sha256:abc", "00ff", 1700000120);
    EXPECT_FALSE(approval_signature::verify(device.publicPoint(), otherOption, signature));
    EXPECT_FALSE(approval_signature::verify(device.publicPoint(), message, "not a signature"));

    EXPECT_TRUE(approval_signature::isP256PublicKey(device.publicPoint()));
    std::string offCurve = device.publicPoint();
    offCurve[40] ^= 1;
    EXPECT_FALSE(approval_signature::isP256PublicKey(offCurve));
    EXPECT_FALSE(approval_signature::isP256PublicKey(std::string(65, '\x04')));
}

} // namespace
