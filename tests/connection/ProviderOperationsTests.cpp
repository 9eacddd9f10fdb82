// A server's custom provider through its daemon: reading it (off, on, not offered, failures kept
// quiet), setting and clearing it under their deadlines, its usage report, and the request log that
// never shows the keys a request carries.

#include "OperationsFixture.h"

#include "GuardedTask.h"
#include "core/Deadline.h"
#include "core/Log.h"
#include "connection/RequestRedaction.h"
#include "connection/wire/CustomProvider.h"

#include <QLoggingCategory>
#include <QSignalSpy>

using namespace ops_test;

namespace {
// One text serves both sides: it is pasted into the daemon's replies and decoded into the expected
// state, so the two can't drift apart. It must stay a complete JSON object, because replies are
// made by wrapping it in `{"provider":` and `}`.
const QString endpoint = QStringLiteral(
    R"({"base_url":"https://llm.example.com/v1","host":"llm.example.com","key_hint":"abcd","agents":["codex"]})");

CustomProviderState onState()
{
    return CustomProviderState::on(daemonJSONDecoder.decode<CustomProvider>(endpoint));
}
} // namespace

TEST_F(OperationsTest, ReadingTheProviderSetsItsStateAndSwallowsFailures)
{
    // Not connected: nothing sent, the state stays, nothing thrown.
    testing_support::wait(conn.getProvider());
    EXPECT_EQ(conn.customProvider(), CustomProviderState::unknown());

    // From here on a daemon is set, so reads are sent. The spy below is created after this point
    // and counts the changes made by the steps alone.
    linkWith(hello(QStringLiteral("0.9.0")));
    QString reply = QStringLiteral("{}");
    int code = 0;
    // `reply` and `code` are captured by reference, so each step changes the answer by assigning
    // them while the handler stays in place. A code other than 0 wins over the reply.
    answer = [&](QString method, QString) -> QCoro::Task<QString> {
        if (code)
            throw CoreError::daemonError(code, QStringLiteral("no"));
        co_return method == QLatin1String("provider.get") ? reply : FakeDaemon::defaultReply(method);
    };
    QSignalSpy changed(&conn, &ServerConnection::customProviderChanged);
    // The steps build on each other and can't be reordered: the fourth and fifth expect "on"
    // because the third set it and a failed read leaves the state alone.
    const struct {
        QString reply;
        int code;
        CustomProviderState expected;
    } steps[] = {
        {QStringLiteral("{}"), 0, CustomProviderState::off()},
        {QStringLiteral(R"({"provider":null})"), 0, CustomProviderState::off()},
        {QStringLiteral(R"({"provider":)") + endpoint + u'}', 0, onState()},
        {QString(), -32603, onState()},                                 // another error: kept
        {QStringLiteral(R"({"provider":{"host":"h"}})"), 0, onState()}, // undecodable: kept
        {QString(), -32601, CustomProviderState::unsupported()},        // no provider methods
        {QStringLiteral("{}"), 0, CustomProviderState::off()},          // asked again later
    };
    for (const auto &step : steps) {
        reply = step.reply;
        code = step.code;
        testing_support::wait(conn.getProvider());
        EXPECT_EQ(conn.customProvider(), step.expected) << step.reply.toStdString() << step.code;
    }
    // Seven steps make seven requests, so "unsupported" doesn't stop later reads, and the read
    // made before linking added none.
    EXPECT_EQ(sent("provider.get").size(), int(std::size(steps)));
    EXPECT_EQ(sent("provider.get").first(), QStringLiteral("{}"));
    EXPECT_EQ(changed.count(), 4); // off, on, unsupported, off: equal values notify nobody
}

TEST_F(OperationsTest, SettingTheProviderAppliesTheReplyAndReadsTheAgentsAgain)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    // While this is set, provider.set and provider.clear wait on a copy of the promise. Copies
    // share one outcome, so fulfilling `held` releases the waiting answer.
    std::optional<Promise<QString>> held;
    bool failing = false;
    answer = [&](QString method, QString) -> QCoro::Task<QString> {
        if (method == QLatin1String("provider.set") || method == QLatin1String("provider.clear")) {
            if (failing)
                throw CoreError::daemonError(-32602, QStringLiteral("bad address"));
            if (held) {
                Promise<QString> waiting = *held;
                co_return co_await std::move(waiting);
            }
            co_return QStringLiteral(R"({"provider":)") + endpoint + u'}';
        }
        co_return FakeDaemon::defaultReply(method);
    };

    testing_support::wait(conn.setProvider(QStringLiteral("https://llm.example.com/v1"), std::nullopt, QStringLiteral("Router")));
    // A key of nullopt is left out of the params altogether, while an empty name in the next call
    // is sent as "". The expected text has escaped slashes because the raw JSON is compared.
    EXPECT_EQ(sent("provider.set"), QStringList{R"({"base_url":"https:\/\/llm.example.com\/v1","name":"Router"})"});
    EXPECT_EQ(conn.customProvider(), onState());
    // Setting the provider was followed by one fresh read of the agents, answered by the default
    // reply.
    EXPECT_EQ(sent("agents.available").size(), 1);

    testing_support::wait(conn.setProvider(QStringLiteral("u"), QStringLiteral("sk-secret"), QString()));
    EXPECT_EQ(sent("provider.set").last(), QStringLiteral(R"({"base_url":"u","key":"sk-secret","name":""})"));

    // A refusal is thrown and changes nothing.
    conn.setCustomProvider(CustomProviderState::off());
    // The state was put to "off" first. Both successful answers would turn it on, so a wrong write
    // after a refusal would be visible.
    failing = true;
    EXPECT_THROW(testing_support::wait(conn.setProvider(QStringLiteral("u"), std::nullopt, QString())), CoreError);
    EXPECT_THROW(testing_support::wait(conn.clearProvider()), CoreError);
    EXPECT_EQ(conn.customProvider(), CustomProviderState::off());

    // A clear whose reply still names a provider leaves it on.
    failing = false;
    testing_support::wait(conn.clearProvider());
    EXPECT_EQ(sent("provider.clear").last(), QStringLiteral("{}"));
    EXPECT_EQ(conn.customProvider(), onState());

    // Sixty seconds without an answer: timed out, the state as it was.
    held.emplace();
    conn.setCustomProvider(CustomProviderState::off());
    // Pending starts the call without waiting for its end, which leaves the test free to move the
    // clock: 59.9 s is still open, 0.1 s more reaches the 60 s deadline.
    testing_support::Pending<void> slow(conn.setProvider(QStringLiteral("u"), std::nullopt, QString()));
    time.clock.advanceSeconds(59.9);
    testing_support::drainEvents();
    EXPECT_FALSE(slow.done());
    time.clock.advanceSeconds(0.1);
    EXPECT_THROW(slow.result(), CallTimedOut);
    EXPECT_EQ(conn.customProvider(), CustomProviderState::off());
    // The daemon's answer comes after the deadline has passed, which lets the reply that was still
    // waiting come to its end.
    held->fulfil(QStringLiteral("{}"));
}

TEST_F(OperationsTest, UsageReportsComeBackWithinTwentySeconds)
{
    linkWith(hello(QStringLiteral("0.9.0")));
    std::optional<Promise<QString>> held;
    QString reply = QStringLiteral("{}");
    answer = [&](QString, QString) -> QCoro::Task<QString> {
        if (held) {
            Promise<QString> waiting = *held;
            co_return co_await std::move(waiting);
        }
        co_return reply;
    };
    // A reply without "usage" means there is no report, which is a result and not an error.
    EXPECT_EQ(testing_support::wait(conn.providerUsage()), std::nullopt);
    EXPECT_EQ(sent("provider.usage"), QStringList{"{}"});
    reply = QStringLiteral(R"({"usage":{"spent":4.25,"currency":"eur"}})");
    const auto report = testing_support::wait(conn.providerUsage());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->spent, 4.25);
    EXPECT_EQ(report->currency, QStringLiteral("eur"));
    // A report without "spent" can't be decoded, and here the error reaches the caller, whereas
    // getProvider() keeps such an error to itself.
    reply = QStringLiteral(R"({"usage":{"currency":"eur"}})");
    EXPECT_THROW(testing_support::wait(conn.providerUsage()), DecodeError);

    held.emplace();
    testing_support::Pending<std::optional<ProviderUsage>> slow(conn.providerUsage());
    time.clock.advanceSeconds(20);
    EXPECT_THROW(slow.result(), CallTimedOut);
    held->fulfil(QStringLiteral("{}"));
}

namespace {
// The message handler is a plain function and can't capture, so it finds the current test's list
// through this pointer. Null means that messages are dropped.
QStringList *capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLog)
        capturedLog->append(message);
}
} // namespace

TEST_F(OperationsTest, RequestLogsHideTheKeysTheyCarry)
{
    // What is hidden depends on the method as well as the key: credentials.set hides "name" too,
    // provider.set shows it. Keys are found inside nested arrays. The prompt text keeps its first
    // 40 characters and "more" becomes "…", and params that aren't an object are logged as a size,
    // `[1]` being 3 bytes.
    const struct {
        const char *method;
        const char *params;
        const char *logged;
    } cases[] = {
        {"credentials.set", R"({"values":{"OPENAI_API_KEY":"sk-live-1"},"default":true})",
         R"({"default":true,"values":"<hidden>"})"},
        {"credentials.set", R"({"name":"OPENAI_API_KEY","value":"sk-live-1"})", R"({"name":"<hidden>","value":"<hidden>"})"},
        {"provider.set", R"({"base_url":"u","key":"sk-live-2","name":"n"})", R"({"base_url":"u","key":"<hidden>","name":"n"})"},
        {"sudo.run", R"({"args":[{"sudo_password":"pw"}]})", R"({"args":[{"sudo_password":"<hidden>"}]})"},
        {"session.prompt", R"({"session_id":"s","text":"0123456789012345678901234567890123456789more"})",
         R"({"session_id":"s","text":"0123456789012345678901234567890123456789…"})"},
        {"odd", "[1]", "(3 bytes)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redactedParams(QLatin1String(c.method), QString::fromUtf8(c.params)), QString::fromUtf8(c.logged)) << c.method;

    // Through the request path, with the daemon's debug log on.
    linkWith(hello(QStringLiteral("0.9.0")));
    QStringList log;
    capturedLog = &log;
    // The request lines are debug messages, so the category has to be switched on for them to
    // reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("vantle.daemon.debug=true"));
    const auto previous = qInstallMessageHandler(captureLog);
    // One request goes in as ready-made text and one through a typed operation, so both ways into
    // the log are covered.
    testing_support::wait(conn.sendText(QStringLiteral("credentials.set"), QLatin1String(cases[0].params)));
    testing_support::wait(conn.setProvider(QStringLiteral("u"), QStringLiteral("sk-live-2"), QStringLiteral("n")));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLog = nullptr;
    // An empty log would pass the check for hidden keys without proving anything, so the log must
    // hold lines, and the provider request among them.
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.join(u'\n').contains(QLatin1String("request provider.set")));
    // "sk-live" begins both keys, sk-live-1 and sk-live-2, so one search covers both requests.
    EXPECT_FALSE(log.join(u'\n').contains(QLatin1String("sk-live")));
}
