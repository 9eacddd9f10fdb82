#include "files/AdminOpening.h"

#include "core/Log.h"
#include "core/ssh/SshTypes.h"
#include "connection/ServerConnection.h"
#include "files/FileItem.h"
#include "files/FilesApp.h"
#include "servers/ConnectionErrors.h"
#include "servers/access/ServerPasswords.h"

AdminOpening::AdminOpening(QString path, QUuid serverID, AdminTarget target, QPointer<FilesApp> app, QObject *parent)
    : QObject(parent), m_path(std::move(path)), m_serverID(serverID), m_target(std::move(target)), m_app(std::move(app))
{}

void AdminOpening::setPassword(const QString &value)
{
    if (m_password == value)
        return;
    m_password = value;
    Q_EMIT changed();
}

void AdminOpening::setSave(bool value)
{
    if (m_save == value)
        return;
    m_save = value;
    Q_EMIT changed();
}

QString AdminOpening::accountName() const
{
    const auto server = m_app ? m_app->server(m_serverID) : std::nullopt;
    return server ? server->user : tr("this account");
}

QString AdminOpening::serverName() const
{
    const auto server = m_app ? m_app->server(m_serverID) : std::nullopt;
    return server ? server->name : tr("this server");
}

bool AdminOpening::offerSave() const
{
    return m_app && m_app->passwords().enabled() && !m_password.isEmpty() && (!m_savedPassword || *m_savedPassword != m_password);
}

QCoro::Task<void> AdminOpening::run(std::optional<QString> password)
{
    m_working = true;
    m_problem.reset();
    Q_EMIT changed();
    const QPointer<AdminOpening> self(this);
    if (!m_app) {
        m_working = false;
        Q_EMIT changed();
        co_return;
    }
    ServerConnection &connection = m_app->connection(m_serverID);
    try {
        AdminFileRead read;
        switch (m_target.kind) {
        case AdminTarget::Kind::file:
            read = co_await connection.sudoReadFile(m_path, password);
            break;
        case AdminTarget::Kind::folder:
            read = co_await connection.sudoListFolder(m_path, password);
            break;
        case AdminTarget::Kind::chown:
            read = co_await connection.sudoChown(m_path, m_target.ownerGroup, m_target.recursive, password);
            break;
        }
        if (self)
            handle(read, password);
    } catch (...) {
        if (self) {
            const auto server = m_app ? m_app->server(m_serverID) : std::nullopt;
            m_problem = describeConnectionError(std::current_exception(),
                                                server ? std::optional<QString>(server->name) : std::nullopt);
        }
    }
    if (!self)
        co_return;
    m_working = false;
    Q_EMIT changed();
}

void AdminOpening::handle(const AdminFileRead &read, const std::optional<QString> &password)
{
    const QString name = fileName(m_path);
    const QString verb = m_target.kind == AdminTarget::Kind::file ? tr("read")
        : m_target.kind == AdminTarget::Kind::folder              ? tr("list")
                                                                  : tr("change");
    const QString phrase = m_target.kind == AdminTarget::Kind::file ? tr("open this file")
        : m_target.kind == AdminTarget::Kind::folder                ? tr("open this folder")
                                                                    : tr("make this change");
    switch (read.kind) {
    case AdminFileRead::Kind::bytes:
        m_contents = read.data;
        m_usedPassword = password;
        break;
    case AdminFileRead::Kind::sudoText:
        m_problem = read.text.isEmpty() ? tr("sudo couldn't %1 %2.").arg(verb, name)
                                        : tr("sudo couldn't %1 %2: %3").arg(verb, name, read.text);
        break;
    case AdminFileRead::Kind::tooMuch:
        m_problem = m_target.kind == AdminTarget::Kind::file ? tr("%1 is too large to show here.").arg(name)
                                                             : tr("%1 has too much in it to show here.").arg(name);
        m_stuck = true;
        break;
    case AdminFileRead::Kind::passwordNeeded:
        break;
    case AdminFileRead::Kind::passwordRefused:
        m_problem = tr("That password didn't work.");
        m_password.clear();
        break;
    case AdminFileRead::Kind::notAllowed:
        m_problem =
            tr("%1 isn't allowed to use sudo on %2, so an administrator needs to %3.").arg(accountName(), serverName(), phrase);
        m_stuck = true;
        break;
    case AdminFileRead::Kind::noSudo:
        m_problem = tr("%1 doesn't have sudo, so an administrator needs to %2.").arg(serverName(), phrase);
        m_stuck = true;
        break;
    case AdminFileRead::Kind::terminalRequired:
        m_problem = tr("sudo on %1 only works from a terminal, so Vantle can't use it here.").arg(serverName());
        m_stuck = true;
        break;
    }
}

QCoro::Task<void> AdminOpening::start()
{
    const QPointer<AdminOpening> self(this);
    try {
        const auto saved = m_app ? m_app->passwords().read(m_serverID) : std::nullopt;
        m_savedPassword = saved ? std::optional<QString>(saved->sudo) : std::nullopt;
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "the saved passwords couldn't be read; going on without:" << error.what();
        m_savedPassword.reset();
    }
    m_firstTry = true;
    Q_EMIT changed();
    co_await run(std::nullopt);
    if (!self)
        co_return;
    m_firstTry = false;
    Q_EMIT changed();
    if (m_contents || m_stuck)
        co_return;
    if (m_password.isEmpty() && m_savedPassword)
        setPassword(*m_savedPassword);
    if (m_returnPressed) {
        m_returnPressed = false;
        co_await submit();
    }
}

QCoro::Task<void> AdminOpening::submit()
{
    if (m_password.isEmpty() || m_stuck)
        co_return;
    if (m_working) {
        if (m_firstTry)
            m_returnPressed = true;
        co_return;
    }
    const QString typed = m_password;
    const QPointer<AdminOpening> self(this);
    co_await run(typed);
    if (!self || !m_contents || !m_save || (m_savedPassword && *m_savedPassword == typed) || !m_app)
        co_return;
    std::optional<SavedPassword> record;
    try {
        record = m_app->passwords().read(m_serverID);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "the saved passwords couldn't be read before saving:" << error.what();
    }
    m_app->passwords().save(record ? record->ssh : typed, typed, m_serverID);
}
