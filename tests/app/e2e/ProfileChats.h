#pragma once

// What the end-to-end tests of app profiles do with chats on a server: the test's own line to its
// daemon (to play its agents and read what it holds), and a chat started from the server's menu.

#include "DaemonControlLine.h"
#include "ProfileProcess.h"
#include "ShellRig.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace profile_chats {

inline std::unique_ptr<testing_support::ControlLine> control(ShellRig &server)
{
    auto line = std::make_unique<testing_support::ControlLine>();
    line->open(server.vantled->socketPath());
    return line;
}

inline QStringList chatIDs(testing_support::ControlLine &line)
{
    QStringList ids;
    for (const QJsonValue &chat : line.call(QStringLiteral("sessions.list")).value("sessions").toArray())
        ids << chat.toObject().value("id").toString();
    return ids;
}

// A chat the profile starts from a server's menu (the server named `name` in its sidebar) with a
// first message, named from its title once the reply is in; its id on the daemon (empty, and a
// failure, when it did not come).
inline QString newChat(ProfileProcess &profile, ShellRig &server, const QString &name, const QString &message,
                       const QString &title)
{
    const auto line = control(server);
    const QStringList before = chatIDs(*line);
    if (!profile.click(QStringLiteral("serverName"), name, true) || !profile.click(QStringLiteral("entry:newChat"))
        || !profile.typeWithin(QStringLiteral("inputBox"), QStringLiteral("field"), message)
        || !profile.click(QStringLiteral("send")) || !profile.wait(QStringLiteral("replyText"), {}, 60000)
        || !profile.click(QStringLiteral("titleButton")) || !profile.type(QStringLiteral("titleField"), title)
        || !profile.ask({{"op", "return"}}).value("ok").toBool() || !profile.wait(QStringLiteral("chatRow"), title)) {
        ADD_FAILURE() << profile.lastProblem().toStdString();
        return {};
    }
    QStringList made = chatIDs(*line);
    for (const QString &id : before)
        made.removeAll(id);
    EXPECT_EQ(made.size(), 1) << made.join(' ').toStdString();
    return made.value(0);
}

} // namespace profile_chats
