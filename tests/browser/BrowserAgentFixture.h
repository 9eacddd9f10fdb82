#pragma once

// The browser agent on the manual clock with fake tabs: one chat's page at a.example, requests
// run as tasks, time passed in steps, and the person's answers.

#include "AgentTestPrinters.h"
#include "FakeAgentTabs.h"
#include "TestSupport.h"

#include "browser/BrowserAgent.h"
#include "browser/GuardRails.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace agent_test_fixture {
using agent_test::json;
using agent_test::url;

using Kind = AgentRefusal::Kind;
using Access = BrowserAgent::Access;
using Answer = BrowserAgent::AccessAnswer;

class BrowserAgentTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    QTemporaryDir folder;
    Defaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    agent_test::WordRails rails;
    FakeBrowserHost host;
    BrowserAgent agent{defaults, rails};
    const QUuid server = QUuid::createUuid();
    const QUuid otherServer = QUuid::createUuid();
    FakeAgentTab *page = nullptr;
    QUuid pageID;

    void SetUp() override
    {
        agent.setHost(&host);
        page = &host.addWeb(server, QStringLiteral("c1"), url("https://a.example/start"));
        page->answers.insert(QStringLiteral("read"), json(R"({"title":"A","text":"Hello"})"));
        page->answers.insert(QStringLiteral("click"), json(R"({"ok":true})"));
        pageID = host.idOf(*page);
    }
    void TearDown() override { agent.setHost(nullptr); }

    using Result = std::shared_ptr<std::optional<BrowserAgent::Outcome>>;
    Result request(const QString &op, const QJsonObject &args = {}, const QString &id = QStringLiteral("r1"),
                   const QString &chat = QStringLiteral("c1"), std::optional<QUuid> from = std::nullopt)
    {
        auto out = std::make_shared<std::optional<BrowserAgent::Outcome>>();
        const QUuid on = from.value_or(server);
        startTask("a test request", [this, out, op, args, id, chat, on](TaskHandle) -> QCoro::Task<void> {
            *out = co_await agent.handleRequest(id, on, chat, op, args);
        });
        testing_support::drainEvents();
        return out;
    }
    // Time passes in steps, the event loop running between them.
    void advance(double s)
    {
        for (; s > 0; s -= 0.5) {
            time.clock.advanceSeconds(std::min(0.5, s));
            testing_support::drainEvents();
        }
    }
    void answerAsk(Answer answer)
    {
        ASSERT_TRUE(agent.accessAsks().contains(pageID));
        agent.accessAsks().value(pageID).reply(answer);
        testing_support::drainEvents();
    }
    void answerApproval(bool allow)
    {
        ASSERT_TRUE(agent.approvals().contains(pageID));
        agent.approvals().value(pageID).reply(allow);
        // The waiting request looks again every 50 ms.
        advance(0.1);
    }
    static std::optional<AgentRefusal> refusal(const Result &r)
    {
        if (!r->has_value() || !std::holds_alternative<AgentRefusal>(**r))
            return std::nullopt;
        return std::get<AgentRefusal>(**r);
    }
    static QJsonObject result(const Result &r)
    {
        return r->has_value() && std::holds_alternative<QJsonObject>(**r) ? std::get<QJsonObject>(**r) : QJsonObject();
    }
    static AgentRefusal refused(Kind kind, const char *message) { return AgentRefusal(kind, QString::fromUtf8(message)); }
    QStringList logLines() const
    {
        QStringList out;
        for (const auto &e : agent.logOf(pageID))
            out << e.op + QStringLiteral(": ") + e.words + QStringLiteral(" (") + e.outcome + QLatin1Char(')');
        return out;
    }
};

} // namespace agent_test_fixture
