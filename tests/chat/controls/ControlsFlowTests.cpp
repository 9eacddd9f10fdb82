// The controls on a live chat of the test daemon: changing model, effort and permissions sends what
// the daemon expects, and the controls follow the daemon's answer. The effort option comes as
// numbers, as some agents send it.

#include "../session/DaemonLink.h"
#include "ControlsFakes.h"
#include "GuardedTask.h"
#include "TestDaemonProcess.h"

#include "chat/controls/ControlsRowModel.h"
#include "chat/controls/EffortControlModel.h"
#include "chat/controls/ModelControlModel.h"
#include "chat/controls/PermissionsControlModel.h"
#include "core/Defaults.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace chat_flow;
using testing_support::eventually;

namespace {

// The chat's link, recording the methods it sends.
class RecordingLink : public SessionLink {
public:
    QStringList methods;
    QCoro::Task<QByteArray> send(QString method, QJsonObject params) override
    {
        // The method is recorded before it is forwarded, because the next line moves the string
        // away.
        methods.append(method);
        return SessionLink::send(std::move(method), std::move(params));
    }
};

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Here the requests go over a real socket to the test daemon, and the controls change when its
// events come back through the relay to the model. Only the server around the chat is a fake.
TEST(ControlsFlow, ModelEffortAndPermissionsGoToTheDaemonAndComeBack)
{
    testing_support::TestDaemonProcess daemon;
    // The session needs the relay when it is opened, before there is a model, so the relay's model
    // pointer is filled in later.
    auto relay = std::make_shared<EventRelay>();
    RecordingLink link;
    link.session = await(openSession(daemon.socketPath(), relay));

    const QJsonObject options{
        {"claude",
         QJsonArray{json(R"({"id":"model","name":"Model","category":"model","type":"select","current_value":"opus",
                            "options":[{"value":"opus","name":"Opus"},{"value":"sonnet","name":"Sonnet"}]})"),
                    json(R"({"id":"budget","name":"Thinking","category":"thought_level","type":"number","current_value":2,
                            "options":[{"value":"1","name":"Light"},{"value":"2","name":"Deep"},{"value":"3","name":"Deepest"}]})")}}};
    // The daemon has to know the agent and its options before session.create, or the new chat
    // would have nothing for the controls to show.
    call(
        link, "test.set_agents",
        {{"agents", QJsonArray{json(R"({"id":"claude","name":"Claude","installed":true,"ready":true})")}}, {"options", options}});
    const auto created = call(link, "session.create", {{"agent", "claude"}, {"cwd", "/tmp"}});
    SessionModel model(SessionInfo::fromJson(created.value("session")), &link, true);
    // Set before attaching, so that events arriving during the attach already reach the model.
    relay->model = &model;
    await(model.attach());

    QTemporaryDir home;
    Defaults defaults(home.filePath("defaults.json"));
    controls_test::FakeServer server;
    server.agentList = {controls_test::agent("claude")};
    ControlsRowModel row(&model, &server, &defaults);
    // Forgets the setup calls, so the list compared at the end holds only what the controls sent.
    link.methods.clear();

    // The daemon's number 2 is the choice written "2": its name, its dot, and no request for it.
    EffortControlModel &effort = *row.effort();
    ASSERT_TRUE(effort.present());
    EXPECT_EQ(effort.name(), QStringLiteral("Deep"));
    // Dots count from 0, so the second choice, "2", is dot 1.
    EXPECT_EQ(effort.selectedDot(), 1);
    effort.chooseDot(1);
    controls_test::drain();
    EXPECT_TRUE(link.methods.isEmpty());

    effort.chooseDot(2);
    // The name changes only after the daemon's answer, so the test has to poll for it; drain()
    // does not wait for another process.
    ASSERT_TRUE(eventually([&] { return effort.name() == QLatin1String("Deepest"); }));
    EXPECT_EQ(effort.selectedDot(), 2);
    EXPECT_EQ(effort.tone(), QStringLiteral("top"));

    ModelControlModel &control = *row.modelControl();
    EXPECT_EQ(control.title(), QStringLiteral("Opus"));
    ModelMenu *menu = control.openMenu();
    // The number is a row of the menu, not a place in the option list, where Sonnet is at 1.
    menu->choose(2); // Sonnet
    ASSERT_TRUE(eventually([&] { return control.title() == QLatin1String("Sonnet"); }));

    PermissionsControlModel &permissions = *row.permissions();
    // This listens on the row and not on the permissions control, so it also checks that the row
    // passes the signal on.
    QSignalSpy confirm(&row, &ControlsRowModel::confirmFullAccess);
    EXPECT_EQ(permissions.title(), QStringLiteral("Ask"));
    permissions.choose(1);
    ASSERT_TRUE(eventually([&] { return permissions.title() == QLatin1String("Auto"); }));
    permissions.choose(2);
    EXPECT_EQ(confirm.count(), 1);
    controls_test::drain();

    // The order is effort, model, permissions. Choosing the current dot and choosing full access
    // left no entry.
    EXPECT_EQ(link.methods, QStringList({"session.set_config", "session.set_config", "session.set_permissions"}));
    // What the daemon holds now.
    const auto listed = call(link, "sessions.list", {});
    SessionInfo held;
    for (const auto &value : listed.value("sessions").toArray())
        if (value.toObject().value("id").toString() == model.chatID())
            held = SessionInfo::fromJson(value);
    // Still Auto: full access was asked for but never confirmed, so the daemon was not told.
    EXPECT_EQ(held.permissions, Permissions::autoMode);
    EXPECT_EQ(held.option("model")->currentChoice()->name, QStringLiteral("Sonnet"));
    EXPECT_EQ(held.option("thought_level")->currentChoice()->name, QStringLiteral("Deepest"));

    // The session shares the relay, which can outlive the model, so the pointer is cleared before
    // the model is destroyed; a late event would otherwise reach a dead object.
    relay->model = nullptr;
    link.session->close();
}

} // namespace
