#include "app/model/KeyringAccess.h"

#include "account/SyncService.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "app/model/DeviceKeys.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/vault/KeyringState.h"
#include "servers/LoginCheck.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/ServerPasswords.h"

#include <QDir>
#include <QException>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {
using Status = KeyringState::Status;

Status keyringStatus()
{
    return KeyringState::shared().status();
}

// The file's path as a person would type it: under "~" when it is in the home folder.
QString keyringHomeRelative(const QString &path)
{
    const QString home = QDir::homePath();
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}
} // namespace

KeyringAccess::KeyringAccess(AppModel &app, QObject *parent) : QObject(parent), m_app(app)
{
    connect(&KeyringState::shared(), &KeyringState::statusChanged, this, &KeyringAccess::changed);
}

bool KeyringAccess::unavailable() const
{
    const Status now = keyringStatus();
    return now == Status::locked || now == Status::absent || m_app.deviceKeys().refusedByKeyring;
}

bool KeyringAccess::locked() const
{
    return keyringStatus() != Status::absent;
}

QString KeyringAccess::title() const
{
    switch (keyringStatus()) {
    case Status::absent:
        return tr("No keyring is running");
    case Status::locked:
        return tr("The keyring is locked");
    case Status::unknown:
    case Status::available:
        break;
    }
    return tr("The keyring is locked or not running");
}

QString KeyringAccess::detail() const
{
    QString text;
    switch (keyringStatus()) {
    case Status::absent:
        text = tr("Vantle keeps saved passwords, API keys and this device's SSH key in the desktop keyring, and no "
                  "keyring answers. Install one, such as GNOME Keyring (the gnome-keyring package), log out and back "
                  "in, then try again.");
        break;
    case Status::locked:
        text = tr("Vantle keeps saved passwords, API keys and this device's SSH key in the desktop keyring. Unlock it "
                  "with your login password to use them.");
        break;
    case Status::unknown:
    case Status::available:
        text = tr("Vantle keeps saved passwords, API keys and this device's SSH key in the desktop keyring, which "
                  "didn't answer. Unlock it, or install one such as GNOME Keyring, then try again.");
        break;
    }
    if (keyInFile())
        text += QLatin1Char(' ')
            + tr("This device's SSH key is in a key file, so you can add servers and log in to them; saved passwords "
                 "and API keys wait for the keyring.");
    else if (offersKeyFile())
        text += QLatin1Char(' ') + tr("To add servers now, keep this device's SSH key in a file instead.");
    return text;
}

QString KeyringAccess::retryTitle() const
{
    return locked() ? tr("Unlock Keyring…") : tr("Try Again");
}

bool KeyringAccess::offersKeyFile() const
{
    return unavailable() && !m_app.deviceKeys().cachedKey && !keyInFile();
}

bool KeyringAccess::keyInFile() const
{
    return DeviceKeyFile::exists();
}

QString KeyringAccess::keyFileQuestion()
{
    // The path stands on a line of its own, so that it never breaks after its first "/".
    return tr("Without a keyring, Vantle can keep this device's SSH key in a file that only you can read, as SSH keeps "
              "its own keys:\n%1\nAnyone who can read your files can log in to your servers with it. Saved passwords and "
              "API keys still need the keyring.")
        .arg(keyringHomeRelative(DeviceKeyFile::path()));
}

void KeyringAccess::unlock()
{
    if (keyringStatus() == Status::absent || !askToUnlock) {
        tryAgain();
        return;
    }
    if (m_working)
        return;
    m_working = true;
    setProblem({});
    Q_EMIT changed();
    QPointer<KeyringAccess> self(this);
    askToUnlock(this, [self](bool unlocked) {
        if (!self)
            return;
        self->m_working = false;
        // Turned down while the keyring holds a locked keyring: it stays so, and asks nothing
        // more. With nothing there to unlock (its keyring not made yet: a prompt to make it was
        // turned down before), the calls go through again, so that the keyring's own prompt to
        // make one shows once for this ask.
        const bool stillLocked = self->lockedNow ? self->lockedNow() : keyringStatus() == Status::locked;
        if (unlocked || !stillLocked)
            self->reload();
        Q_EMIT self->changed();
    });
}

void KeyringAccess::tryAgain()
{
    setProblem({});
    reload();
}

void KeyringAccess::keepKeyInFile()
{
    setProblem({});
    try {
        m_app.deviceKeys().createInFile();
    } catch (const std::exception &error) {
        qCWarning(lcKeys, "this device's key couldn't be kept in a file: %s", qUtf8Printable(errorText(error)));
        setProblem(errorText(error));
        return;
    }
    qCInfo(lcKeys, "this device's key is now kept in its key file");
    // The servers that waited for a key to log in with try again.
    m_app.onUnlock();
    Q_EMIT changed();
}

void KeyringAccess::startAfterWindow()
{
    if (!KeyringState::shared().deferred() || m_working)
        return;
    m_working = true;
    Q_EMIT changed();
    auto *watcher = new QFutureWatcher<DeviceKey>(this);
    connect(watcher, &QFutureWatcher<DeviceKey>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_working = false;
        std::exception_ptr failure;
        try {
            m_app.deviceKeys().adopt(watcher->result());
        } catch (const QUnhandledException &thrown) {
            // What the worker threw, as the worker threw it.
            failure = thrown.exception() ? thrown.exception() : std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // A refusal holds further calls back: nothing asks again until the person does.
            m_app.deviceKeys().loadFailed(failure);
        } else {
            readWhatWaited();
            m_app.onUnlock();
        }
        Q_EMIT changed();
    });
    // Vault calls may be made from any thread; the key stays with the device keys once made.
    // Only this read reaches the keyring until it answers, so that the keyring's prompt shows once:
    // what else wants it meanwhile fails at once and is read again when this one succeeds.
    watcher->setFuture(QtConcurrent::run([name = localDeviceKeyName()] {
        KeyringState::shared().letThroughOnlyThisThread();
        struct Done {
            ~Done() { KeyringState::shared().passDone(); }
        } done;
        return DeviceKey::loadOrCreate(name);
    }));
}

void KeyringAccess::desktopUnlocked()
{
    if (!unavailable() || keyringStatus() == Status::absent || !unlockedNow || !unlockedNow())
        return;
    qCInfo(lcVault, "the keyring is unlocked now: reading it again");
    // The servers waiting for it connect with the rest of the unlock.
    reload(false);
}

void KeyringAccess::refresh()
{
    Q_EMIT changed();
}

void KeyringAccess::reload(bool reconnect)
{
    KeyringState::shared().tryAgain();
    DeviceKeys &keys = m_app.deviceKeys();
    if (!keys.cachedKey)
        keys.loadAtStart();
    readWhatWaited();
    if (reconnect)
        m_app.onUnlock();
    Q_EMIT changed();
}

void KeyringAccess::readWhatWaited()
{
    m_app.keys().reloadAfterProblem();
    m_app.sshKeys().reloadHeld();
    if (!m_app.passwords().listed())
        m_app.passwords().retryListing();
    m_app.sync().keyringAnswered();
}

void KeyringAccess::setProblem(const QString &problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT changed();
}
