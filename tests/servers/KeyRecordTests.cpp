#include "Printers.h"
#include "core/Json.h"
#include "servers/ManagedKey.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {
QJsonObject keyObject()
{
    return QJsonObject{
        {"fingerprint", "SHA256:abc"}, {"name", "Laptop"},   {"publicLine", "ssh-ed25519 AAAA laptop"},
        {"algorithm", "ssh-ed25519"},  {"kind", "imported"}, {"privateOn", QJsonArray{"D1", "D2"}},
        {"createdAt", 12.5},           {"enclave", false},   {"hardware", "secure_enclave"},
    };
}

QJsonValue parse(const char *text)
{
    return json::parse(QByteArray(text));
}
} // namespace

TEST(ManagedKeyRecord, RoundTripsEveryField)
{
    const auto key = ManagedKey::fromJson(keyObject());
    EXPECT_EQ(key.kind, ManagedKey::Kind::imported);
    EXPECT_EQ(key.privateOn, (QStringList{"D1", "D2"}));
    EXPECT_EQ(key.createdAt, Date::fromReference(12.5));
    EXPECT_EQ(key.hardware, QString("secure_enclave"));
    EXPECT_EQ(ManagedKey::fromJson(key.toJson()), key);
    EXPECT_EQ(key.toJson(), keyObject());
}

TEST(ManagedKeyRecord, UnreadableCreationDateAndHardwareNeverFailTheRecord)
{
    for (const QJsonValue &createdAt : {QJsonValue(QJsonValue::Undefined), QJsonValue("2024-01-01"), QJsonValue()}) {
        auto object = keyObject();
        if (createdAt.isUndefined())
            object.remove("createdAt");
        else
            object["createdAt"] = createdAt;
        EXPECT_EQ(ManagedKey::fromJson(object).createdAt, distantPast());
    }
    EXPECT_EQ(distantPast().toQDateTime().date(), QDate(1, 1, 1));

    auto object = keyObject();
    object["hardware"] = 7;
    const auto key = ManagedKey::fromJson(object);
    EXPECT_FALSE(key.hardware);
    EXPECT_FALSE(key.toJson().contains("hardware"));
}

TEST(ManagedKeyRecord, RequiredMembersAndKindFailTheRecord)
{
    const std::vector<std::pair<const char *, QJsonValue>> cases{
        {"fingerprint", QJsonValue::Undefined}, {"name", 3},        {"kind", "enclave"},
        {"privateOn", QJsonArray{1}},           {"enclave", "yes"}, {"publicLine", QJsonValue()},
        {"algorithm", QJsonValue::Undefined},
    };
    for (const auto &[member, value] : cases) {
        auto object = keyObject();
        if (value.isUndefined())
            object.remove(member);
        else
            object[member] = value;
        EXPECT_THROW(ManagedKey::fromJson(object), DecodeError) << member;
    }
}

TEST(ManagedKeyRecord, EqualityAndHashCoverPrivateOnOrder)
{
    const auto a = ManagedKey::fromJson(keyObject());
    auto b = a;
    b.privateOn = {"D2", "D1"};
    EXPECT_NE(a, b);
    auto c = a;
    EXPECT_EQ(qHash(a), qHash(c));
    c.hardware.reset();
    EXPECT_NE(a, c);
}

TEST(ManagedKeyRecord, TypeNames)
{
    struct Case {
        const char *algorithm;
        bool enclave;
        std::optional<QString> hardware;
        QStringList platforms;
        bool heldHere;
        const char *expected;
    };
    const std::vector<Case> cases{
        {"ssh-ed25519", false, std::nullopt, {"android"}, true, "Ed25519"},
        {"ecdsa-sha2-nistp256", false, std::nullopt, {}, false, "ECDSA P-256"},
        {"ecdsa-sha2-nistp384", false, std::nullopt, {}, false, "ECDSA P-384"},
        {"ecdsa-sha2-nistp521", false, std::nullopt, {}, false, "ECDSA P-521"},
        {"ssh-rsa", false, std::nullopt, {}, false, "RSA"},
        {"ssh-dss", false, std::nullopt, {}, false, "ssh-dss"},
        // Held here: in this computer's keyring, unless its record names an Android keystore.
        {"ecdsa-sha2-nistp256", true, QString("secure_enclave"), {"android"}, true, "Keyring"},
        {"ecdsa-sha2-nistp256", true, QString("android_keystore"), {"macos"}, true, "Android Keystore"},
        {"ecdsa-sha2-nistp256", true, std::nullopt, {"android"}, true, "Keyring"},
        {"ecdsa-sha2-nistp256", true, QString("android_keystore"), {"macos"}, false, "Android Keystore"},
        {"ecdsa-sha2-nistp256", true, std::nullopt, {"macos", "android"}, false, "Android Keystore"},
        {"ecdsa-sha2-nistp256", true, QString("other"), {}, false, "Device key"},
        {"ecdsa-sha2-nistp256", true, QString("secure_enclave"), {"macos"}, false, "Device key"},
        {"ecdsa-sha2-nistp256", true, std::nullopt, {"ios"}, false, "Device key"},
    };
    for (const auto &c : cases) {
        ManagedKey key;
        key.algorithm = c.algorithm;
        key.enclave = c.enclave;
        key.hardware = c.hardware;
        EXPECT_EQ(key.typeName(c.platforms, c.heldHere), QString(c.expected)) << c.algorithm << " " << c.expected;
    }
}

TEST(ServerAccessRecord, RoundTripsAndFailsOnMalformedLogins)
{
    const auto access = ServerAccess::fromJson(parse(R"({"checkedAt":5,"logins":{"root":["A","B"],"deploy":[]}})"));
    EXPECT_TRUE(access.lists("B"));
    EXPECT_FALSE(access.lists("C"));
    EXPECT_EQ(ServerAccess::fromJson(access.toJson()), access);
    for (const char *bad : {R"({"checkedAt":5})", R"({"logins":{}})", R"({"checkedAt":5,"logins":{"root":"A"}})",
                            R"({"checkedAt":5,"logins":{"root":[1]}})", R"({"checkedAt":"x","logins":{}})"})
        EXPECT_THROW(ServerAccess::fromJson(parse(bad)), DecodeError) << bad;
}

TEST(LoginMethodRecord, Decoding)
{
    EXPECT_EQ(LoginMethod::fromJson(parse(R"({"deviceKey":{}})")), LoginMethod::deviceKey());
    EXPECT_EQ(LoginMethod::fromJson(parse(R"({"password":{}})")), LoginMethod::password());
    EXPECT_EQ(LoginMethod::fromJson(parse(R"({"key":{"_0":"SHA256:x"},"other":1})")), LoginMethod::key("SHA256:x"));
    for (const auto &method : {LoginMethod::deviceKey(), LoginMethod::key("SHA256:y"), LoginMethod::password()})
        EXPECT_EQ(LoginMethod::fromJson(method.toJson()), method);
    EXPECT_EQ(QJsonDocument(LoginMethod::key("F").toJson()).toJson(QJsonDocument::Compact), R"({"key":{"_0":"F"}})");

    for (const char *bad : {R"({"key":{"_0":"a"},"password":{}})", R"({})"}) {
        try {
            LoginMethod::fromJson(parse(bad));
            ADD_FAILURE() << bad;
        } catch (const DecodeError &error) {
            EXPECT_EQ(error.detail(), "Invalid number of keys found, expected one.");
        }
    }
    for (const char *bad : {R"({"password":true})", R"({"key":{}})", R"({"key":{"_0":5}})"})
        EXPECT_THROW(LoginMethod::fromJson(parse(bad)), DecodeError) << bad;
}

TEST(LoginMethodRecord, EqualityIgnoresFingerprintOutsideKey)
{
    LoginMethod a{LoginMethod::Case::password, "stray"};
    EXPECT_EQ(a, LoginMethod::password());
    EXPECT_EQ(qHash(a), qHash(LoginMethod::password()));
    EXPECT_NE(LoginMethod::key("a"), LoginMethod::key("b"));
}

TEST(AfterPasswordLoginChoice, ReadsExactTextsOnly)
{
    EXPECT_EQ(parseAfterPasswordLogin(QString("never")), AfterPasswordLogin::never);
    EXPECT_EQ(parseAfterPasswordLogin(QString("installDeviceKey")), AfterPasswordLogin::installDeviceKey);
    EXPECT_EQ(parseAfterPasswordLogin(QString("Never")), AfterPasswordLogin::ask);
    EXPECT_EQ(parseAfterPasswordLogin(std::nullopt), AfterPasswordLogin::ask);
    for (auto value : allAfterPasswordLogins())
        EXPECT_EQ(parseAfterPasswordLogin(afterPasswordLoginText(value)), value);
}

TEST(CleanKeyName, FoldsLineBreaksAndTrims)
{
    const std::vector<std::pair<QString, QString>> cases{
        {"  work\nlaptop  ", "work laptop"},
        {"\n \t", "SSH key"},
        {"", "SSH key"},
        {"a\r\nb", "a b"},
        {"a\rb", "a b"},
        {QString("a") + QChar(0) + "b", "a b"},
        {QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c", "a b c"},
        {QString("a") + QChar(0x85) + "b\vc\fd", "a b c d"},
        {QString(QChar(0x00A0)) + "name\t", "name"},
        {"two  spaces", "two  spaces"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(cleanKeyName(input), expected) << input.toStdString();
}
