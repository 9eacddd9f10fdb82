/*
 * Feeds small JSON texts to the daemon decoder and checks the records that come out: which members
 * are required, what stands in for a missing or unknown value, and which input ends in
 * DecodeError. Chat and terminal texts are assembled from a shared valid base, so that a case
 * states only what it changes; the other records are written out whole. Records that can be
 * written are compared as parsed JSON objects, which keeps member order out of the result. The
 * rest checks what is derived from decoded values, such as labels, summaries, the current choice
 * of an option and the keys that apply to an agent.
 */
#include "WireTestSupport.h"

#include "connection/wire/AgentInfo.h"
#include "connection/wire/Content.h"
#include "connection/wire/ScheduleInfo.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"

#include <QLocale>

namespace {

// A chat with its required members, plus `extra` members (text of "key": value pairs).
QByteArray sessionJson(const char *extra = "", const char *without = nullptr)
{
    // This base must stay decodable and hold nothing beyond the required members: the tests below
    // take one member away, or add one, and blame the outcome on that change alone.
    QJsonObject o = jsonObject(R"({"id":"s1","agent":"claude","cwd":"/home/u","status":"idle",
        "created_at":"2025-03-01T12:00:00.5Z","updated_at":"2025-03-01T12:00:01Z","last_seq":7,
        "pending_approvals":0,"queued_prompts":1,"config":[]})");
    // Removal comes before the merge below, so a member named in both `without` and `extra` ends
    // up present with the value from `extra`.
    if (without)
        o.remove(QString::fromLatin1(without));
    const QByteArray moreText = QByteArray("{") + QByteArray(extra) + QByteArray("}");
    const QJsonObject more = jsonObject(moreText.constData());
    // Text that doesn't parse gives an empty object, which would leave the base unchanged and let
    // a case pass or fail for the wrong reason. An empty `extra` is the one legitimate way to get
    // here with nothing to merge.
    if (more.isEmpty() && *extra)
        ADD_FAILURE() << "fixture text is not JSON: " << extra;
    // Inserting replaces a member of the same name, so `extra` can override the base, as with
    // "status":"needs_approval" over "idle".
    for (auto it = more.begin(); it != more.end(); ++it)
        o.insert(it.key(), it.value());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

TEST(SessionInfoTests, RequiredAndOptionalMembers)
{
    const auto info = daemonJSONDecoder.decode<SessionInfo>(sessionJson());
    EXPECT_EQ(info.id, QStringLiteral("s1"));
    EXPECT_EQ(info.lastSeq, 7);
    EXPECT_EQ(info.queuedPrompts, 1);
    // An optional counts as true when it holds a value, whatever that value is, so one member
    // filled in by the decoder is enough to fail this line.
    EXPECT_FALSE(info.title || info.context || info.cost || info.permissions || info.goal || info.keys || info.archivedAt
                 || info.pendingQuestions || info.scheduleId || info.forkedFrom || info.unread || info.readSeq || info.compactAt);

    // Each pass drops a single member from a valid chat. The name is streamed into the message
    // because all passes share one source line.
    for (const char *member : {"id", "agent", "cwd", "status", "created_at", "updated_at", "last_seq", "pending_approvals",
                               "queued_prompts", "config"})
        EXPECT_THROW(daemonJSONDecoder.decode<SessionInfo>(sessionJson("", member)), DecodeError) << member;

    // Each text spoils one member of a valid chat: a date without a time, a number for a text, a
    // fraction for a whole number, or a nested object that is incomplete. The optional ones matter
    // too: a malformed `keys` or `cost` fails the chat instead of being read as missing.
    const char *bad[] = {
        R"("created_at":"2025-03-01")",
        R"("status":3)",
        R"("last_seq":1.5)",
        R"("keys":{"A":1})",
        R"("unread":"yes")",
        R"("config":[{"id":"m","name":"Model"}])",
        R"("context":{"used":1})",
        R"("cost":{"amount":"1","currency":"USD"})",
        R"("goal":{"text":"g","state":"running"})",
    };
    for (const char *extra : bad)
        EXPECT_THROW(daemonJSONDecoder.decode<SessionInfo>(sessionJson(extra)), DecodeError) << extra;

    // All texts here go through the merge in sessionJson, so "status" replaces the base value
    // while the optional members are added to it.
    const auto full = daemonJSONDecoder.decode<SessionInfo>(sessionJson(
        R"("status":"needs_approval","title":"T","permissions":null,"keys":{"ANTHROPIC_API_KEY":"plan:claude"},
        "archived_at":"2025-03-02T00:00:00Z","context":{"used":10,"size":100},"cost":{"amount":0.5,"currency":"usd"},
        "goal":{"goal_id":"g1","text":"do","state":"blocked","turns":2,"started_at":"2025-03-01T00:00:00Z"},
        "compact_at":80,"read_seq":5,"unread":true,"schedule_id":"sch")"));
    EXPECT_EQ(full.status, SessionStatus::needsApproval);
    EXPECT_FALSE(full.permissions.has_value());
    EXPECT_EQ(full.keys->value(QStringLiteral("ANTHROPIC_API_KEY")), QStringLiteral("plan:claude"));
    EXPECT_EQ(full.goal->state, GoalPhase::blocked);
    EXPECT_EQ(full.compactAt, 80);
    EXPECT_EQ(full.context->size, 100);
    // An unfamiliar word is not an error, unlike a value of the wrong type: "sometimes" falls back
    // to ask and "paused" to unknown, while the number 3 as a status throws above.
    EXPECT_EQ(daemonJSONDecoder.decode<SessionInfo>(sessionJson(R"("permissions":"sometimes")")).permissions, Permissions::ask);
    EXPECT_EQ(daemonJSONDecoder.decode<SessionInfo>(sessionJson(R"("status":"paused")")).status, SessionStatus::unknown);
    // A null optional member reads like a missing one: the two records are equal and hash alike.
    const auto same = daemonJSONDecoder.decode<SessionInfo>(sessionJson(
        R"("status":"needs_approval","title":"T","keys":{"ANTHROPIC_API_KEY":"plan:claude"},
        "archived_at":"2025-03-02T00:00:00Z","context":{"used":10,"size":100},"cost":{"amount":0.5,"currency":"usd"},
        "goal":{"goal_id":"g1","text":"do","state":"blocked","turns":2,"started_at":"2025-03-01T00:00:00Z"},
        "compact_at":80,"read_seq":5,"unread":true,"schedule_id":"sch")"));
    EXPECT_EQ(full, same);
    // Equal records must hash alike or lookups in a hash container would miss them. The unequal
    // pair below is not compared by hash, since different records may share one.
    EXPECT_EQ(qHash(full), qHash(same));
    auto other = same;
    // One differing optional member, 6 against 5, has to be enough to make the records unequal.
    other.readSeq = 6;
    EXPECT_NE(full, other);
}

ConfigOption option(const char *json)
{
    return decodeText<ConfigOption>(json);
}

TEST(SessionInfoTests, OptionLookupAndChoices)
{
    // The given "config" replaces the empty array of the base. The first option has no category,
    // which is allowed and must not disturb the lookup.
    const auto info = daemonJSONDecoder.decode<SessionInfo>(sessionJson(R"("config":[
        {"id":"a","name":"A","type":"select"},
        {"id":"m1","name":"Model","type":"select","category":"model"},
        {"id":"m2","name":"Model 2","type":"select","category":"model"}])"));
    // This has to be an ASSERT: the next line dereferences the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(info.option(QStringLiteral("model")).has_value());
    // Two options carry the category "model"; the earlier one in the array wins, so m1 is found
    // and m2 is not.
    EXPECT_EQ(info.option(QStringLiteral("model"))->id, QStringLiteral("m1"));
    // The lookup goes by category and minds case. "Model" is the display name of m1 and still
    // finds nothing.
    EXPECT_FALSE(info.option(QStringLiteral("Model")).has_value());

    struct Case {
        const char *json;
        const char *choice; // value of the current choice, or nullptr
        // The two flags are independent: with the choices on, off and auto, a current value of
        // "on" gives isOn() true although the option is no toggle.
        bool toggle;
        bool on;
    };
    // An exact text goes before a numeric match: the value 1 picks "1.0" although "1" comes
    // earlier and reads as the same number. Numeric matching is for JSON numbers only, so the text
    // "2" does not find "2.0". Toggle detection ignores case and repeated values, hence on, off,
    // on is a toggle, but the choice itself is matched with case, so "ON" selects none of them.
    const Case cases[] = {
        {R"({"id":"t","name":"T","type":"b","current_value":true,"options":[{"value":"off","name":"Off"},{"value":"on","name":"On"}]})",
         "on", true, true},
        {R"({"id":"t","name":"T","type":"n","current_value":1,"options":[{"value":"1","name":"a"},{"value":"1.0","name":"b"}]})",
         "1.0", false, false},
        {R"({"id":"t","name":"T","type":"n","current_value":0.5,"options":[{"value":"0.5","name":"a"}]})", "0.5", false, false},
        // A number matches a choice written without the ".0", or with other digits that read as it.
        {R"({"id":"t","name":"T","type":"n","current_value":2,"options":[{"value":"1","name":"a"},{"value":"2","name":"b"}]})",
         "2", false, false},
        {R"({"id":"t","name":"T","type":"n","current_value":0.5,"options":[{"value":".50","name":"a"}]})", ".50", false, false},
        {R"({"id":"t","name":"T","type":"n","current_value":2,"options":[{"value":"2x","name":"a"},{"value":" 2","name":"b"}]})",
         nullptr, false, false},
        {R"({"id":"t","name":"T","type":"s","current_value":"2","options":[{"value":"2.0","name":"a"}]})", nullptr, false, false},
        {R"({"id":"t","name":"T","type":"s","options":[{"value":"On","name":"a"},{"value":"OFF","name":"b"}]})", nullptr, true,
         false},
        {R"({"id":"t","name":"T","type":"s","current_value":"ON","options":[{"value":"on","name":"a"},{"value":"off","name":"b"},{"value":"on","name":"c"}]})",
         nullptr, true, true},
        {R"({"id":"t","name":"T","type":"s","current_value":"on","options":[{"value":"on","name":"a"},{"value":"off","name":"b"},{"value":"auto","name":"c"}]})",
         "on", false, true},
        {R"({"id":"t","name":"T","type":"s","current_value":{"a":1}})", nullptr, false, false},
        {R"({"id":"t","name":"T","type":"s"})", nullptr, false, false},
    };
    for (const Case &c : cases) {
        const ConfigOption o = option(c.json);
        const auto choice = o.currentChoice();
        EXPECT_EQ(choice.has_value(), c.choice != nullptr) << c.json;
        // The check above does not stop the test when it fails, so both sides are tested again
        // before either is dereferenced.
        if (choice && c.choice) {
            EXPECT_EQ(choice->value, QString::fromLatin1(c.choice)) << c.json;
        }
        EXPECT_EQ(o.isToggle(), c.toggle) << c.json;
        EXPECT_EQ(o.isOn(), c.on) << c.json;
    }
}

TEST(SessionInfoTests, CompactCountAndCostText)
{
    // The unit is chosen before rounding, which is why 999999 becomes 1000k and not 1M. Below ten
    // units one decimal is kept unless it is zero: 1500 gives 1.5k, while 9960 is 9.96 and rounds
    // to 10k. From ten units on there are no decimals, so 10499 gives 10k and 10500 gives 11k.
    const std::pair<qint64, const char *> counts[] = {
        {999, "999"},   {1000, "1k"},      {1500, "1.5k"},  {9960, "10k"},     {9999, "10k"},      {10000, "10k"}, {10499, "10k"},
        {10500, "11k"}, {999999, "1000k"}, {1000000, "1M"}, {1500000, "1.5M"}, {2000000000, "2B"}, {-5, "-5"},     {0, "0"},
    };
    for (const auto &[n, text] : counts)
        EXPECT_EQ(compactCount(n), QString::fromUtf8(text)) << n;

    // Fixed locales keep the expected texts independent of the settings of the machine that runs
    // the tests.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Amounts that would show as less than a cent get the "<" form, and a negative amount falls in
    // with them. The currency code is read without regard to case: "usd" gets the dollar sign, and
    // "eur" is written after the number in capitals.
    EXPECT_EQ((Cost{0.004, QStringLiteral("usd")}.text(english)), QStringLiteral("< $0.01"));
    EXPECT_EQ((Cost{-1, QStringLiteral("USD")}.text(english)), QStringLiteral("< $0.01"));
    EXPECT_EQ((Cost{0.004, QStringLiteral("eur")}.text(english)), QStringLiteral("< 0.01 EUR"));
    EXPECT_EQ((Cost{12.5, QStringLiteral("USD")}.text(english)), QStringLiteral("≈ $12.50"));
    // The locale decides only the separators, 1.234,50 here; the place of the currency code does
    // not change with it.
    EXPECT_EQ((Cost{1234.5, QStringLiteral("EUR")}.text(german)), QStringLiteral("≈ 1.234,50 EUR"));
}

TEST(ContentTests, ReadingDefaultsAndKinds)
{
    const auto image = decodeText<Content>(R"({"type":"image"})");
    // The accessors below are dereferenced straight away, so a wrong kind has to end the test
    // here.
    ASSERT_EQ(image.kind(), Content::Kind::image);
    EXPECT_EQ(image.as<Content::Image>()->mimeType, QStringLiteral("image/png"));
    // QString compares a null text equal to an empty one, so this accepts either for the missing
    // data.
    EXPECT_EQ(image.as<Content::Image>()->data, QString());

    const auto file = decodeText<Content>(R"({"type":"file","name":"a.txt"})");
    ASSERT_EQ(file.kind(), Content::Kind::file);
    EXPECT_EQ(file.as<MessageFile>()->mimeType, QStringLiteral("application/octet-stream"));
    EXPECT_FALSE(file.as<MessageFile>()->data || file.as<MessageFile>()->size || file.as<MessageFile>()->path);
    // The default type belongs to the file part of a message. The same name without a "mime_type",
    // read directly as a MessageFile, is refused.
    EXPECT_THROW(decodeText<MessageFile>(R"({"name":"a.txt"})"), DecodeError);

    // An unknown "type" is tolerated and becomes other, so newer kinds of content don't fail the
    // reading. The cases below show the limit: a known type with a missing or mistyped member
    // throws, and so does an object with no "type" at all.
    EXPECT_EQ(decodeText<Content>(R"({"type":"video","url":"x"})").kind(), Content::Kind::other);
    EXPECT_THROW(decodeText<Content>(R"({"type":"text"})"), DecodeError);
    EXPECT_THROW(decodeText<Content>(R"({"type":"file","mime_type":"a/b"})"), DecodeError);
    EXPECT_THROW(decodeText<Content>(R"({"type":"image","data":5})"), DecodeError);
    EXPECT_THROW(decodeText<Content>(R"({"text":"no type"})"), DecodeError);

    // Attachment data over the cap fails the part instead of being carried on.
    const QByteArray huge = R"({"type":"image","data":")" + QByteArray(maxAttachmentDataLength + 1, 'A') + R"("})";
    // The data is a single character longer than maxAttachmentDataLength, the smallest excess that
    // must be refused.
    EXPECT_THROW(daemonJSONDecoder.decode<Content>(huge), DecodeError);
}

TEST(ContentTests, WritingExactObjects)
{
    struct Case {
        Content content;
        const char *json;
    };
    // The fields are filled by position: name, type, data, size, path. Changing their order in
    // MessageFile would change what these two values mean.
    MessageFile withData{QStringLiteral("a.txt"), QStringLiteral("text/plain"), QStringLiteral("QQ=="), 2,
                         QStringLiteral("/tmp/a.txt")};
    MessageFile withoutData{QStringLiteral("b"), QStringLiteral("x/y"), std::nullopt, 9, std::nullopt};
    // A file written as a message part leaves out size and path even when they are set, and leaves
    // out data when there is none. Content of the kind other keeps nothing of what was read and is
    // written as an empty object.
    const Case cases[] = {
        {Content::text(QStringLiteral("hi")), R"({"type":"text","text":"hi"})"},
        {Content::image(QStringLiteral("image/jpeg"), QStringLiteral("AAA")),
         R"({"type":"image","mime_type":"image/jpeg","data":"AAA"})"},
        {Content::file(withData), R"({"type":"file","name":"a.txt","mime_type":"text/plain","data":"QQ=="})"},
        {Content::file(withoutData), R"({"type":"file","name":"b","mime_type":"x/y"})"},
        {Content::other(), R"({})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodedObject(c.content.toJson()), jsonObject(c.json)) << c.json;
    // Written on its own, the same record does include size and path, so the two ways of writing a
    // file are not interchangeable.
    EXPECT_EQ(encodedObject(withData.toJson()),
              jsonObject(R"({"name":"a.txt","mime_type":"text/plain","data":"QQ==","size":2,"path":"/tmp/a.txt"})"));
}

TEST(ContentTests, ToolContentAndRecords)
{
    // Tool content of the type "content" wraps an ordinary content object, and its inner type
    // decides the kind: text and image get their own, while a file inside ends up as other, just
    // like an unknown outer type.
    const auto text = decodeText<ToolContent>(R"({"type":"content","content":{"type":"text","text":"out"}})");
    EXPECT_EQ(text.as<ToolContent::Text>()->text, QStringLiteral("out"));
    const auto image = decodeText<ToolContent>(
        R"({"type":"content","content":{"type":"image","mime_type":"image/gif","data":"R0"}})");
    EXPECT_EQ(*image.as<ToolContent::Image>(), (ToolContent::Image{QStringLiteral("image/gif"), QStringLiteral("R0")}));
    EXPECT_EQ(decodeText<ToolContent>(R"({"type":"content","content":{"type":"file","name":"f"}})").kind(),
              ToolContent::Kind::other);
    EXPECT_EQ(decodeText<ToolContent>(R"({"type":"terminal","terminal_id":"t"})").kind(), ToolContent::Kind::other);
    EXPECT_THROW(decodeText<ToolContent>(R"({"type":"content"})"), DecodeError);
    // A diff may lack its old text, but not its new text.
    const auto diff = decodeText<ToolContent>(R"({"type":"diff","path":"/a","new_text":"b"})");
    EXPECT_FALSE(diff.as<ToolContent::Diff>()->oldText.has_value());
    EXPECT_THROW(decodeText<ToolContent>(R"({"type":"diff","path":"/a","old_text":"b"})"), DecodeError);

    const auto call = decodeText<ToolCallFields>(R"({"tool_call_id":"c1"})");
    EXPECT_FALSE(call.title || call.kind || call.status || call.rawInput || call.rawOutput || call.content || call.locations
                 || call.trimmed);
    // Comparing the optional with false fails when it is empty, so this tells a sent false from a
    // member that was not sent.
    EXPECT_EQ(decodeText<ToolCallFields>(R"({"tool_call_id":"c1","trimmed":false})").trimmed, false);
    // Leaving a member out is fine, but one that is present must be whole: a location with only a
    // line fails the entire call.
    EXPECT_THROW(decodeText<ToolCallFields>(R"({"tool_call_id":"c1","locations":[{"line":3}]})"), DecodeError);
    EXPECT_THROW(decodeText<ToolCallFields>(R"({"tool_call_id":"c1","title":7})"), DecodeError);

    EXPECT_THROW(decodeText<ApprovalRequest>(R"({"approval_id":"a","title":"t","options":[{"id":"o","name":"Allow"}]})"),
                 DecodeError);
    // Here null and missing differ, unlike the optional members of a chat: "schema" may be null,
    // but it has to be there.
    const auto question = decodeText<QuestionRequest>(R"({"question_id":"q","message":"m","schema":null})");
    EXPECT_TRUE(question.schema.isNull());
    EXPECT_THROW(decodeText<QuestionRequest>(R"({"question_id":"q","message":"m"})"), DecodeError);
    const auto closed = decodeText<QuestionClosed>(R"({"question_id":"q","action":"cancel"})");
    EXPECT_FALSE(closed.content || closed.reason);
    const auto answered = decodeText<QuestionClosed>(R"({"question_id":"q","action":"accept","content":{"first_name":"A"}})");
    // Member names inside the answer are data and come through as written; "first_name" is not
    // turned into another spelling.
    EXPECT_TRUE(answered.content->contains(QStringLiteral("first_name")));

    struct Update {
        const char *json;
        const char *target;
    };
    // A given "update_to" wins, even when installed and tested agree. Otherwise differing versions
    // give "tested", and a missing tested version counts as different from 1.2. Equal versions
    // give "latest", as do two missing ones.
    const Update updates[] = {
        {R"({"agent":"a","message":"m","update_to":"2.0","installed":"1","tested":"1"})", "2.0"},
        {R"({"agent":"a","message":"m","installed":"1.2"})", "tested"},
        {R"({"agent":"a","message":"m","installed":"1.2","tested":"1.3"})", "tested"},
        {R"({"agent":"a","message":"m","installed":"1.2","tested":"1.2"})", "latest"},
        {R"({"agent":"a","message":"m"})", "latest"},
    };
    for (const Update &u : updates)
        EXPECT_EQ(decodeText<AgentOutdated>(u.json).updateTarget(), QString::fromLatin1(u.target)) << u.json;
}

TEST(AgentTests, PlansAndKeyNarrowing)
{
    // The plan with the id "claude" gets a fixed name in place of the one sent; the plan after it
    // keeps its own.
    const auto claude = decodeText<AgentPlan>(R"({"id":"claude","name":"Pro","signed_in":true,"replaces":[]})");
    EXPECT_EQ(claude.name, QStringLiteral("Claude plan"));
    EXPECT_EQ(decodeText<AgentPlan>(R"({"id":"chatgpt","name":"Pro","signed_in":true,"replaces":["X"]})").name,
              QStringLiteral("Pro"));
    EXPECT_THROW(decodeText<AgentPlan>(R"({"id":"claude","name":"Pro","signed_in":true})"), DecodeError);
    // The nested plan lacks "replaces", and that fails the whole agent instead of yielding an
    // agent without a plan.
    EXPECT_THROW(
        decodeText<AgentInfo>(
            R"({"id":"claude","name":"Claude","installed":true,"ready":true,"plan":{"id":"claude","name":"P","signed_in":true}})"),
        DecodeError);
    // The credential is kept as plain text, so an unfamiliar word such as "magic" survives. A
    // provider needs its host but not its name.
    const auto odd = decodeText<AgentInfo>(
        R"({"id":"x","name":"X","installed":false,"ready":false,"credential":"magic","can_move_folder":true,
        "provider":{"host":"h.example"}})");
    EXPECT_EQ(odd.credential, QStringLiteral("magic"));
    EXPECT_EQ(odd.canMoveFolder, true);
    EXPECT_FALSE(odd.provider->name.has_value());
    EXPECT_THROW(decodeText<AgentInfo>(R"({"id":"x","name":"X","installed":false,"ready":false,"provider":{"name":"n"}})"),
                 DecodeError);

    const auto login = decodeText<AgentLogin>("{}");
    EXPECT_FALSE(login.url || login.code || login.expiresIn || login.terminal || login.signedIn);
    EXPECT_THROW(decodeText<AgentLoginResult>(R"({"message":"m"})"), DecodeError);

    // One value refers to a plan by its id, the other is an ordinary key. The four agents below
    // differ in the plan they have and in whether they list key names.
    const StringMap keys{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")},
                         {QStringLiteral("OPENAI_API_KEY"), QStringLiteral("fp1")}};
    const auto withPlan = decodeText<AgentInfo>(
        R"({"id":"claude","name":"C","installed":true,"ready":true,"keys":["ANTHROPIC_API_KEY"],
        "plan":{"id":"claude","name":"P","signed_in":true,"replaces":["ANTHROPIC_API_KEY"]}})");
    const auto withoutPlan = decodeText<AgentInfo>(
        R"({"id":"claude","name":"C","installed":true,"ready":true,"keys":["ANTHROPIC_API_KEY"]})");
    const auto longerPlan = decodeText<AgentInfo>(
        R"({"id":"claude","name":"C","installed":true,"ready":true,"keys":["ANTHROPIC_API_KEY"],
        "plan":{"id":"claude-max","name":"P","signed_in":true,"replaces":[]}})");
    const auto silent = decodeText<AgentInfo>(R"({"id":"claude","name":"C","installed":true,"ready":true})");
    // OPENAI_API_KEY goes because the agent doesn't list it. The plan entry stays only for the
    // agent whose plan is "claude"; without a plan, or with "claude-max" that replaces nothing,
    // the result is empty.
    EXPECT_EQ(keysForAgent(keys, withPlan), (StringMap{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("plan:claude")}}));
    EXPECT_EQ(keysForAgent(keys, withoutPlan), StringMap());
    EXPECT_EQ(keysForAgent(keys, longerPlan), StringMap());
    // An agent that sends no list of keys gets the map unfiltered, even the plan entry. That is
    // different from listing names that match nothing.
    EXPECT_EQ(keysForAgent(keys, silent), keys);
    EXPECT_EQ(keysForAgent(StringMap(), silent), StringMap());
}

// A fragment without braces or outer commas; whoever uses it supplies the comma before it and
// closes the object.
constexpr const char *terminalBase =
    R"("title":"sh","cols":80,"rows":24,"created_at":"2025-03-01T12:00:00Z","updated_at":"2025-03-01T12:00:00Z")";

TerminalInfo terminal(const char *id, const char *status, const char *extra = "")
{
    // The pieces are pasted together unescaped, so `extra` has to begin with its own comma, as in
    // ,"exit_code":0, or the text is not valid JSON.
    const QByteArray text = QByteArray("{\"id\":\"") + id + "\",\"status\":\"" + status + "\"," + terminalBase + extra + "}";
    return daemonJSONDecoder.decode<TerminalInfo>(text);
}

TEST(TerminalTests, StatusLabelsAndRecords)
{
    EXPECT_EQ(terminal("t1", "running").statusLabel(), QStringLiteral("Terminal"));
    EXPECT_EQ(terminal("t1", "ended", R"(,"exit_code":0)").statusLabel(), QStringLiteral("Ended · exit 0"));
    EXPECT_EQ(terminal("t1", "ended").statusLabel(), QStringLiteral("Ended"));
    // An id starting with "ssh-" changes the label: while running it says where the terminal
    // lives, and once ended it omits the exit code that t1 would show.
    EXPECT_EQ(terminal("ssh-1", "running", R"(,"exit_code":3)").statusLabel(), QStringLiteral("This device only"));
    EXPECT_EQ(terminal("ssh-1", "ended", R"(,"exit_code":3)").statusLabel(), QStringLiteral("Ended"));

    // One incomplete terminal fails the whole list; it is not skipped.
    EXPECT_THROW(decodeText<TerminalList>(R"({"terminals":[{"id":"t"}]})"), DecodeError);
    // Reading does not check that the data is base64, so text that isn't passes through unchanged.
    const auto output = decodeText<TerminalOutput>(R"({"terminal_id":"t","offset":10,"data":"not base64!"})");
    EXPECT_EQ(output.data, QStringLiteral("not base64!"));
    // Text output read the long way (another order than the daemon writes) is its UTF-8 bytes.
    const auto text = decodeText<TerminalOutput>(R"({"text":"caf\u00e9\n","offset":3,"terminal_id":"t"})");
    EXPECT_EQ(text.offset, 3);
    EXPECT_EQ(text.decoded(), QByteArray("caf\xc3\xa9\n"));
    // Either "data" or "text" must be present; with neither there is no output to place at the
    // offset.
    EXPECT_THROW(decodeText<TerminalOutput>(R"({"terminal_id":"t","offset":3})"), DecodeError);
    const auto attach = daemonJSONDecoder.decode<TerminalAttach>(QByteArray(R"({"terminal":{"id":"t","status":"running",)")
                                                                 + terminalBase
                                                                 + R"(},"offset":5,"replay":"","truncated":true})");
    EXPECT_TRUE(attach.truncated);
    // A missing flag stays empty instead of becoming false, so callers can tell "not said" from
    // "no".
    EXPECT_FALSE(attach.alternateScreen.has_value());
    EXPECT_FALSE(decodeText<TerminalExit>(R"({"terminal_id":"t"})").code.has_value());
}

TEST(ScheduleTests, RepeatsAndSummaries)
{
    struct Case {
        const char *json;
        ScheduleEvery::Kind kind;
        const char *summary;
    };
    // The minute is padded to two digits, so 5 reads ":05". A kind that isn't known still decodes
    // and gets a general summary.
    const Case cases[] = {
        {R"({"kind":"minutes","minutes":1})", ScheduleEvery::Kind::minutes, "Every 1 minutes"},
        {R"({"kind":"hourly","minute":5})", ScheduleEvery::Kind::hourly, "Hourly at :05"},
        {R"({"kind":"daily","time":"07:00"})", ScheduleEvery::Kind::daily, "Daily at 07:00"},
        {R"({"kind":"weekdays","time":"09:15"})", ScheduleEvery::Kind::weekdays, "Weekdays at 09:15"},
        {R"({"kind":"weekly","weekday":"friday","time":"18:30"})", ScheduleEvery::Kind::weekly, "Fridays at 18:30"},
        {R"({"kind":"monthly","day":1,"time":"09:00"})", ScheduleEvery::Kind::monthly, "Monthly on day 1 at 09:00"},
        {R"({"kind":"cron","expr":"* * * * *"})", ScheduleEvery::Kind::unknown, "Custom schedule"},
    };
    for (const Case &c : cases) {
        const auto every = decodeText<ScheduleEvery>(c.json);
        EXPECT_EQ(every.kind(), c.kind) << c.json;
        EXPECT_EQ(every.summary(), QString::fromUtf8(c.summary)) << c.json;
        // An unknown kind can't be written back as it came, so it is left out of the round trip
        // and checked on its own below.
        if (c.kind != ScheduleEvery::Kind::unknown) {
            EXPECT_EQ(encodedObject(every.toJson()), jsonObject(c.json)) << c.json;
        }
    }
    // Both the original kind and its "expr" are lost: writing such a schedule back would replace
    // "cron" with "unknown".
    EXPECT_EQ(encodedObject(decodeText<ScheduleEvery>(R"({"kind":"cron","expr":"x"})").toJson()),
              jsonObject(R"({"kind":"unknown"})"));
    // Only an unfamiliar kind is tolerated. A missing kind, a missing member of a known kind, or a
    // day given as text throws.
    for (const char *bad : {R"({"kind":"daily"})", R"({"kind":"weekly","time":"10:00"})", R"({"minutes":5})",
                            R"({"kind":"monthly","day":"1","time":"09:00"})"})
        EXPECT_THROW(decodeText<ScheduleEvery>(bad), DecodeError) << bad;

    const char *minimal = R"({"id":"s","name":"N","agent":"claude","cwd":"/","prompt":"p",
        "every":{"kind":"daily","time":"08:00"},"time_zone":"Europe/Berlin","enabled":true})";
    const auto schedule = decodeText<ScheduleInfo>(minimal);
    EXPECT_FALSE(schedule.permissions || schedule.config || schedule.goal || schedule.freshSession || schedule.nextRunAt
                 || schedule.lastRunAt || schedule.lastResult || schedule.lastSessionId || schedule.keys || schedule.chatId);
    // The daily repeat has no time, and that error carries up through the schedule that contains
    // it.
    EXPECT_THROW(decodeText<ScheduleInfo>(R"({"id":"s","name":"N","agent":"claude","cwd":"/","prompt":"p",
        "every":{"kind":"daily"},"time_zone":"UTC","enabled":true})"),
                 DecodeError);
}

} // namespace
