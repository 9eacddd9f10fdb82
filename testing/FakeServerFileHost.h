#pragma once

// A stand-in for the app's side of server file downloads: one reachable server with an in-memory
// SSH session whose files the test sets, and the folders shown in Files.

#include "files/ServerFileHost.h"
#include "testing/FakeSsh.h"

#include <QStringList>

class FakeServerFileHost : public ServerFileHost {
public:
    Reach reachValue = Reach::connected;
    std::optional<QString> name = QStringLiteral("build box");
    std::optional<QString> homeFolder = QStringLiteral("/home/ada");
    std::shared_ptr<FakeSshSession> ssh = std::make_shared<FakeSshSession>(QStringLiteral("box"), 22, QStringLiteral("ada"));
    QStringList shownFolders;

    Reach reach(const QUuid &) override { return reachValue; }
    std::optional<QString> serverName(const QUuid &) override { return name; }
    std::optional<QString> home(const QUuid &) override { return homeFolder; }
    std::shared_ptr<SshSession> session(const QUuid &) override
    {
        return reachValue == Reach::connected ? ssh : nullptr;
    }
    void showFolder(const QUuid &, const QString &path) override { shownFolders << path; }
};
