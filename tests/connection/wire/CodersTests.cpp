/*
 * Pins down how daemon JSON is read into typed records and written back: key spelling, numbers,
 * dates, enums, free-form values and the greeting. Most tests feed literal text through the shared
 * decoder or encoder and compare the resulting record, the exact bytes or the error type. The key
 * conversion is tested by itself first, and then used to predict which members the reader accepts.
 * Reading is tolerant of extra members and unknown enum words but strict about JSON kinds and
 * required members, so a change to either side shows up here.
 */
#include "WireTestSupport.h"

#include "connection/wire/DaemonHello.h"
#include "connection/wire/JSONValue.h"
#include "connection/wire/SessionInfo.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

TEST(DaemonKeys, SnakeCaseConversion)
{
    // A run of capitals counts as one word, and its last capital starts the next word if a
    // lower-case letter follows: "myURLProperty" splits into my, URL, Property. A run at the end
    // stays whole, so "messageID" gives "message_id" and not "message_i_d". A digit does not start
    // a word by itself, as "v2Name" shows.
    const std::pair<const char *, const char *> cases[] = {
        {"sessionId", "session_id"},
        {"compactAt", "compact_at"},
        {"maxMinutes", "max_minutes"},
        {"baseUrl", "base_url"},
        {"messageID", "message_id"},
        {"cwd", "cwd"},
        {"", ""},
        {"myURLProperty", "my_url_property"},
        {"toolCallId", "tool_call_id"},
        {"a", "a"},
        {"fetchHTTPSProxyURL", "fetch_https_proxy_url"},
        {"v2Name", "v2_name"},
        {"already_snake", "already_snake"},
        {"requestID", "request_id"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(snakeCaseKey(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(DaemonKeys, CamelCaseConversion)
{
    // Without an inner underscore a name is left alone, so "protocolVersion" keeps its capital.
    // Otherwise each word is lowered and all but the first capitalized: "SESSION_ID" gives
    // "sessionId". Underscores at either end are kept, and doubled ones inside count as one. A
    // name made of underscores alone does not change.
    const std::pair<const char *, const char *> cases[] = {
        {"session_id", "sessionId"},
        {"created_at", "createdAt"},
        {"pending_approvals", "pendingApprovals"},
        {"protocolVersion", "protocolVersion"},
        {"SESSION_ID", "sessionId"},
        {"_private_key", "_privateKey"},
        {"trailing_", "trailing_"},
        {"double__under", "doubleUnder"},
        {"___", "___"},
        {"", ""},
        {"tool_call_id__", "toolCallId__"},
        {"Mixed_CASE_word", "mixedCaseWord"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(camelCaseKey(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(DaemonReader, MembersMatchAfterConversion)
{
    // Both spellings fill createdAt; a run-together lower-case name matches nothing.
    const auto a = decodeText<ContextUsage>(R"({"used":1,"size":2,"extra":true})");
    // The unknown member "extra" is passed over, so a newer daemon may add members without
    // breaking this reader.
    EXPECT_EQ(a.used, 1);
    const auto goalSnake = decodeText<GoalState>(R"({"text":"t","state":"running","turns":1,"max_minutes":5})");
    const auto goalCamel = decodeText<GoalState>(R"({"text":"t","state":"running","turns":1,"maxMinutes":5})");
    const auto goalShout = decodeText<GoalState>(R"({"text":"t","state":"running","turns":1,"MAX_MINUTES":5})");
    // "maxminutes" has no underscore to mark the second word, so it stays as it is and does not
    // equal "maxMinutes".
    const auto goalFlat = decodeText<GoalState>(R"({"text":"t","state":"running","turns":1,"maxminutes":5})");
    EXPECT_EQ(goalSnake.maxMinutes, 5);
    EXPECT_EQ(goalCamel.maxMinutes, 5);
    EXPECT_EQ(goalShout.maxMinutes, 5);
    EXPECT_FALSE(goalFlat.maxMinutes.has_value());
}

TEST(DaemonReader, MemberNamesMatchTheirConversion)
{
    // Whether a member fills maxMinutes is exactly whether its converted name is maxMinutes.
    const char *names[] = {"max_minutes",  "MAX_MINUTES",  "max__minutes", "Max_Minutes",  "maxMinutes", "mAx_mInutes",
                           "_max_minutes", "max_minutes_", "maxminutes",   "max_min_utes", "MaxMinutes", "max_minutés"};
    // For example, "max__minutes" converts to "maxMinutes" and fills the field, while
    // "_max_minutes" becomes "_maxMinutes" and "max_min_utes" becomes "maxMinUtes", and neither
    // does. A quicker way of matching names inside the reader has to agree with camelCaseKey on
    // all of these.
    for (const char *name : names) {
        // Read as UTF-8 because one of the names holds an accented letter, which must reach the
        // reader unharmed.
        const QString member = QString::fromUtf8(name);
        const QByteArray text = R"({"text":"t","state":"running","turns":1,")" + member.toUtf8() + R"(":5})";
        const bool filled = daemonJSONDecoder.decode<GoalState>(text).maxMinutes.has_value();
        EXPECT_EQ(filled, camelCaseKey(member) == QLatin1String("maxMinutes")) << name;
    }
}

TEST(DaemonReader, StrictKindsAndIntegers)
{
    struct Case {
        const char *json;
        bool ok;
        qint64 used;
    };
    // What counts is the value, not the spelling: 3.0 is a whole number and passes, 3.5 does not.
    // The two ends of the qint64 range must come through exactly, which a detour through double
    // would spoil. 9223372036854775808 is one above the maximum and is refused, not wrapped or
    // clamped. Strings, booleans and null are not converted to numbers.
    const Case cases[] = {
        {R"({"used":3,"size":1})", true, 3},
        {R"({"used":3.0,"size":1})", true, 3},
        {R"({"used":-9223372036854775808,"size":1})", true, std::numeric_limits<qint64>::min()},
        {R"({"used":9223372036854775807,"size":1})", true, std::numeric_limits<qint64>::max()},
        {R"({"used":9223372036854775808,"size":1})", false, 0},
        {R"({"used":1e300,"size":1})", false, 0},
        {R"({"used":3.5,"size":1})", false, 0},
        {R"({"used":"3","size":1})", false, 0},
        {R"({"used":true,"size":1})", false, 0},
        {R"({"used":null,"size":1})", false, 0},
        {R"({"size":1})", false, 0},
        {R"([1,2])", false, 0},
        {R"({"used":1e400,"size":1})", false, 0},
    };
    for (const Case &c : cases) {
        if (c.ok)
            EXPECT_EQ(decodeText<ContextUsage>(c.json).used, c.used) << c.json;
        else
            EXPECT_THROW(decodeText<ContextUsage>(c.json), DecodeError) << c.json;
    }
    // A failure names the path to the member.
    const QString message = decodeFailure([] {
        // Everything else in this record is complete. The one thing missing is the name of the
        // first option in the first config entry, so the path can only point there.
        decodeText<SessionInfo>(R"({"id":"a","agent":"c","cwd":"/","status":"idle","created_at":"2025-03-01T12:00:00Z",
            "updated_at":"2025-03-01T12:00:00Z","last_seq":1,"pending_approvals":0,"queued_prompts":0,
            "config":[{"id":"m","name":"Model","type":"select","options":[{"value":"x"}]}]})");
    });
    EXPECT_TRUE(message.contains(QStringLiteral("config[0].options[0].name"))) << message.toStdString();
}

TEST(DaemonDates, BothFormsAndRejections)
{
    // The reference point for the table below, in whole seconds; the cases give their results as
    // distances from it.
    const double noon = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    struct Case {
        const char *text;
        // Empty means that the text must be refused.
        std::optional<double> unix;
    };
    // A fraction selects the first form, where nothing after the digits changes the result:
    // "+02:00" is ignored and a missing zone is accepted. Without a fraction the zone is required
    // and counts: noon at +02:00 is 7200 seconds earlier in UTC, and noon at -01:30 is 5400 later.
    // Days and hours that do not exist are refused, not carried over, so 29 February passes in
    // 2024 and fails in 2025.
    const Case cases[] = {
        {"2025-03-01T12:00:00.5Z", noon + 0.5},
        {"2025-03-01T12:00:00.250Z", noon + 0.25},
        {"2025-03-01T12:00:00Z", noon},
        {"2025-03-01T12:00:00.5+02:00", noon + 0.5}, // the offset is not read in the first form
        {"2025-03-01T12:00:00+02:00", noon - 7200},
        {"2025-03-01T12:00:00-01:30", noon + 5400},
        {"2025-03-01T12:00:00.123456789", noon + 0.123456789},
        {"2024-02-29T00:00:00Z", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()},
        {"2025-03-01", std::nullopt},
        {"2025-03-01T12:00:00", std::nullopt},
        {"2025-03-01T12:00:00.Z", std::nullopt},
        {"2025-03-01 12:00:00Z", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-03-01T24:00:00Z", std::nullopt},
        {"2025-03-01T12:00:00Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto date = parseDaemonDate(QString::fromLatin1(c.text));
        // An assertion, because the comparison below reads c.unix whenever a date was parsed, and
        // that is valid only if both sides agree.
        ASSERT_EQ(date.has_value(), c.unix.has_value()) << c.text;
        if (date) {
            // Near 1.7e9 seconds, neighbouring doubles lie about 2.4e-7 apart, so nine decimals
            // cannot be held exactly and 1e-6 is a fitting tolerance.
            EXPECT_NEAR(date->unixSeconds(), *c.unix, 1e-6) << c.text;
        }
    }
    // A number is no date.
    EXPECT_THROW(decodeText<GoalState>(R"({"text":"t","state":"running","turns":1,"started_at":1700000000})"), DecodeError);
}

TEST(DaemonEncoder, CompactExactText)
{
    struct Case {
        QJsonValue value;
        const char *text;
    };
    const Case cases[] = {
        {QJsonValue(2.0), "2"},
        {QJsonValue(0.1), "0.1"},
        {QJsonValue(1e16), "1e+16"},
        {QJsonValue(1e-5), "1e-05"},
        {QJsonValue(0.0001), "0.0001"},
        {QJsonValue(-2.5), "-2.5"},
        {QJsonValue(qint64(9007199254740993LL)), "9007199254740993"},
        {QJsonValue(QStringLiteral("a/b \"q\" \\ \n\t\x01 é")), R"("a\/b \"q\" \\ \n\t\u0001 é")"},
        {QJsonValue(QJsonArray{1, QStringLiteral("1"), true, QJsonValue(), QJsonObject()}), R"([1,"1",true,null,{}])"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(daemonJSONEncoder.encode(c.value), QByteArray(c.text)) << c.text;
    // JSON has no spelling for NaN or infinity. The encoder refuses them instead of writing null,
    // and the next check shows that it looks inside arrays too.
    EXPECT_THROW(daemonJSONEncoder.encode(QJsonValue(std::nan(""))), EncodeError);
    EXPECT_THROW(daemonJSONEncoder.encode(QJsonValue(QJsonArray{std::numeric_limits<double>::infinity()})), EncodeError);
}

TEST(DaemonEncoder, RecordKeysConvertedMapKeysKept)
{
    // put() converts the record's own key, so "sessionId" becomes "session_id". The keys inside a
    // StringMap are data and must stay as they are, or the name of an environment variable would
    // be changed. An empty optional leaves its member out, so "title" does not appear.
    const QJsonObject object = DaemonObjectWriter()
                                   .put("sessionId", QStringLiteral("s1"))
                                   .put("afterSeq", qint64(4))
                                   .put("keys", StringMap{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("fp")}})
                                   .put("title", std::optional<QString>())
                                   .object();
    EXPECT_EQ(encodedObject(object), jsonObject(R"({"session_id":"s1","after_seq":4,"keys":{"ANTHROPIC_API_KEY":"fp"}})"));
}

TEST(DaemonDecoder, ScalarsAndInvalidText)
{
    // A bare scalar is a complete JSON text here, not only an object or an array, and blanks
    // around it are allowed.
    EXPECT_TRUE(daemonJSONDecoder.parse("null").isNull());
    EXPECT_EQ(daemonJSONDecoder.parse(" true ").toBool(), true);
    EXPECT_EQ(daemonJSONDecoder.parse("\"x\"").toString(), QStringLiteral("x"));
    EXPECT_THROW(daemonJSONDecoder.parse(""), DecodeError);
    EXPECT_THROW(daemonJSONDecoder.parse("{"), DecodeError);
    // One text holds one value. Anything left over after the first value is an error, not
    // something to ignore.
    EXPECT_THROW(daemonJSONDecoder.parse("1 2"), DecodeError);
    EXPECT_THROW(daemonJSONDecoder.parse("],["), DecodeError);
    // With an optional as the target, null means "no value" and is not an error, though a required
    // member given as null is refused.
    EXPECT_FALSE(daemonJSONDecoder.decode<std::optional<ContextUsage>>(QByteArray("null")).has_value());
}

TEST(DaemonDecoder, ShortStringsReadAgainShareOneCopy)
{
    const DaemonPath path;
    const QJsonDocument doc = QJsonDocument::fromJson(R"({"a":"completed","b":"completed","c":"done","e":""})");
    const QString a = daemonjson::string(doc[QLatin1String("a")], path);
    const QString b = daemonjson::string(doc[QLatin1String("b")], path);
    EXPECT_EQ(a, QStringLiteral("completed"));
    // Comparing the data pointers shows that the two strings share one buffer. Equal contents
    // alone would not prove it.
    EXPECT_EQ(a.constData(), b.constData()) << "the second read shares the first's characters";
    EXPECT_EQ(daemonjson::string(doc[QLatin1String("c")], path), QStringLiteral("done"));
    EXPECT_EQ(daemonjson::string(doc[QLatin1String("e")], path), QString());
    // Reading other strings in between must not spoil the stored entry: the same text still comes
    // back correct.
    EXPECT_EQ(daemonjson::string(doc[QLatin1String("b")], path), QStringLiteral("completed"));

    // Long texts are never kept.
    const QString longText = QString(200, QLatin1Char('x'));
    // The two strings are built separately, each with its own buffer. They would show the same
    // address if the first had been kept and handed out for the second.
    EXPECT_NE(daemonjson::shared(longText).constData(), daemonjson::shared(QString(200, QLatin1Char('x'))).constData());
    // Object keys and string values inside free JSON share too.
    const JSONValue one = decodeText<JSONValue>(R"({"description":"Rebuild"})");
    const JSONValue two = decodeText<JSONValue>(R"({"description":"Rebuild"})");
    // The two values come from separate decodes, so a shared key buffer shows that the sharing
    // outlasts a single document.
    EXPECT_EQ(one.object()->firstKey().constData(), two.object()->firstKey().constData());
    EXPECT_EQ(one, two);
}

TEST(JSONValueTests, KindsRoundTripAndLookup)
{
    const JSONValue value = decodeText<JSONValue>(R"([1,"1",true,null,{}])");
    ASSERT_EQ(value.kind(), JSONValue::Kind::array);
    // A reference into value, so it is valid only while value lives and is not changed.
    const auto &items = *value.array();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].kind(), JSONValue::Kind::number);
    EXPECT_EQ(items[1].kind(), JSONValue::Kind::string);
    EXPECT_EQ(items[2].kind(), JSONValue::Kind::boolean);
    EXPECT_EQ(items[3].kind(), JSONValue::Kind::null);
    EXPECT_EQ(items[4].kind(), JSONValue::Kind::object);
    // Writing the value back gives the same bytes, so 1, "1" and true are still three different
    // kinds after the round trip.
    EXPECT_EQ(daemonJSONEncoder.encode(value.toJson()), QByteArray(R"([1,"1",true,null,{}])"));

    const JSONValue object = decodeText<JSONValue>(R"({"file_path":"/a"})");
    // Keys of free JSON are not converted: "file_path" is found under just that spelling, and
    // "filePath" finds nothing. A failed lookup gives a null pointer, and so does a lookup in a
    // value that is no object, so callers must test the result before using it.
    ASSERT_NE(object.value(QStringLiteral("file_path")), nullptr);
    EXPECT_EQ(*object.value(QStringLiteral("file_path")), JSONValue("/a"));
    EXPECT_EQ(object.value(QStringLiteral("filePath")), nullptr);
    EXPECT_EQ(JSONValue("x").value(QStringLiteral("x")), nullptr);

    EXPECT_EQ(daemonJSONEncoder.encode(JSONValue(2.0).toJson()), QByteArray("2"));
    EXPECT_EQ(daemonJSONEncoder.encode(JSONValue(0.1).toJson()), QByteArray("0.1"));
    EXPECT_THROW(daemonJSONEncoder.encode(JSONValue(std::nan("")).toJson()), EncodeError);
}

TEST(JSONValueTests, EqualityAndHashing)
{
    EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
    // The two zeros compare equal but differ in their bits. Hashing the raw bits would give equal
    // keys different hashes and break lookups in a QHash.
    EXPECT_EQ(qHash(JSONValue(0.0)), qHash(JSONValue(-0.0)));
    // NaN follows the floating-point rule and equals nothing, itself included, so a value holding
    // one cannot be found again by comparison.
    EXPECT_NE(JSONValue(std::nan("")), JSONValue(std::nan("")));
    EXPECT_NE(JSONValue(1.0), JSONValue("1"));
    EXPECT_NE(JSONValue(true), JSONValue(1.0));
    const JSONValue a = decodeText<JSONValue>(R"({"a":1,"b":[1,2]})");
    const JSONValue b = decodeText<JSONValue>(R"({"b":[1,2],"a":1})");
    const JSONValue c = decodeText<JSONValue>(R"({"b":[2,1],"a":1})");
    EXPECT_EQ(a, b);
    // The order of an object's members does not count, so the hash must not depend on it either.
    // The order of an array's items does count, as c shows with [2,1].
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    // Unequal values may in general share a hash. This pair is checked to show that the order
    // inside an array has an effect on it.
    EXPECT_NE(qHash(a), qHash(c));
}

TEST(JSONValueTests, NestingLimit)
{
    // Builds arrays inside one another: nested(2) is "[[]]". The innermost array is empty and
    // counts as a level, so 256 is the deepest text accepted and 257 is one too many.
    auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_NO_THROW(daemonJSONDecoder.decode<JSONValue>(nested(256)));
    EXPECT_THROW(daemonJSONDecoder.decode<JSONValue>(nested(257)), DecodeError);
    EXPECT_THROW(daemonJSONDecoder.decode<JSONValue>(nested(5000)), DecodeError); // the parser's own limit
    QByteArray objects;
    // Objects count towards the same limit as arrays: 300 levels of {"a": around a single 1 are
    // refused as well. Without a limit, recursion on such input could use up the stack.
    for (int i = 0; i < 300; ++i)
        objects += "{\"a\":";
    objects += "1" + QByteArray(300, '}');
    EXPECT_THROW(daemonJSONDecoder.decode<JSONValue>(objects), DecodeError);
    // An optional JSONValue sent as null is absent, not the null kind.
    const auto option = decodeText<ConfigOption>(R"({"id":"a","name":"A","type":"t","current_value":null})");
    EXPECT_FALSE(option.currentValue.has_value());
}

TEST(TolerantEnums, FallbacksAndFailures)
{
    EXPECT_EQ(decodeText<SessionStatus>(R"("needs_approval")"), SessionStatus::needsApproval);
    // A word this reader does not know becomes the enum's fallback, so one new status does not
    // make a whole record unreadable. Case matters, which is why "Idle" is unknown too. A value
    // that is no string is still an error.
    EXPECT_EQ(decodeText<SessionStatus>(R"("paused")"), SessionStatus::unknown);
    EXPECT_EQ(decodeText<SessionStatus>(R"("Idle")"), SessionStatus::unknown);
    EXPECT_THROW(decodeText<SessionStatus>("3"), DecodeError);
    EXPECT_EQ(decodeText<Permissions>(R"("full")"), Permissions::full);
    // The fallback here is ask, not the most permissive value: a word that is misspelt or new must
    // not grant full permissions.
    EXPECT_EQ(decodeText<Permissions>(R"("FULL")"), Permissions::ask);
    EXPECT_EQ(decodeText<GoalPhase>(R"("limit")"), GoalPhase::limit);
    EXPECT_EQ(decodeText<GoalPhase>(R"("later")"), GoalPhase::unknown);
    // auto is a C++ keyword, so the enumerator has a longer name than the word on the wire.
    EXPECT_EQ(wireString(Permissions::autoMode), QStringLiteral("auto"));
    EXPECT_TRUE(isBusy(SessionStatus::needsApproval));
    // An unknown status counts as not busy, so a chat with a status from a newer daemon is not
    // shown as working without end.
    EXPECT_FALSE(isBusy(SessionStatus::unknown));
}

// Holds the required members and nothing else; taking out any one of them makes the text
// undecodable or incomplete for DaemonHello.
constexpr const char *minimalHello =
    R"({"protocol_version":3,"daemon":{"version":"0.6.0"},"host":{"hostname":"h","os":"linux","arch":"x86_64","desktop_session":false}})";

TEST(DaemonHelloTests, MinimalAndFailures)
{
    const auto hello = decodeText<DaemonHello>(minimalHello);
    EXPECT_EQ(hello.protocolVersion, 3);
    EXPECT_EQ(hello.daemon.version, QStringLiteral("0.6.0"));
    // The members that were left out are empty optionals, not default records, so a caller can
    // tell "not sent" from "sent and off".
    EXPECT_FALSE(hello.ai || hello.ssh || hello.relay || hello.features || hello.host.home || hello.host.agentSandbox);

    // Each text breaks one rule: desktop_session is missing, daemon is null, relay has "seal" but
    // no "sign", and protocol_version is a string. An optional part such as relay may be left out,
    // but once sent it has to be complete.
    const char *failing[] = {
        R"({"protocol_version":3,"daemon":{"version":"1"},"host":{"hostname":"h","os":"linux","arch":"a"}})",
        R"({"protocol_version":3,"daemon":null,"host":{"hostname":"h","os":"l","arch":"a","desktop_session":true}})",
        R"({"protocol_version":3,"daemon":{"version":"1"},"host":{"hostname":"h","os":"l","arch":"a","desktop_session":true},"relay":{"seal":"s"}})",
        R"({"protocol_version":"3","daemon":{"version":"1"},"host":{"hostname":"h","os":"l","arch":"a","desktop_session":true}})",
    };
    for (const char *text : failing)
        EXPECT_THROW(decodeText<DaemonHello>(text), DecodeError) << text;

    // The opposite extreme: a camelCase "protocolVersion" is read too, the unknown "future" is
    // passed over, and null for "ai" or "features" means the same as leaving them out.
    const auto full = decodeText<DaemonHello>(
        R"({"protocolVersion":3,"daemon":{"version":"0.7"},"host":{"hostname":"h","os":"macos","arch":"arm64",
        "desktop_session":true,"home":"/Users/x","agent_sandbox":{"enabled":false}},"ai":null,"ssh":{"hidden":true},
        "relay":{"seal":"S","sign":"G"},"features":null,"future":{"x":1}})");
    ASSERT_TRUE(full.host.agentSandbox.has_value());
    EXPECT_FALSE(full.host.agentSandbox->kind || full.host.agentSandbox->reason || full.host.agentSandbox->off);
    // The sandbox is reported with only its enabled flag, which is not enough to offer a switch
    // for it.
    EXPECT_FALSE(full.host.agentSandbox->canSwitch());
    EXPECT_FALSE(full.ai.has_value());
    EXPECT_FALSE(full.features.has_value());
    EXPECT_EQ(full.ssh->hidden, true);
    EXPECT_EQ(*full.relay, (RelayKeys{QStringLiteral("S"), QStringLiteral("G")}));
    EXPECT_EQ(encodedObject(full.relay->toJson()), jsonObject(R"({"seal":"S","sign":"G"})"));
}

TEST(DaemonHelloTests, FeatureTest)
{
    auto hello = [](const char *version, const char *features) {
        QByteArray text = QByteArray(R"({"protocol_version":1,"daemon":{"version":")") + version
            + R"("},"host":{"hostname":"h","os":"linux","arch":"a","desktop_session":false})";
        // A null pointer leaves the member out altogether, which differs from sending "[]". The
        // closing brace is added last, so that the member can still go inside the object.
        if (features)
            text += QByteArray(R"(,"features":)") + features;
        return daemonJSONDecoder.decode<DaemonHello>(text + "}");
    };
    const QString follow = QStringLiteral("browser_follow");
    const QString since = QStringLiteral("0.6.23");
    // Before any greeting has arrived, nothing counts as supported.
    EXPECT_FALSE(helloSupports(std::nullopt, follow, since));
    // When a feature list is sent, it alone decides. Version 9.0.0 with an empty list lacks the
    // feature, and 0.1.0 with the name in its list has it. Names are compared exactly, so
    // "Browser_Follow" does not count.
    EXPECT_FALSE(hello("9.0.0", "[]").supports(follow, since));
    EXPECT_TRUE(hello("0.1.0", R"(["browser_follow"])").supports(follow, since));
    EXPECT_FALSE(hello("0.7.0", R"(["Browser_Follow"])").supports(follow, since));
    // With no list, the version decides, and the bound is inclusive: 0.6.23 has the feature and
    // 0.6.22 does not.
    EXPECT_TRUE(hello("0.6.23", nullptr).supports(follow, since));
    EXPECT_FALSE(hello("0.6.22", nullptr).supports(follow, since));
    // The features keep the order they were sent in, and equality compares that order, so the same
    // names in another order make a different greeting.
    EXPECT_NE(hello("1", R"(["a","b"])"), hello("1", R"(["b","a"])"));
    EXPECT_EQ(qHash(hello("1", R"(["a"])")), qHash(hello("1", R"(["a"])")));
}

} // namespace
