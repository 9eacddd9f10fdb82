// A browser tool call end to end: the scripted agent on vantled, behind a real sshd, asks to read
// the page of its chat's tab; the request reaches the app's browser agent over the connection,
// the person is asked for the chat's access to the site and allows it, the tab's page answers the
// read, and the answer reaches the agent, which says it in the chat. And vantled's browser tools
// take exactly the arguments the app's browser agent takes.

#include "FakeAgentTabs.h"
#include "LiveConnectionFixture.h"

#include "DaemonControlLine.h"

#include "browser/BrowserAgent.h"
#include "browser/BrowserToolArguments.h"
#include "browser/GuardRails.h"
#include "core/Defaults.h"
#include "connection/ServerConnection.h"
#include "testing/RecordingServices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using live_connection::describe;
using live_connection::eventually;

// The chat's agent reads its tab's page with the browser tool when told "read".
struct ReadingScript {
    // The folder is declared before the path because the path's initializer uses it. The script
    // file goes when the folder is destroyed.
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("script.json"));

    ReadingScript()
    {
        // One step of a turn: a single browser_read call with empty arguments. The turn is stored
        // under the key "read", which is the prompt text the test sends later.
        const QJsonObject read{
            {"mcp", QJsonObject{{"calls", QJsonArray{QJsonObject{{"tool", "browser_read"}, {"arguments", QJsonObject()}}}}}}};
        const QJsonObject script{{"load_session", true}, {"turns", QJsonObject{{"read", QJsonArray{read}}}}};
        QFile file(path);
        // A failed write throws, since gtest's fatal assertions cannot be used in a constructor.
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(script).toJson()) < 0)
            throw std::runtime_error("the script could not be written");
    }
};

// The order of the bases matters: ReadingScript is built first and destroyed last, so the script
// file exists for the whole life of the VantledProcess part.
class ReadingVantled : public ReadingScript, public testing_support::VantledProcess {
public:
    explicit ReadingVantled(QString socket) : VantledProcess(std::move(socket)) {}
};

// The app's side: the connection hands browser requests to the browser agent.
class AgentServices final : public RecordingServices {
public:
    explicit AgentServices(BrowserAgent &agent) : m_agent(agent) {}
    // The strings and arguments are taken by value, so the coroutine's frame keeps its own copies
    // while it is suspended waiting for the agent.
    QCoro::Task<BrowserResult> handleBrowserRequest(QString requestID, QUuid serverID, QString chatID, QString op,
                                                    QJsonObject args) override
    {
        const BrowserAgent::Outcome outcome = co_await m_agent.handleRequest(requestID, serverID, chatID, op, args);
        // The outcome holds either a refusal or a JSON object. A refusal becomes a result with no
        // value but a wire name and a message; an answer becomes a value with both of those left
        // empty.
        if (const auto *refusal = std::get_if<AgentRefusal>(&outcome))
            co_return BrowserResult{std::nullopt, refusal->wireName(), refusal->message};
        co_return BrowserResult{QJsonValue(std::get<QJsonObject>(outcome)), {}, {}};
    }
    void browserCancel(const QUuid &serverID, const QString &requestID) override { m_agent.cancel(serverID, requestID); }

private:
    // Not owned: the agent must outlive this object. BrowserApp ensures that by its member order.
    BrowserAgent &m_agent;
};

// The members are built from top to bottom and each needs the one before it: the defaults take a
// path in home, the agent takes the defaults, and the services take the agent. Reordering them
// would hand out references to members not yet built.
class BrowserApp : public testing_support::LiveConnectionApp {
public:
    QTemporaryDir home;
    Defaults defaults{home.filePath(QStringLiteral("defaults.json"))};
    BrowserAgent agent{defaults, StandardGuardRails::shared()};
    AgentServices services_{agent};
    ConnectionServices *services() override { return &services_; }
};

using BrowserAgentVantledTest = live_connection::Fixture<BrowserApp, ReadingVantled>;
} // namespace

TEST_F(BrowserAgentVantledTest, TheAgentReadsItsTabOnceThePersonAllowsIt)
{
    testing_support::ControlLine control;
    control.open(sshd.daemonSocketPath());
    // The agent's command is the scripted agent's program followed by the path of the script. It
    // is registered under the id "scripted", which session.create names below, so this call has to
    // come first.
    control.call(QStringLiteral("test.add_agent"),
                 QJsonObject{{"id", "scripted"},
                             {"name", "Scripted"},
                             {"command", QJsonArray{QStringLiteral(SCRIPTED_AGENT_PATH), daemon->path}}});
    ServerConnection &c = authorizedServer();
    ASSERT_TRUE(connect(c)) << describe(c);
    // Being connected is not enough here: the wait also needs the server's hello to be there.
    ASSERT_TRUE(eventually([&] { return c.state().is(Kind::connected) && c.hello(); })) << describe(c);

    const QJsonObject created = control.call(QStringLiteral("session.create"),
                                             QJsonObject{{"agent", "scripted"}, {"cwd", daemon->folder.path()}});
    const QString chat = created.value(QStringLiteral("session")).toObject().value(QStringLiteral("id")).toString();
    ASSERT_FALSE(chat.isEmpty()) << QJsonDocument(created).toJson().toStdString();

    // The chat's tab on this device, whose page answers a read.
    FakeBrowserHost host;
    // The tab is added under this server's ID and this chat, the same pair that
    // handleBrowserRequest passes to the agent.
    FakeAgentTab &tab = host.addWeb(c.serverID, chat, agent_test::url("https://docs.example/guide"));
    tab.answers.insert(QStringLiteral("read"), agent_test::json(R"({"title":"Guide","text":"Hello from the page"})"));
    const QUuid tabID = host.idOf(tab);
    // The host is set before the prompt is sent, so that the agent has the tab by the time the
    // read request arrives.
    app.agent.setHost(&host);

    control.call(QStringLiteral("session.prompt"),
                 QJsonObject{{"session_id", chat}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "read"}}}}});
    // The ask is keyed by the tab's ID. The turn cannot finish before the reply below, so the test
    // waits for the ask and not for the chat's answer.
    ASSERT_TRUE(eventually([&] { return app.agent.accessAsks().contains(tabID); }));
    // The wording names the chat by its id and the site by its host alone: the page is
    // docs.example/guide, but the person is asked about docs.example.
    EXPECT_EQ(app.agent.accessAsks().value(tabID).words,
              QStringLiteral("Chat ") + chat + QStringLiteral(" wants to read docs.example"));
    app.agent.accessAsks().value(tabID).reply(BrowserAgent::AccessAnswer::allowed);

    // Declared outside the lambda so that the last history polled can be printed on failure and
    // checked again below.
    QString said;
    EXPECT_TRUE(eventually([&] {
        said = QString::fromUtf8(
            QJsonDocument(control.call(QStringLiteral("session.history"), {{"session_id", chat}, {"limit", 500}}))
                .toJson(QJsonDocument::Compact));
        return said.contains(QStringLiteral("browser_read: "));
    })) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Hello from the page"))) << said.toStdString();
    // The load wait (settled, ready) comes before the read.
    EXPECT_EQ(tab.calls,
              (QStringList{QStringLiteral("settled {\"max\":5000,\"quiet\":500}"), QStringLiteral("ready {}"),
                           QStringLiteral("read {}")}));
    // The permission holds for the site and not just the page: the tab showed /guide, yet the
    // lookup for / gives look as well.
    EXPECT_EQ(app.agent.access().access(chat, agent_test::url("https://docs.example/")), BrowserAgent::Access::look);
    // The host is a local of this test, while the agent belongs to the fixture's app and lives
    // longer, so the agent must drop the pointer before the host goes.
    app.agent.setHost(nullptr);
}

namespace {

// What vantled's browser MCP server answers to each request (by id), with no daemon behind it.
QMap<int, QJsonObject> mcpAnswers(const QList<QJsonObject> &requests)
{
    QTemporaryDir folder;
    QProcess server;
    // The socket path lies in a fresh temporary folder where nothing creates it, so the server has
    // no daemon to reach.
    server.start(testing_support::VantledProcess::binaryPath(),
                 {QStringLiteral("mcp"), QStringLiteral("browser"), QStringLiteral("--chat"), QStringLiteral("c1"),
                  QStringLiteral("--socket"), folder.filePath(QStringLiteral("none.sock"))});
    // An empty map stands for a failed start; both callers' size checks then fail.
    if (!server.waitForStarted(10000))
        return {};
    for (const QJsonObject &request : requests)
        server.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n");
    // Closing its input tells the server that no more requests will come. Without that, the wait
    // below could run its full 60 seconds.
    server.closeWriteChannel();
    server.waitForFinished(60000);
    QMap<int, QJsonObject> answers;
    // Each line is one JSON message. Blank lines parse to an empty object and, like messages
    // without a numeric id, are skipped.
    for (const QByteArray &line : server.readAllStandardOutput().split('\n'))
        if (const QJsonObject m = QJsonDocument::fromJson(line).object(); m.value(QStringLiteral("id")).isDouble())
            answers.insert(m.value(QStringLiteral("id")).toInt(), m);
    return answers;
}

QJsonObject request(int id, const QString &method, const QJsonObject &params)
{
    return QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
}

} // namespace

TEST(BrowserToolArgumentsOfBothSides, VantledsBrowserToolsTakeExactlyTheArgumentsTheAppTakes)
{
    const QMap<int, QJsonObject> listed = mcpAnswers({request(1, QStringLiteral("tools/list"), {})});
    const QJsonArray tools = listed.value(1).value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray();
    // The number is fixed, so adding or removing a browser tool means changing it here.
    ASSERT_EQ(tools.size(), 13) << QJsonDocument(listed.value(1)).toJson().toStdString();

    // Every tool with its required arguments, then each left out, and every argument name either
    // side knows given as each kind of value in turn.
    const QStringList names{"url",    "path",  "tab", "access", "why", "full_page", "ref",  "text",
                            "submit", "value", "to",  "by",     "ms",  "settled",   "force"};
    // 3 and 1.5 tell whole numbers from fractions, and null tells a present but empty argument
    // from an absent one.
    const QJsonArray kinds{QStringLiteral("x"), 3, 1.5, true, QJsonArray{QStringLiteral("e1")}, QJsonObject{{"ref", "e1"}},
                           QJsonValue::Null};
    struct Case {
        QString op;
        QJsonObject args;
    };
    QList<Case> cases;
    for (const QJsonValue &tool : tools) {
        const QJsonObject schema = tool.toObject().value(QStringLiteral("inputSchema")).toObject();
        // The app's operations go without the prefix: "browser_read" becomes "read". The prefix is
        // put back when the calls are built.
        const QString op = tool.toObject().value(QStringLiteral("name")).toString().mid(int(qstrlen("browser_")));
        QJsonObject given;
        for (const QJsonValue &name : schema.value(QStringLiteral("required")).toArray()) {
            const QString type = schema.value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(name.toString())
                                     .toObject()
                                     .value(QStringLiteral("type"))
                                     .toString();
            // Types other than string and boolean get 1.
            given.insert(name.toString(),
                         type == QStringLiteral("string")        ? QJsonValue(QStringLiteral("x"))
                             : type == QStringLiteral("boolean") ? QJsonValue(true)
                                                                 : QJsonValue(1));
        }
        // Each tool gives 1 case with its required arguments, 1 for each of them left out, and 15
        // names times 7 kinds = 105 more. A tool with two required arguments thus adds 108.
        cases.append({op, given});
        for (auto it = given.begin(); it != given.end(); ++it) {
            QJsonObject without = given;
            without.remove(it.key());
            cases.append({op, without});
        }
        for (const QString &name : names)
            for (const QJsonValue &kind : kinds) {
                QJsonObject with = given;
                // Inserting replaces a required argument of the same name, which tries it with
                // other types; any other name is added as an extra, whether the tool knows it or
                // not.
                with.insert(name, kind);
                cases.append({op, with});
            }
    }
    QList<QJsonObject> calls;
    // The ids start at 100, so case i is found again under 100 + i whatever the order of the
    // answers.
    for (int i = 0; i < cases.size(); ++i)
        calls.append(request(100 + i, QStringLiteral("tools/call"),
                             QJsonObject{{"name", QStringLiteral("browser_") + cases[i].op}, {"arguments", cases[i].args}}));
    const QMap<int, QJsonObject> answers = mcpAnswers(calls);
    // Without this check, a missing answer would read as error code 0 and count as not refused.
    ASSERT_EQ(answers.size(), cases.size());
    int refused = 0;
    for (int i = 0; i < cases.size(); ++i) {
        const QJsonObject answer = answers.value(100 + i);
        // -32602 is JSON-RPC's code for invalid parameters. An answer without an error gives 0
        // here.
        const bool daemonRefuses = answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt()
            == -32602;
        // What the daemon takes it passes on (here: it finds no daemon to pass it to).
        if (!daemonRefuses) {
            EXPECT_TRUE(answer.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool())
                << QJsonDocument(answer).toJson().toStdString();
        }
        const std::optional<QString> appProblem = browser_tool_arguments::problem(cases[i].op, cases[i].args);
        // Only the verdicts must agree, not the wording of the refusals.
        EXPECT_EQ(daemonRefuses, appProblem.has_value())
            << cases[i].op.toStdString() << " " << QJsonDocument(cases[i].args).toJson(QJsonDocument::Compact).toStdString()
            << ": " << (appProblem ? appProblem->toStdString() : std::string("the app takes it"))
            << "; vantled: " << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
        refused += daemonRefuses ? 1 : 0;
    }
    // Two sides that both refused everything, or both took everything, would agree in every case
    // above, so both verdicts must occur.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, cases.size());
}
