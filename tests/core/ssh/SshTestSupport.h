#pragma once

// Helpers of the SSH integration tests.

#include "SshServer.h"
#include "TestSupport.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/keys/SshKeys.h"
#include "core/ssh/SshSession.h"

#include <QFile>

#include <gtest/gtest.h>

namespace ssh_tests {
// A guard against a hang, not a timing.
constexpr auto guard = std::chrono::seconds(120);

template <typename T>
T await(QCoro::Task<T> task)
{
    return testing_support::wait(withDeadline(guard, std::move(task)));
}

// The CoreError a task ends with; fails the test when it ends otherwise.
template <typename T>
CoreError coreErrorOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const CoreError &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected error: " << e.what();
        return CoreError::failed({});
    }
    ADD_FAILURE() << "the call succeeded";
    return CoreError::failed({});
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    f.close();
    if (permissions)
        f.setPermissions(permissions);
}

// A key the server knows.
inline SshKey authorizedKey(testing_support::SshServer &server, const QString &name = QStringLiteral("test key"))
{
    SshKey key = generateSshKey(QStringLiteral("ed25519"), name);
    server.authorize(key.publicLine);
    return key;
}

inline std::shared_ptr<SshSession> logIn(testing_support::SshServer &server, const SshKey &key,
                                         std::shared_ptr<SshSession> via = {}, QString host = {})
{
    return await(SshSession::connectWithPrivateKey(host.isEmpty() ? server.host() : host, server.port(), server.hostKey(),
                                                   testing_support::SshServer::currentUser(), key.privateOpenssh,
                                                   std::move(via)));
}
} // namespace ssh_tests
