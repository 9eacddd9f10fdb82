/*
 * Turns the login methods available for one server into a list of options and applies the one
 * picked. bind() is the one place where app and server change, and it ties the signals of the key
 * library and the saved passwords to optionsChanged, on which QML reads every property again. No
 * option or selection is stored here: both are asked from the app on each call. choose() records
 * the method, resets the connection and logs in again in a task.
 */
#include "servers/screens/access/LogInWithPickerModel.h"

#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"

#include <QVariantMap>

LogInWithPickerModel::LogInWithPickerModel(AppModel &app, QUuid serverID, QObject *parent) : QObject(parent)
{
    bind(&app, serverID);
}

LogInWithPickerModel::LogInWithPickerModel(QObject *parent) : QObject(parent) {}

void LogInWithPickerModel::bind(AppModel *app, QUuid serverID)
{
    // QML sets app and serverId one after the other, so this also runs with one of them still
    // missing; an unchanged pair emits nothing.
    if (app == m_app && serverID == m_serverID)
        return;
    if (m_app) {
        // Without this the old app's signals would go on refreshing the picker, and binding back
        // to that app would connect them twice.
        disconnect(&m_app->sshKeys(), nullptr, this, nullptr);
        disconnect(&m_app->passwords(), nullptr, this, nullptr);
    }
    m_app = app;
    m_serverID = serverID;
    if (app) {
        SshKeyLibrary &keys = app->sshKeys();
        for (auto signal : {&SshKeyLibrary::keysChanged, &SshKeyLibrary::heldChanged, &SshKeyLibrary::loginMethodsChanged,
                            &SshKeyLibrary::accessChanged, &SshKeyLibrary::recordedDeviceKeyChanged})
            connect(&keys, signal, this, &LogInWithPickerModel::optionsChanged);
        connect(&app->passwords(), &ServerPasswords::savedChanged, this, &LogInWithPickerModel::optionsChanged);
    }
    Q_EMIT optionsChanged();
}

QObject *LogInWithPickerModel::appObject() const
{
    return m_app;
}

void LogInWithPickerModel::setAppObject(QObject *app)
{
    // An object of another type casts to null, which unbinds the app but keeps the server.
    bind(qobject_cast<AppModel *>(app), m_serverID);
}

QString LogInWithPickerModel::serverIdText() const
{
    return m_serverID.isNull() ? QString() : m_serverID.toString(QUuid::WithoutBraces);
}

void LogInWithPickerModel::setServerIdText(const QString &id)
{
    // Text that is not a UUID gives a null id, which serverIdText() shows as empty text.
    bind(m_app, QUuid::fromString(id));
}

QList<LogInWithPickerModel::Option> LogInWithPickerModel::options() const
{
    // The device key stands first even without an app. With two other keys here and a saved
    // password, the positions are 0 for the device key, 1 and 2 for the keys and 3 for the
    // password.
    QList<Option> out{{tr("This device's key"), LoginMethod::deviceKey()}};
    if (!m_app)
        return out;
    for (const auto &key : m_app->sshKeys().keysHere())
        if (key.kind != ManagedKey::Kind::device)
            out << Option{key.name, LoginMethod::key(key.fingerprint)};
    if (m_app->passwords().saved().contains(m_serverID))
        out << Option{tr("The saved password"), LoginMethod::password()};
    return out;
}

QVariantList LogInWithPickerModel::optionValues() const
{
    QVariantList out;
    for (const auto &option : options())
        out << QVariantMap{{QStringLiteral("title"), option.title}};
    return out;
}

LoginMethod LogInWithPickerModel::selection() const
{
    return m_app ? m_app->sshKeys().loginMethodFor(m_serverID) : LoginMethod::deviceKey();
}

int LogInWithPickerModel::selectedIndex() const
{
    const QList<Option> all = options();
    const LoginMethod current = selection();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].method == current)
            return int(i);
    return -1;
}

void LogInWithPickerModel::choose(const LoginMethod &method)
{
    if (!m_app)
        return;
    // The method has to be recorded before the reset, so that the login started below goes by the
    // new choice.
    m_app->sshKeys().chooseLoginMethod(method, m_serverID);
    // The task may run after the connection is gone, hence the QPointer and the test inside.
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    connection->reset();
    startTask("logging in again with the chosen method", [connection](TaskHandle) -> QCoro::Task<void> {
        if (connection)
            co_await connection->connect(false);
    });
}

void LogInWithPickerModel::choose(int option)
{
    // The position is matched against a freshly built list, and one outside it, such as the -1 of
    // selectedIndex(), is ignored.
    const QList<Option> all = options();
    if (option >= 0 && option < all.size())
        choose(all[option].method);
}
