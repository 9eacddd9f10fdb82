/*
 * Pins the JSON exchanged with the daemon for each listed method: parameters are encoded and
 * compared with expected text, and literal replies and notification payloads are decoded and
 * inspected. A method type from the table ties the two directions together, since it selects both
 * the parameter struct to encode and the reply type to decode. Much of the checking concerns the
 * difference between a field that is left out, one that is null and one that has a value. Changing
 * an expected text here means changing what goes over the wire.
 */
#include "WireTestSupport.h"

#include "connection/wire/DaemonMethods.h"

namespace {

using M = DaemonMethods;

// Parsing the encoded bytes back lets the comparison ignore key order and spacing. A parse error
// is reported but does not stop the test; the result is then an empty object.
QJsonObject sent(const QByteArray &text)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(text, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return doc.object();
}

// Method occurs only inside Method::Params, where the compiler cannot deduce it, so callers must
// name it. In return they can pass a bare brace list, which fills the parameter struct in the
// declared order of its fields.
template <typename Method>
QJsonObject params(const typename Method::Params &p)
{
    return sent(encodeParams<Method>(p));
}

// Shared by several cases, so a change here must be repeated in each expected text that contains a
// "keys" or "values" object.
const StringMap apiKeys{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("fp1")}};

TEST(MethodTable, ParameterShapes)
{
    const QString s = QStringLiteral("s1");
    struct Case {
        const char *label;
        // This holds the finished object, not a recipe for it. Every encoding has already run when
        // the array is built, before the first comparison.
        QJsonObject actual;
        const char *expected;
    };
    // Fields not assigned here keep their defaults, which the expected text spells out: goal
    // false, fresh_session false and enabled true. With no schedule id set, no schedule_id key is
    // written.
    ScheduleParams editor;
    editor.name = QStringLiteral("N");
    editor.agent = QStringLiteral("claude");
    editor.cwd = QStringLiteral("/w");
    editor.prompt = QStringLiteral("p");
    // The alternative chosen decides the "kind" in the output. Weekly gives kind, weekday and
    // time, while the Hourly{5} below gives {"kind":"hourly","minute":5}.
    editor.every = ScheduleEvery{ScheduleEvery::Weekly{QStringLiteral("monday"), QStringLiteral("09:00")}};
    editor.timeZone = QStringLiteral("UTC");
    editor.permissions = Permissions::full;
    editor.config = StringMap{{QStringLiteral("model"), QStringLiteral("opus")}};
    const ScheduleEvery hourly{ScheduleEvery::Hourly{5}};

    // Unset optionals normally leave their key out, as with "push", "now" and "keys". compact_at
    // needs three states: CompactChoice::unchanged() writes no key, off() writes null and at(80)
    // writes 80. For session.set_compact an unset value means null, because that call exists to
    // set it. Some keys come from the method and not from its parameters: the archived list sends
    // "archived":true, and links.pending sends "limit":100. Empty containers are still written, as
    // in "config":{} and "content":[].
    const Case cases[] = {
        {"sessions.list", params<M::SessionsList>({true}), R"({"watch":true})"},
        {"sessions.list archived", params<M::SessionsListArchived>({}), R"({"archived":true})"},
        {"session.create unchanged",
         params<M::SessionCreate>(
             {QStringLiteral("claude"), QStringLiteral("/w"), Permissions::autoMode, {}, apiKeys, CompactChoice::unchanged()}),
         R"({"agent":"claude","cwd":"/w","permissions":"auto","config":{},"keys":{"ANTHROPIC_API_KEY":"fp1"}})"},
        {"session.create off",
         params<M::SessionCreate>(
             {QStringLiteral("claude"), QStringLiteral("/w"), Permissions::ask, {}, std::nullopt, CompactChoice::off()}),
         R"({"agent":"claude","cwd":"/w","permissions":"ask","config":{},"compact_at":null})"},
        {"session.create at",
         params<M::SessionCreate>({QStringLiteral("claude"), QStringLiteral("/w"), Permissions::full,
                                   StringMap{{QStringLiteral("thought_level"), QStringLiteral("high")}}, std::nullopt,
                                   CompactChoice::at(80)}),
         R"({"agent":"claude","cwd":"/w","permissions":"full","config":{"thought_level":"high"},"compact_at":80})"},
        {"session.attach", params<M::SessionAttach>({s, 12, std::nullopt, true}),
         R"({"session_id":"s1","after_seq":12,"light":true})"},
        {"session.history", params<M::SessionHistory>({s, 400, 200, false}),
         R"({"session_id":"s1","before_seq":400,"limit":200,"light":false})"},
        {"session.event", params<M::SessionEventFetch>({s, 9}), R"({"session_id":"s1","seq":9})"},
        {"session.prompt",
         params<M::SessionPrompt>({s, {Content::text(QStringLiteral("hi"))}, QStringLiteral("c1"), std::nullopt}),
         R"({"session_id":"s1","content":[{"type":"text","text":"hi"}],"client_id":"c1"})"},
        {"session.prompt now", params<M::SessionPrompt>({s, {}, QStringLiteral("c1"), true}),
         R"({"session_id":"s1","content":[],"client_id":"c1","now":true})"},
        {"session.goal", params<M::SessionGoal>({s, {}, 30, Permissions::full, QStringLiteral("c2")}),
         R"({"session_id":"s1","content":[],"max_minutes":30,"permissions":"full","client_id":"c2"})"},
        {"session.unqueue", params<M::SessionUnqueue>({s, QStringLiteral("c1")}), R"({"session_id":"s1","client_id":"c1"})"},
        {"session.cancel", params<M::SessionCancel>({s}), R"({"session_id":"s1"})"},
        {"session.mark_read seq", params<M::SessionMarkRead>({s, std::nullopt}), R"({"session_id":"s1"})"},
        {"session.mark_read flag", params<M::SessionMarkReadFlag>({s, false}), R"({"session_id":"s1","read":false})"},
        {"session.set_agent", params<M::SessionSetAgent>({s, QStringLiteral("codex"), std::nullopt, apiKeys}),
         R"({"session_id":"s1","agent":"codex","keys":{"ANTHROPIC_API_KEY":"fp1"}})"},
        {"session.configure", params<M::SessionConfigure>({s, std::nullopt, std::nullopt, std::nullopt}),
         R"({"session_id":"s1"})"},
        {"session.set_config", params<M::SessionSetConfig>({s, QStringLiteral("model"), QStringLiteral("opus")}),
         R"({"session_id":"s1","option_id":"model","value":"opus"})"},
        {"session.set_permissions", params<M::SessionSetPermissions>({s, Permissions::autoMode}),
         R"({"session_id":"s1","permissions":"auto"})"},
        {"session.set_compact none", params<M::SessionSetCompact>({s, std::nullopt}), R"({"session_id":"s1","compact_at":null})"},
        {"session.set_compact 70", params<M::SessionSetCompact>({s, 70}), R"({"session_id":"s1","compact_at":70})"},
        {"approval.respond plain",
         params<M::ApprovalRespond>(
             {s, QStringLiteral("a"), QStringLiteral("o"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
         R"({"session_id":"s1","approval_id":"a","option_id":"o"})"},
        {"approval.respond signed",
         params<M::ApprovalRespond>({s, QStringLiteral("a"), QStringLiteral("o"), QStringLiteral("D"), QStringLiteral("n"),
                                     1700000000, QStringLiteral("sig")}),
         R"({"session_id":"s1","approval_id":"a","option_id":"o","device_id":"D","nonce":"n","expires_at":1700000000,"signature":"sig"})"},
        {"question.answer",
         params<M::QuestionAnswer>({s, QStringLiteral("q"), QStringLiteral("accept"),
                                    QMap<QString, JSONValue>{{QStringLiteral("first_name"), JSONValue("A")}}}),
         R"({"session_id":"s1","question_id":"q","action":"accept","content":{"first_name":"A"}})"},
        {"browser.active", params<M::BrowserActive>({s}), R"({"session_id":"s1"})"},
        {"terminals.list", params<M::TerminalsList>({}), R"({})"},
        {"terminal.create bare", params<M::TerminalCreate>({80, 24, std::nullopt, std::nullopt}), R"({"cols":80,"rows":24})"},
        {"terminal.create chat", params<M::TerminalCreate>({80, 24, std::nullopt, s}),
         R"({"cols":80,"rows":24,"from_chat":"s1"})"},
        {"terminal.attach", params<M::TerminalAttach>({QStringLiteral("t"), 100}), R"({"terminal_id":"t","after":100})"},
        {"terminal.resize", params<M::TerminalResize>({QStringLiteral("t"), 100, 30}),
         R"({"terminal_id":"t","cols":100,"rows":30})"},
        {"terminal.move_to_server", params<M::TerminalMoveToServer>({QStringLiteral("t")}), R"({"terminal_id":"t"})"},
        {"agents.available", params<M::AgentsAvailableUnwatched>({}), R"({})"},
        {"agents.update", params<M::AgentsUpdate>({QStringLiteral("claude"), QStringLiteral("tested")}),
         R"({"agent":"claude","to":"tested"})"},
        {"agents.login", params<M::AgentsLogin>({QStringLiteral("claude"), 80, std::nullopt}), R"({"agent":"claude","cols":80})"},
        {"schedules.create repeat",
         params<M::SchedulesCreateRepeat>({s, QStringLiteral("p"), hourly, QStringLiteral("UTC"), true}),
         R"({"session_id":"s1","prompt":"p","every":{"kind":"hourly","minute":5},"time_zone":"UTC","goal":true})"},
        {"schedules.update timing",
         params<M::SchedulesUpdateRepeat>({QStringLiteral("x"), QStringLiteral("p"), hourly, QStringLiteral("UTC")}),
         R"({"schedule_id":"x","prompt":"p","every":{"kind":"hourly","minute":5},"time_zone":"UTC"})"},
        {"schedules.update enabled", params<M::SchedulesSetEnabled>({QStringLiteral("x"), false}),
         R"({"schedule_id":"x","enabled":false})"},
        {"schedules editor", params<M::SchedulesSave>(editor),
         R"({"name":"N","agent":"claude","cwd":"/w","prompt":"p","every":{"kind":"weekly","weekday":"monday","time":"09:00"},
            "time_zone":"UTC","permissions":"full","config":{"model":"opus"},"goal":false,"fresh_session":false,"enabled":true})"},
        {"ai.set", params<M::AISet>({true}), R"({"enabled":true})"},
        {"ssh.set", params<M::SSHSet>({true}), R"({"hidden":true})"},
        {"devices.register without push",
         params<M::DevicesRegister>({QStringLiteral("D"), QStringLiteral("Mac"), QStringLiteral("pk"), std::nullopt}),
         R"({"device_id":"D","name":"Mac","public_key":"pk"})"},
        {"devices.register with push",
         params<M::DevicesRegister>(
             {QStringLiteral("D"), QStringLiteral("Mac"), QStringLiteral("pk"),
              DevicePush{QStringLiteral("g"), QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("p")}}),
         R"({"device_id":"D","name":"Mac","public_key":"pk","push":{"gateway":"g","target_id":"t","secret":"x","public_key":"p"}})"},
        {"devices.register again",
         params<M::DevicesReregister>({QStringLiteral("D"), QStringLiteral("Mac"), QStringLiteral("pk")}),
         R"({"device_id":"D","name":"Mac","public_key":"pk"})"},
        {"update.set", params<M::UpdateSet>({true}), R"({"auto":true})"},
        {"usage.summary", params<M::UsageSummary>({QStringLiteral("2025-01-01"), std::nullopt, s}),
         R"({"from":"2025-01-01","session_id":"s1"})"},
        {"credentials.set", params<M::CredentialsSet>({apiKeys, false}),
         R"({"values":{"ANTHROPIC_API_KEY":"fp1"},"default":false})"},
        {"credentials.delete", params<M::CredentialsDelete>({std::nullopt, QStringList{QStringLiteral("f")}}),
         R"({"fingerprints":["f"]})"},
        {"provider.set", params<M::ProviderSet>({QStringLiteral("https://p"), std::nullopt, QStringLiteral("P")}),
         R"({"base_url":"https://p","name":"P"})"},
        {"provider.usage", params<M::ProviderUsage>({}), R"({})"},
        {"links.pending first", params<M::LinksPending>({true, std::nullopt}), R"({"watch":true,"limit":100})"},
        {"links.pending next", params<M::LinksPending>({true, 41}), R"({"watch":true,"after":41,"limit":100})"},
        {"links.message", params<M::LinksMessage>({QStringLiteral("m")}), R"({"message_id":"m"})"},
        {"links.ack", params<M::LinksAck>({QStringLiteral("m"), QStringLiteral("delivered"), std::nullopt}),
         R"({"message_id":"m","result":"delivered"})"},
        {"links.set",
         params<M::LinksSet>({s,
                              {ChatLink{QStringLiteral("l"),
                                        {QStringLiteral("N"), QStringLiteral("S"), std::nullopt},
                                        true,
                                        false,
                                        true,
                                        false,
                                        true,
                                        std::nullopt,
                                        std::nullopt}}}),
         R"({"session_id":"s1","links":[{"link_id":"l","peer":{"name":"N","server":"S"},"send":true,"receive":false,
            "images":true,"files":false,"ask":true}]})"},
    };
    // QJsonObject equality covers the whole object, so an extra key fails just as a missing one
    // does. The label tells apart several cases of one method.
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, jsonObject(c.expected)) << c.label;

    // The method name depends on the data: without a schedule id the editor creates, with one it
    // updates. The id is set only now, after the table has encoded the editor without it.
    EXPECT_STREQ(editor.method(), "schedules.create");
    editor.scheduleId = QStringLiteral("x");
    EXPECT_STREQ(editor.method(), "schedules.update");
    // The id has to be in the parameters as well as in the choice of method, or an update would
    // not say which schedule it means.
    EXPECT_EQ(params<M::SchedulesSave>(editor).value(QStringLiteral("schedule_id")).toString(), QStringLiteral("x"));
    // Compared as bytes, this shows that a method without parameters sends an empty object, not
    // null or an empty text.
    EXPECT_EQ(encodeParams<M::CredentialsList>({}), QByteArray("{}"));
}

// Replies differ in strictness by method, and the checks below go through the variations: optional
// fields, replies that may be null, replies whose content is ignored, and lists that fail as a
// whole.
TEST(MethodTable, Replies)
{
    // A session record that decodes as it stands, spliced into the replies below. If a further
    // session field becomes required, it must be added here or the replies that embed this text
    // will throw.
    const QByteArray session = R"({"id":"s","agent":"claude","cwd":"/","status":"idle","created_at":"2025-03-01T12:00:00Z",
        "updated_at":"2025-03-01T12:00:00Z","last_seq":1,"pending_approvals":0,"queued_prompts":0,"config":[]})";

    // An absent "watching" and a null one both give an unset value, so a caller cannot tell them
    // apart.
    EXPECT_FALSE(decodeReply<M::SessionsList>("{\"sessions\":[]}").watching.has_value());
    EXPECT_FALSE(decodeReply<M::SessionsList>("{\"sessions\":[],\"watching\":null}").watching.has_value());
    EXPECT_EQ(decodeReply<M::SessionsList>("{\"sessions\":[" + session + "],\"watching\":true}").sessions.size(), 1);
    // One incomplete session fails the entire list. This is stricter than a history page, which
    // drops the bad element and keeps the rest.
    EXPECT_THROW(decodeReply<M::SessionsList>("{\"sessions\":[" + session + ",{\"id\":\"x\"}]}"), DecodeError);
    // A bare null is a valid reply for some methods and decodes to an empty optional. Archiving a
    // session is not like that: its "session" member must hold a real record, so null there
    // throws.
    EXPECT_FALSE(decodeReply<M::SessionsListArchived>("null").has_value());
    EXPECT_THROW(decodeReply<M::SessionArchive>(R"({"session":null})"), DecodeError);
    EXPECT_EQ(decodeReply<M::SessionFork>("{\"session\":" + session + "}").session.id, QStringLiteral("s"));
    EXPECT_FALSE(decodeReply<M::AgentsAvailableUnwatched>("null").has_value());

    // These two methods ignore what the reply contains, so any JSON value is accepted, including
    // scalars and null.
    for (const char *any : {"{}", "true", "null", "[1]", "\"x\""}) {
        EXPECT_NO_THROW(decodeReply<M::SessionCancel>(any)) << any;
        EXPECT_NO_THROW(decodeReply<M::TerminalMoveToServer>(any)) << any;
    }
    // Ignoring the content does not mean ignoring the syntax: text that is not JSON still throws.
    EXPECT_THROW(decodeReply<M::SessionCancel>("not json"), DecodeError);

    // An empty object is enough for session.prompt, whose "queued" is optional, but not for
    // session.unqueue, which has a required field.
    EXPECT_FALSE(decodeReply<M::SessionPrompt>("{}").queued.has_value());
    EXPECT_THROW(decodeReply<M::SessionUnqueue>("{}"), DecodeError);
    EXPECT_TRUE(decodeReply<M::SessionSendNow>(R"({"sent":true})").sent);
    EXPECT_FALSE(decodeReply<M::SchedulesRunNow>("{}").sessionId.has_value());
    // The key is written in camel case here, and the decoder accepts it and fills the same field.
    EXPECT_EQ(decodeReply<M::SchedulesRunNow>(R"({"sessionId":"n"})").sessionId, QStringLiteral("n"));
    // The sandbox status may be left out without failing the reply. When present it is decoded as
    // a nested record, and its kind can be read.
    EXPECT_FALSE(decodeReply<M::SandboxSet>(R"({"enabled":true})").status.has_value());
    EXPECT_EQ(decodeReply<M::SandboxSet>(R"({"enabled":true,"status":{"enabled":true,"kind":"bwrap"}})").status->kind,
              QStringLiteral("bwrap"));
    // Strings are not converted to booleans, so "yes" is an error and not true.
    EXPECT_THROW(decodeReply<M::AISet>(R"({"enabled":"yes"})"), DecodeError);

    const auto attach = decodeReply<M::SessionAttach>("{\"session\":" + session + ",\"replayed_to\":9}");
    EXPECT_EQ(attach.replayedTo, 9);
    // Neither "earlier" nor "first_seq" is in the reply, and one expression checks that both come
    // out false or unset.
    EXPECT_FALSE(attach.earlier || attach.firstSeq);
    // The same reply without "replayed_to" throws, so the field is required even though the others
    // beside the session are optional.
    EXPECT_THROW(decodeReply<M::SessionAttach>("{\"session\":" + session + "}"), DecodeError);

    EXPECT_THROW(
        decodeReply<M::LinksPending>(
            R"({"messages":[{"message_id":"m","session_id":"s","link_id":"l","to":{"name":"N","server":"S"},"ask":false,"text":"t"}]})"),
        DecodeError); // attachments are required on a waiting message
    // An empty attachments array satisfies the requirement that the message above fails. The
    // timestamp with a fraction of a second is accepted too.
    EXPECT_EQ(decodeReply<M::LinksPending>(
                  R"({"messages":[{"message_id":"m","session_id":"s","link_id":"l","to":{"name":"N","server":"S"},"ask":false,
                      "text":"t","attachments":[],"created_at":"2025-03-01T12:00:00.25Z"}]})")
                  .messages.first()
                  .attachments.size(),
              0);
    // A page leaves the texts out and says their sizes instead; an older daemon's reply has no
    // "next" and its records carry their texts.
    const auto page = decodeReply<M::LinksPending>(
        R"({"messages":[{"message_id":"m","session_id":"s","link_id":"l","to":{"name":"N","server":"S"},"ask":false,
            "text_size":261120,"attachments":[]}],"next":7})");
    // This record has a text_size but no "text" key, and so it counts as being without its text.
    // The size must be kept, as it is all the record says about the text.
    EXPECT_TRUE(page.messages.first().withoutText());
    EXPECT_EQ(page.messages.first().textSize, 261120);
    EXPECT_EQ(page.next, 7);
    const auto older = decodeReply<M::LinksPending>(
        R"({"messages":[{"message_id":"m","session_id":"s","link_id":"l","to":{"name":"N","server":"S"},"ask":false,
            "text":"","attachments":[]}]})");
    // An empty string is still a text. What counts is that the "text" key is present, so an empty
    // message is not mistaken for one whose text was left out.
    EXPECT_FALSE(older.messages.first().withoutText());
    EXPECT_FALSE(older.next.has_value());
    // The single message sits under a "message" key, not in a list, and carries its whole text.
    // The "status" key beside the usual fields does no harm.
    EXPECT_EQ(decodeReply<M::LinksMessage>(
                  R"({"message":{"message_id":"m","session_id":"s","link_id":"l","to":{"name":"N","server":"S"},"ask":false,
                      "text":"whole","attachments":[],"status":"pending"}})")
                  .message.text,
              QStringLiteral("whole"));
}

// Notification payloads are decoded directly by their type, without going through a method, since
// they answer no request.
TEST(MethodTable, NotificationPayloads)
{
    using N = DaemonNotifications;
    // Here an absent reason stays unset, whereas the connection_request session event turns it
    // into an empty string. The request_id is required, as the next check shows.
    EXPECT_FALSE(decodeText<N::LinksRequested>(R"({"session_id":"s","request_id":"r"})").reason.has_value());
    EXPECT_THROW(decodeText<N::LinksRequested>(R"({"session_id":"s"})"), DecodeError);
    EXPECT_FALSE(decodeText<N::OpeningsChanged>(R"({"openings":[]})").sessionId.has_value());
    EXPECT_EQ(decodeText<N::SessionsRemoved>(R"({"session_ids":["a","b"]})").sessionIds.size(), 2);
    // A changed-sessions notification is as strict as the session list: one record with nothing
    // but an id fails the whole payload.
    EXPECT_THROW(decodeText<N::SessionsChanged>(R"({"sessions":[{"id":"x"}]})"), DecodeError);
    // The snake-case key used above and this camel-case one fill the same list, so both spellings
    // have to keep working.
    EXPECT_EQ(decodeText<N::SessionsRemoved>(R"({"sessionIds":["a"]})").sessionIds, QStringList{QStringLiteral("a")});
}

} // namespace
