#pragma once

// The add-server wizard's login page: the check of which keys the server takes, the keys to log in
// with, the password part, the key to install and the import of a key, and the logins they start.
// It works for the wizard that owns it. Main thread only.

#include "servers/LoginCheck.h"
#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AddServerModel;
class SshSession;

class AddServerLoginStep : public QObject {
    Q_OBJECT
    // The check's state by name, for the views: "checking", "done", "failed".
    Q_PROPERTY(QString loginStateName READ loginStateName NOTIFY loginStateChanged)
    Q_PROPERTY(LoginState loginState READ loginStateCase NOTIFY loginStateChanged)
    Q_PROPERTY(QVariantList usableKeys READ usableKeys NOTIFY loginStateChanged)
    Q_PROPERTY(QVariantList elsewhereKeys READ elsewhereKeys NOTIFY loginStateChanged)
    Q_PROPERTY(bool showsPassword READ showsPassword NOTIFY loginStateChanged)
    Q_PROPERTY(bool onlyKeys READ onlyKeys NOTIFY loginStateChanged)
    Q_PROPERTY(QString onlyKeysText READ onlyKeysText NOTIFY passwordChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY passwordChanged)
    // On only while a keyring can save it: without one the switch reads off (and cannot be
    // turned on), though the person's choice comes back with the keyring.
    Q_PROPERTY(bool savePassword READ savePassword WRITE setSavePassword NOTIFY passwordChanged)
    Q_PROPERTY(bool canSavePassword READ canSavePassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showsSaveToggle READ showsSaveToggle NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordFooter READ passwordFooter NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordWarning READ passwordWarning NOTIFY passwordChanged)
    Q_PROPERTY(bool showsKeySection READ showsKeySection NOTIFY keyChoiceChanged)
    Q_PROPERTY(QVariantList keyChoices READ keyChoices NOTIFY keyChoiceChanged)
    Q_PROPERTY(int keyChoiceIndex READ keyChoiceIndex WRITE setKeyChoiceIndex NOTIFY keyChoiceChanged)
    Q_PROPERTY(QString chosenKeyLine READ chosenKeyLine NOTIFY keyChoiceChanged)
    Q_PROPERTY(QString keyFooter READ keyFooter NOTIFY keyChoiceChanged)
    Q_PROPERTY(bool showsAlreadyInstalled READ showsAlreadyInstalled NOTIFY keyChoiceChanged)
    Q_PROPERTY(bool importing READ importing WRITE setImporting NOTIFY importingChanged)

public:
    enum class LoginState { checking, done, failed };
    Q_ENUM(LoginState)

    explicit AddServerLoginStep(AddServerModel &wizard);

    // ---- State ----
    const LoginCheckState &loginState() const { return m_loginState; }
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    bool savePassword() const { return m_savePassword && canSavePassword(); }
    bool canSavePassword() const;
    void setSavePassword(bool value);
    const std::optional<QString> &keyChoice() const { return m_keyChoice; }
    void setKeyChoice(const std::optional<QString> &fingerprint);
    bool importing() const { return m_importing; }
    void setImporting(bool value);
    // The key the page offers to install: the chosen one while this device holds it, else this
    // device's own key; none when there is neither.
    std::optional<ManagedKey> chosenKey() const;

    // ---- Operations (each throws its failure to the wizard's runner, except checkLogin) ----
    QCoro::Task<void> checkLogin(HostIdentity identity);
    QCoro::Task<void> logInWithKey(ManagedKey key, HostIdentity identity);
    QCoro::Task<void> logInWithPasswordOnly(HostIdentity identity);
    QCoro::Task<void> logInWithPassword(HostIdentity identity);
    QCoro::Task<void> addWithKeyLogin(HostIdentity identity, std::optional<QString> password);
    // Logs in with the typed password; a refused password clears the field and says so.
    QCoro::Task<std::shared_ptr<SshSession>> passwordLogin(Server server, HostIdentity identity, QString typed,
                                                           std::shared_ptr<SshSession> via);
    // Throws why no key can be installed: the keyring's refusal, else that the key isn't held.
    [[noreturn]] void throwNoKey() const;

    // ---- Views ----
    LoginState loginStateCase() const;
    QString loginStateName() const;
    QVariantList usableKeys() const;
    QVariantList elsewhereKeys() const;
    bool showsPassword() const;
    bool onlyKeys() const;
    QString onlyKeysText() const;
    QString passwordLabel() const;
    bool showsSaveToggle() const;
    QString passwordFooter() const;
    QString passwordWarning() const;
    bool showsKeySection() const;
    QVariantList keyChoices() const;
    int keyChoiceIndex() const;
    void setKeyChoiceIndex(int index);
    QString chosenKeyLine() const;
    QString keyFooter() const;
    bool showsAlreadyInstalled() const;

    // Imports a private key for this page; the import sheet closes on success. Returns the
    // failure's sentence, empty when it worked.
    Q_INVOKABLE QString importKey(const QString &privateText, const QString &passphrase, const QString &keyName);
    Q_INVOKABLE QString importKeyFile(const QUrl &file, const QString &passphrase, const QString &keyName);

Q_SIGNALS:
    void loginStateChanged();
    void passwordChanged();
    void keyChoiceChanged();
    void importingChanged();

private:
    // Throws TaskCancelled once the wizard was cancelled, closed or destroyed.
    static void checkpoint(const QPointer<AddServerLoginStep> &self);
    // Whether the wizard was cancelled or closed.
    bool stopped() const;
    void setLoginState(LoginCheckState state);
    // Runs an import; on success the import sheet closes and the login check runs again.
    QString importKeyWith(const std::function<void()> &import);

    AddServerModel &m_wizard;
    LoginCheckState m_loginState = LoginCheckState::checking();
    QString m_password;
    bool m_savePassword = true;
    std::optional<QString> m_keyChoice;
    bool m_importing = false;
};
