#pragma once

// The Log In sheet of a saved server: which of the person's keys the server accepts, logging in
// with one of them or once with the server's password, then the offer to install a key so that
// this device logs in without a password from then on. When it is done, the server's login
// method, its saved password and its authorized keys say how this device logs in, and the
// connection was reset and connected again.

#include "servers/LoginCheck.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class SshSession;

class ServerLoginModel : public ServerSettingsSection {
    Q_OBJECT
    // "checking", "done" or "failed".
    Q_PROPERTY(QString checkState READ checkState NOTIFY changed)
    // The keys held here that the server takes, and those only on other devices: {fingerprint, name}.
    Q_PROPERTY(QVariantList usable READ usable NOTIFY changed)
    Q_PROPERTY(QVariantList elsewhere READ elsewhere NOTIFY changed)
    // The password part shows: the check failed, or the server takes a password.
    Q_PROPERTY(bool passwordShown READ passwordShown NOTIFY changed)
    Q_PROPERTY(QString passwordIntro READ passwordIntro NOTIFY changed)
    Q_PROPERTY(QString passwordPrompt READ passwordPrompt NOTIFY changed)
    // The saved password is used (one is saved and the person did not ask for another).
    Q_PROPERTY(bool usingSaved READ usingSaved NOTIFY changed)
    Q_PROPERTY(bool savingOffered READ savingOffered NOTIFY changed)
    Q_PROPERTY(bool save READ save WRITE setSave NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString done READ done NOTIFY changed)
    // The key offer: a login session waits for "Install Key" or "Skip".
    Q_PROPERTY(bool offering READ offering NOTIFY changed)
    Q_PROPERTY(QString loggedInWith READ loggedInWith NOTIFY changed)
    Q_PROPERTY(QVariantList keysHere READ keysHere NOTIFY changed)
    Q_PROPERTY(QString chosenKey READ chosenKey WRITE setChosenKey NOTIFY changed)
    Q_PROPERTY(QString chosenLine READ chosenLine NOTIFY changed)
    Q_PROPERTY(QString offerFooter READ offerFooter NOTIFY changed)
    // The import sheet is shown.
    Q_PROPERTY(bool importing READ importing WRITE setImporting NOTIFY changed)
    // The key held on another device whose copy sheet is shown (its fingerprint, empty when none),
    // its name and the names of the other devices that hold its private half.
    Q_PROPERTY(QString copying READ copying NOTIFY changed)
    Q_PROPERTY(QString copyingName READ copyingName NOTIFY changed)
    Q_PROPERTY(QString copyingHolders READ copyingHolders NOTIFY changed)

public:
    explicit ServerLoginModel(QObject *parent = nullptr);
    ~ServerLoginModel() override;

    QString checkState() const;
    QVariantList usable() const;
    QVariantList elsewhere() const;
    bool passwordShown() const;
    QString passwordIntro() const;
    QString passwordPrompt() const;
    bool usingSaved() const;
    bool savingOffered() const;
    bool save() const { return m_save; }
    void setSave(bool value);
    bool working() const { return m_working; }
    QString problem() const { return m_problem.value_or(QString()); }
    QString done() const { return m_done.value_or(QString()); }
    bool offering() const { return m_session && !m_done; }
    QString loggedInWith() const { return m_loggedInWith; }
    QVariantList keysHere() const;
    QString chosenKey() const { return m_chosenKey.value_or(QString()); }
    void setChosenKey(const QString &fingerprint);
    QString chosenLine() const;
    QString offerFooter() const;
    bool importing() const { return m_importing; }
    void setImporting(bool value);
    QString copying() const { return m_copying ? m_copying->fingerprint : QString(); }
    QString copyingName() const { return m_copying ? m_copying->name : QString(); }
    QString copyingHolders() const;

    Q_INVOKABLE void check();
    Q_INVOKABLE void logInWithKey(const QString &fingerprint);
    // "Log In" in the toolbar: the first usable key, else the password.
    Q_INVOKABLE void logIn(const QString &password);
    Q_INVOKABLE void logInWithPassword(const QString &password);
    Q_INVOKABLE void useDifferentPassword();
    Q_INVOKABLE void installKey();
    Q_INVOKABLE void skip();
    // A key from another device: its copy sheet opens, and closes with a new check once the key's
    // private half is held here.
    Q_INVOKABLE void copyKey(const QString &fingerprint);
    Q_INVOKABLE void stopCopying();
    // Imports a pasted OpenSSH private key (with its passphrase when it has one) into this
    // device's keyring; the login check runs again. Returns the failure's sentence, empty on success.
    Q_INVOKABLE QString importKey(const QString &privateText, const QString &passphrase, const QString &name);
    // The same from a key file chosen on this device.
    Q_INVOKABLE QString importKeyFile(const QUrl &file, const QString &passphrase, const QString &name);
    // The sheet closes: a session still held is closed.
    Q_INVOKABLE void closed();

    QCoro::Task<void> checkNow();
    QCoro::Task<void> logInWithKeyNow(QString fingerprint);
    QCoro::Task<void> logInWithPasswordNow(QString password);
    QCoro::Task<void> installKeyNow();
    QCoro::Task<void> skipNow();

protected:
    void bound() override;

private:
    QCoro::Task<std::shared_ptr<SshSession>> relaySession();
    QCoro::Task<void> afterLogin();
    void presetChosenKey();
    void setProblem(std::optional<QString> value);
    void keysHeldChanged();
    // Runs an import; on success the import sheet closes and the check runs again.
    QString imported(const std::function<void()> &import);

    LoginCheckState m_state = LoginCheckState::checking();
    bool m_save = true;
    bool m_useSaved = true;
    bool m_working = false;
    std::optional<QString> m_problem;
    std::shared_ptr<SshSession> m_session;
    std::optional<QString> m_chosenKey;
    std::optional<QString> m_done;
    QString m_loggedInWith;
    bool m_importing = false;
    std::optional<ManagedKey> m_copying;
};
