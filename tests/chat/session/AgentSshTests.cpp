// A chat with an agent end to end: the app's connection logs in through a real sshd to vantled,
// which runs the scripted ACP agent for the chat. The reply streams in, a tool call shows its
// diff, the agent's permission ask is approved with this device's signature, and a turn is
// stopped.

#include "DaemonControlLine.h"
#include "LiveConnectionFixture.h"

#include "chat/session/SessionModel.h"
#include "connection/ServerConnection.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {
using testing_support::awaitGuarded;
using testing_support::eventually;

// The transcript, one line per row: "user: text", "agent: text", "thought", "plan",
// "tool: title status (n diffs)", "approval: chosen option", "goal: text turns", "goal continues".
QStringList agentRows(const SessionModel &model)
{
    QStringList out;
    for (const auto *rows : {&model.settledRows(), &model.liveRows()}) {
        for (const auto &row : *rows) {
            const auto *item = row.itemValue();
            if (!item)
                continue;
            if (const auto *user = item->as<UserMessageItem>()) {
                for (const auto &part : user->content.toList())
                    if (const auto *text = part.as<Content::Text>())
                        out << QStringLiteral("user: ") + text->text;
            } else if (const auto *agent = item->as<AgentMessageItem>()) {
                out << QStringLiteral("agent: ") + agent->text;
            } else if (item->is<ThoughtItem>()) {
                out << QStringLiteral("thought");
            } else if (item->is<PlanItem>()) {
                out << QStringLiteral("plan");
            } else if (const auto *tool = item->as<ToolCallItem>()) {
                out << QStringLiteral("tool: %1 %2 (%3 diffs)")
                           .arg(tool->title, tool->status.value_or(QString()))
                           .arg(tool->diffs.size());
            } else if (const auto *approval = item->as<ApprovalItem>()) {
                out << QStringLiteral("approval: ") + approval->chosenOptionID.value_or(QStringLiteral("open"));
            } else if (const auto *goal = item->as<GoalItem>()) {
                out << QStringLiteral("goal: %1 %2").arg(goal->goal.text).arg(goal->goal.turns);
            } else if (const auto *notice = item->as<NoticeItem>()) {
                if (std::holds_alternative<NoticeItem::GoalContinues>(notice->kind))
                    out << QStringLiteral("goal continues");
            }
        }
    }
    return out;
}

class AgentSsh : public live_connection::Fixture<testing_support::LiveConnectionApp, testing_support::ScriptedAgentVantled> {
protected:
    ServerConnection *connection = nullptr;
    testing_support::ControlLine control;
    SessionModel *model = nullptr;

    void SetUp() override
    {
        connection = &authorizedServer();
        ASSERT_TRUE(connect(*connection) && connection->state().is(Kind::connected)) << live_connection::describe(*connection);
        control.open(sshd.daemonSocketPath());
        const auto made = control.call(QStringLiteral("session.create"), {{"agent", "scripted"}, {"cwd", "/tmp"}});
        const QString id = made.value("session").toObject().value("id").toString();
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(eventually([&] {
            const auto &listed = connection->sessions();
            return std::any_of(listed.cbegin(), listed.cend(), [&](const SessionInfo &s) { return s.id == id; });
        }));
        model = connection->model(id);
        ASSERT_TRUE(model);
        ASSERT_TRUE(eventually([&] { return model->isAttached() && !model->awaitingHistory(); }));
        advance(1);
    }
    bool send(const QString &words) { return awaitGuarded(model->send({Content::text(words)}, false)); }
    // Waits while streamed events are shown on the manual clock.
    bool settle(const std::function<bool()> &done)
    {
        return eventually([&] {
            if (!model->streamed.isEmpty())
                advance(SessionModel::flushDelayShort);
            return model->streamed.isEmpty() && done();
        });
    }
};

TEST_F(AgentSsh, TheAgentRepliesEditsWithADiffAsksPermissionSignedAndStops)
{
    // A reply streamed after the agent's thought, its plan and a tool call whose update holds a diff.
    ASSERT_TRUE(send(QStringLiteral("Fix the greeting")));
    ASSERT_TRUE(settle([&] {
        return !model->isWorking() && agentRows(*model).contains(QStringLiteral("agent: I fixed the greeting."));
    })) << agentRows(*model).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(agentRows(*model),
              (QStringList{"user: Fix the greeting", "thought", "plan", "tool: Edit hello.txt completed (1 diffs)",
                           "agent: I fixed the greeting."}));

    // The agent's permission ask is an approval; this device answers it signed, and the agent
    // goes on with the option it was given.
    ASSERT_TRUE(send(QStringLiteral("Run the tests")));
    ASSERT_TRUE(settle([&] { return !model->state.openApprovals().isEmpty(); }));
    const auto approval = model->state.openApprovals().constFirst();
    EXPECT_EQ(approval.request.title, QStringLiteral("Run make test"));
    EXPECT_EQ(approval.request.signatureRequired, std::optional(true));
    time.clock.setNow(Date::fromQDateTime(QDateTime::currentDateTimeUtc()));
    awaitGuarded(model->respondToApproval(approval, approval.request.options.constFirst()));
    EXPECT_FALSE(model->problem()) << model->problem().value_or(QString()).toStdString();
    ASSERT_TRUE(settle([&] {
        return !model->isWorking() && agentRows(*model).constLast().endsWith(QStringLiteral("The tests pass."));
    })) << agentRows(*model).join(QStringLiteral(" | ")).toStdString();
    const QStringList afterApproval = agentRows(*model).mid(5);
    EXPECT_EQ(afterApproval,
              (QStringList{"user: Run the tests", "approval: allow", "agent: permission: selected allow The tests pass."}))
        << afterApproval.join(QStringLiteral(" | ")).toStdString();
    const auto key = connection->approvalKey();
    ASSERT_TRUE(key);
    const auto found = model->state.rowOfItem().find(approval.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(model->state.rows.at(found->row).itemValue()->as<ApprovalItem>()->answeredByDeviceID, std::optional(key->deviceID));

    // A turn that keeps going is stopped: the agent is told, and the chat is idle again.
    ASSERT_TRUE(send(QStringLiteral("Keep going")));
    ASSERT_TRUE(settle([&] { return agentRows(*model).contains(QStringLiteral("agent: Working on it")); }));
    awaitGuarded(model->stop());
    EXPECT_TRUE(settle([&] {
        return !model->isWorking()
            && !control.call(QStringLiteral("test.flow"), {{"session_id", model->state.info.id}}).value("working").toBool();
    }));
}

TEST_F(AgentSsh, AGoalKeepsTheAgentGoingUntilItSaysTheGoalIsComplete)
{
    ASSERT_TRUE(
        awaitGuarded(model->sendWithGoal({Content::text(QStringLiteral("Tidy the repository"))}, 30, Permissions::autoMode)));
    ASSERT_TRUE(settle([&] {
        return model->info().goal && model->info().goal->state == GoalPhase::complete && !model->isWorking();
    })) << agentRows(*model).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(agentRows(*model),
              (QStringList{"user: Tidy the repository", "goal: Tidy the repository 2", "agent: I removed the build leftovers.",
                           "goal continues", "agent: The repository is tidy.\nGOAL COMPLETE"}))
        << agentRows(*model).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(model->info().goal->maxMinutes, std::optional<qint64>(30));
    EXPECT_EQ(model->info().permissions, std::optional(Permissions::ask)) << "the chat's own mode is back";
}

} // namespace
