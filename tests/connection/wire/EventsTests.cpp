/*
 * Decodes literal JSON into session events, envelopes and history pages, and checks which kind
 * each text becomes, which texts are refused and what absent fields turn into. Single events go
 * through one helper that throws DecodeError on malformed input, so the tests can treat a returned
 * event as fully decoded. A type the decoder does not know is still a valid event, while a known
 * type with bad fields is an error. History pages are more forgiving than single envelopes, since
 * they can lose an element and still decode.
 */
#include "WireTestSupport.h"

#include "connection/wire/SessionEvent.h"

namespace {

// Failures pass straight through as exceptions, which is what lets the malformed cases use
// EXPECT_THROW on this call.
SessionEvent event(const char *json)
{
    return decodeText<SessionEvent>(json);
}

// The type string alone does not settle the kind. A user_message carrying a "from" object becomes
// peerMessage, and an error becomes needsCredential, agentOutdated or rootRefused according to its
// own "kind" field. The table covers those splits as well as the plain one-to-one types.
TEST(SessionEventTests, KindsChosenByType)
{
    using K = SessionEvent::Kind;
    struct Case {
        const char *json;
        K kind;
    };
    // Most entries carry few fields beyond what their kind needs, so they also show what may be
    // left out: compact_at and connections decode from the type alone. An entry that lost a
    // required field would throw instead of giving a wrong kind. The last entry shows that an
    // unfamiliar type gives unknown, with its other fields causing no error.
    const Case cases[] = {
        {R"({"type":"user_message","content":[{"type":"text","text":"hi"}],"client_id":"c1"})", K::userMessage},
        {R"({"type":"agent_message","text":"a"})", K::agentMessage},
        {R"({"type":"agent_thought","text":"t"})", K::agentThought},
        {R"({"type":"tool_call","tool_call_id":"c","title":"Read","raw_input":{"file_path":"/a"}})", K::toolCall},
        {R"({"type":"tool_call_update","tool_call_id":"c","status":"completed","content":[{"type":"diff","path":"/a","new_text":"x"}]})",
         K::toolCallUpdate},
        {R"({"type":"plan","entries":[{"content":"step","status":"pending"}]})", K::plan},
        {R"({"type":"approval_request","approval_id":"a","title":"Run","options":[{"id":"o","name":"Allow","kind":"allow_once"}]})",
         K::approvalRequest},
        {R"({"type":"approval_resolved","approval_id":"a","device_id":"D"})", K::approvalResolved},
        {R"({"type":"question","question_id":"q","message":"m","schema":{"type":"object"}})", K::question},
        {R"({"type":"question_closed","question_id":"q","action":"cancel"})", K::questionClosed},
        {R"({"type":"turn_end","stop_reason":"end_turn"})", K::turnEnd},
        {R"({"type":"usage","used":1,"size":2})", K::usage},
        {R"({"type":"title","title":"T"})", K::title},
        {R"({"type":"config","options":[]})", K::config},
        {R"({"type":"status","status":"working"})", K::status},
        {R"({"type":"permissions","permissions":"auto"})", K::permissions},
        {R"({"type":"goal","text":"g","state":"running","turns":0})", K::goal},
        {R"({"type":"keys","keys":{"OPENAI_API_KEY":"fp"}})", K::keys},
        {R"({"type":"cwd","cwd":"/x"})", K::cwd},
        {R"({"type":"agent","agent":"codex","from_name":"Claude"})", K::agent},
        {R"({"type":"commands","commands":[{"name":"/init"}]})", K::commands},
        {R"({"type":"error","message":"boom"})", K::error},
        {R"({"type":"error","message":"m","kind":"needs_credential","agent":"claude"})", K::needsCredential},
        {R"({"type":"error","message":"m","kind":"agent_outdated","agent":"claude","installed":"1"})", K::agentOutdated},
        {R"({"type":"error","message":"m","kind":"root_refused","agent":"claude","fix":"ordinary_login"})", K::rootRefused},
        {R"({"type":"unqueued","messages":[]})", K::unqueued},
        {R"({"type":"notice","text":"n"})", K::notice},
        {R"({"type":"compact_at"})", K::compactAt},
        {R"({"type":"forked","from":"s0"})", K::forked},
        {R"({"type":"user_message","content":[],"source":"peer","from":{"link_id":"l","name":"N","server":"S"}})",
         K::peerMessage},
        {R"({"type":"peer_message_out","message_id":"m","to":{"name":"N","server":"S"},"text":"t"})", K::peerMessageOut},
        {R"({"type":"peer_message_status","message_id":"m","status":"delivered"})", K::peerMessageStatus},
        {R"({"type":"connection_request","request_id":"r"})", K::connectionRequest},
        {R"({"type":"connections"})", K::connections},
        {R"({"type":"brand_new_kind","whatever":[1]})", K::unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(event(c.json).kind(), c.kind) << c.json;
    // Type names match case-sensitively: "Agent_Message" is not agent_message, so it lands in
    // Unknown, which keeps the spelling exactly as received.
    EXPECT_EQ(event(R"({"type":"Agent_Message","text":"a"})").as<SessionEvent::Unknown>()->type, QStringLiteral("Agent_Message"));
}

// A recognised type with a missing or mistyped field must throw and must not fall back to unknown,
// or broken events would look like merely new ones.
TEST(SessionEventTests, MalformedEventsFail)
{
    // The cases cover a type that is absent or not a string, required fields that are absent,
    // values of the wrong JSON type, and faults inside nested items, such as an option without its
    // kind or a diff without new_text. The usage case has "used" but no "size", so one half of the
    // pair is not enough. The last case is valid JSON whose top level is an array, which is
    // refused as well.
    const char *cases[] = {
        R"({"text":"no type"})",
        R"({"type":5})",
        R"({"type":"agent_message"})",
        R"({"type":"usage","used":1})",
        R"({"type":"config","config":[]})",
        R"({"type":"notice","text":"n","level":3})",
        R"({"type":"approval_request","approval_id":"a","title":"t","options":[{"id":"o","name":"n"}]})",
        R"({"type":"user_message","content":[],"source":"peer","from":{"link_id":"l","name":"N"}})",
        R"({"type":"tool_call","tool_call_id":"c","content":[{"type":"diff","path":"/a"}]})",
        R"({"type":"plan","entries":[{"content":"x"}]})",
        R"({"type":"connections","links":[{"link_id":"l"}]})",
        R"({"type":"status","status":null})",
        R"({"type":"compact_at","compact_at":"80"})",
        R"({"type":"keys","keys":{"A":1}})",
        R"(["type","agent_message"])",
    };
    for (const char *json : cases)
        EXPECT_THROW(event(json), DecodeError) << json;
}

TEST(SessionEventTests, DefaultsAndSpecialCases)
{
    // The "source" value by itself does not make a peer message. Without a "from" object the event
    // stays a user message and keeps "peer" as its source.
    const auto plainUser = event(R"({"type":"user_message","content":[],"source":"peer"})");
    ASSERT_EQ(plainUser.kind(), SessionEvent::Kind::userMessage);
    EXPECT_TRUE(plainUser.as<SessionEvent::UserMessage>()->content.isEmpty());
    EXPECT_EQ(plainUser.as<SessionEvent::UserMessage>()->source, QStringLiteral("peer"));

    // The same type with a "from" object is a peer message. That object must then be complete: the
    // malformed table has one without "server", and it throws instead of falling back to a user
    // message.
    const auto peer = event(R"({"type":"user_message","content":[{"type":"text","text":"x"}],"source":"peer",
        "from":{"link_id":"l","name":"N","server":"S","attachments":[{"name":"a.png","mime":"image/png","size":3}]}})");
    ASSERT_EQ(peer.kind(), SessionEvent::Kind::peerMessage);
    EXPECT_EQ(peer.as<SessionEvent::PeerMessage>()->from.attachments->first().size, 3);

    // A special error kind that lacks its agent degrades to a plain error instead of throwing, so
    // the message still gets through. This differs from other event types, where a missing
    // required field is fatal.
    EXPECT_EQ(event(R"({"type":"error","message":"m","kind":"needs_credential"})").kind(), SessionEvent::Kind::error);
    const auto credential = event(R"({"type":"error","message":"m","kind":"needs_credential","agent":"codex"})");
    // The aggregate order is agent first, then message. Both are strings, so swapping them would
    // compile and show up only as a failed comparison.
    EXPECT_EQ(*credential.as<SessionEvent::NeedsCredential>(),
              (SessionEvent::NeedsCredential{QStringLiteral("codex"), QStringLiteral("m")}));
    const auto outdatedBroken = event(R"({"type":"error","message":"old","kind":"agent_outdated"})");
    ASSERT_EQ(outdatedBroken.kind(), SessionEvent::Kind::error);
    // The text must survive the fallback: "old" is read here from the plain Error, and below from
    // the nested outdated record once an agent is given.
    EXPECT_EQ(outdatedBroken.as<SessionEvent::Error>()->message, QStringLiteral("old"));
    const auto outdated = event(R"({"type":"error","message":"old","kind":"agent_outdated","agent":"claude"})");
    EXPECT_EQ(outdated.as<SessionEvent::AgentOutdated>()->outdated.message, QStringLiteral("old"));
    // An unrecognised error kind is an ordinary error, not an unknown event and not a failure.
    EXPECT_EQ(event(R"({"type":"error","message":"m","kind":"other"})").kind(), SessionEvent::Kind::error);
    // A refusal to run as root without its agent or its fix is still the error it reports.
    EXPECT_EQ(event(R"({"type":"error","message":"m","kind":"root_refused","agent":"claude"})").kind(),
              SessionEvent::Kind::error);
    EXPECT_EQ(*event(R"({"type":"error","message":"m","kind":"root_refused","agent":"claude","fix":"turn_on_sandbox"})")
                   .as<SessionEvent::RootRefused>(),
              (SessionEvent::RootRefused{QStringLiteral("claude"), QStringLiteral("turn_on_sandbox"), QStringLiteral("m")}));

    // The event is held in its own variable so that it outlives the statement and is still there
    // while the notice is read below.
    const auto noticeEvent = event(R"({"type":"notice","text":"n"})");
    const auto notice = noticeEvent.as<SessionEvent::Notice>();
    // An absent level defaults to "warning", but a level of the wrong type is not replaced by the
    // default: the malformed table has level 3, which throws.
    EXPECT_EQ(notice->level, QStringLiteral("warning"));
    EXPECT_FALSE(notice->kind.has_value());
    EXPECT_EQ(event(R"({"type":"unqueued","messages":[]})").as<SessionEvent::Unqueued>()->reason, QStringLiteral("stopped"));
    EXPECT_TRUE(event(R"({"type":"connections"})").as<SessionEvent::Connections>()->links.isEmpty());
    // QString compares null and empty as equal, so this accepts either for an absent title. The
    // check of the connection request's reason works the same way.
    EXPECT_EQ(event(R"({"type":"forked","from":"s"})").as<SessionEvent::Forked>()->title, QString());
    EXPECT_EQ(event(R"({"type":"connection_request","request_id":"r"})").as<SessionEvent::ConnectionRequest>()->reason,
              QString());
    // An explicit null means no value, and 70 is read as the number 70. The string "80" in the
    // malformed table throws, so numbers in quotes are not converted.
    EXPECT_FALSE(event(R"({"type":"compact_at","compact_at":null})").as<SessionEvent::CompactAt>()->compactAt);
    EXPECT_EQ(event(R"({"type":"compact_at","compact_at":70})").as<SessionEvent::CompactAt>()->compactAt, 70);
    const auto usageEvent = event(R"({"type":"usage","used":5,"size":10})");
    const auto usage = usageEvent.as<SessionEvent::Usage>();
    // ContextUsage takes used before size, so {5, 10} is 5 used out of 10. The cost is optional
    // and stays unset, which is different from a cost of zero.
    EXPECT_EQ(usage->usage, (ContextUsage{5, 10}));
    EXPECT_FALSE(usage->cost.has_value());
    const auto agentEvent = event(R"({"type":"agent","agent":"codex","keys":{"OPENAI_API_KEY":"fp"}})");
    const auto agent = agentEvent.as<SessionEvent::Agent>();
    EXPECT_EQ(agent->id, QStringLiteral("codex"));
    EXPECT_EQ(agent->keys->value(QStringLiteral("OPENAI_API_KEY")), QStringLiteral("fp"));
    const auto callEvent = event(R"({"type":"tool_call","tool_call_id":"c","raw_input":{"file_path":"/a"}})");
    const auto call = callEvent.as<SessionEvent::ToolCall>();
    // The lookup is compared with nullptr, so this proves that the file_path key was kept in the
    // raw input, not what its value is.
    EXPECT_NE(call->fields.rawInput->value(QStringLiteral("file_path")), nullptr);

    // Equality works on decoded values, so the order of keys in the text does not matter. The next
    // check has the same string "a" under two kinds, which must differ.
    EXPECT_EQ(event(R"({"type":"title","title":"a"})"), event(R"({"title":"a","type":"title"})"));
    EXPECT_NE(event(R"({"type":"title","title":"a"})"), event(R"({"type":"cwd","cwd":"a"})"));
    // Equal events must hash alike for hashed containers to find them. The second check has the
    // same text "x" under two kinds, so it fails if the hash covers the payload and leaves out the
    // kind.
    EXPECT_EQ(qHash(event(R"({"type":"agent_message","text":"x"})")), qHash(event(R"({"type":"agent_message","text":"x"})")));
    EXPECT_NE(qHash(event(R"({"type":"agent_message","text":"x"})")), qHash(event(R"({"type":"agent_thought","text":"x"})")));
}

// An envelope is all or nothing, whereas a history page skips an event it cannot decode. The two
// must be kept apart when shared decoding code changes.
TEST(SessionEventTests, EnvelopesAndHistoryPages)
{
    const auto envelope = decodeText<EventEnvelope>(
        R"({"session_id":"s","seq":4,"at":"2025-03-01T12:00:00.5Z","event":{"type":"agent_message","text":"x"}})");
    EXPECT_EQ(envelope.seq, 4);
    EXPECT_EQ(envelope.event.kind(), SessionEvent::Kind::agentMessage);
    // The four faults are an event without its text, a missing session_id, a numeric timestamp
    // where a date string is needed, and a seq of 4.5, which is refused and not rounded.
    for (const char *bad : {
             R"({"session_id":"s","seq":4,"at":"2025-03-01T12:00:00Z","event":{"type":"agent_message"}})",
             R"({"seq":4,"at":"2025-03-01T12:00:00Z","event":{"type":"title","title":"t"}})",
             R"({"session_id":"s","seq":4,"at":1700000000,"event":{"type":"title","title":"t"}})",
             R"({"session_id":"s","seq":4.5,"at":"2025-03-01T12:00:00Z","event":{"type":"title","title":"t"}})",
         })
        EXPECT_THROW(decodeText<EventEnvelope>(bad), DecodeError) << bad;

    // The second element's title event has no title, so that element is dropped and the page keeps
    // seq 1 and 3. A gap in the sequence numbers of a decoded page is therefore possible. The
    // elements carry no session_id, unlike a standalone envelope.
    const auto page = decodeText<HistoryReply>(R"({"events":[
        {"seq":1,"at":"2025-03-01T12:00:00Z","event":{"type":"title","title":"a"}},
        {"seq":2,"at":"2025-03-01T12:00:00Z","event":{"type":"title"}},
        {"seq":3,"at":"2025-03-01T12:00:00Z","event":{"type":"cwd","cwd":"/"}}],"earlier":true,"first_seq":1})");
    // ASSERT stops the test on a wrong size, since the indexing below would otherwise run past the
    // end of the list.
    ASSERT_EQ(page.events.size(), 2);
    EXPECT_EQ(page.events[0].seq, 1);
    EXPECT_EQ(page.events[1].seq, 3);
    EXPECT_TRUE(page.earlier);
    EXPECT_EQ(page.firstSeq, 1);

    const auto empty = decodeText<HistoryReply>(R"({"events":[]})");
    EXPECT_TRUE(empty.events.isEmpty());
    EXPECT_FALSE(empty.earlier);
    EXPECT_FALSE(empty.firstSeq.has_value());
    // Tolerance covers single elements, not the page itself: "events" must be present and an
    // array, and "earlier" and "first_seq" may be absent but not of the wrong type.
    for (const char *bad : {R"({})", R"({"events":{}})", R"({"events":[],"earlier":"yes"})", R"({"events":[],"first_seq":"1"})"})
        EXPECT_THROW(decodeText<HistoryReply>(bad), DecodeError) << bad;

    // An element nested past the limit ends the page; the events before it are kept.
    QByteArray deep = R"({"events":[{"seq":1,"at":"2025-03-01T12:00:00Z","event":{"type":"title","title":"a"}},)";
    // The 300 opening brackets are matched by 300 closing ones, so the text is well-formed and
    // depth is the only thing wrong with it. The valid event with seq 3 after it is lost too, in
    // contrast to the skipped element above, where reading went on.
    deep += QByteArray(300, '[') + QByteArray(300, ']');
    deep += R"(,{"seq":3,"at":"2025-03-01T12:00:00Z","event":{"type":"cwd","cwd":"/"}}]})";
    const auto cut = daemonJSONDecoder.decode<HistoryReply>(deep);
    ASSERT_EQ(cut.events.size(), 1);
    EXPECT_EQ(cut.events[0].seq, 1);
}

} // namespace
