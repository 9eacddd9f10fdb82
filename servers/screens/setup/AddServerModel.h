#pragma once

// The add-server wizard: the server's details, its host identity to compare and pin, one login
// (with a key that already works, with the password, or with the password while installing a
// key), an offer to install this device's key too, and what the server is for. The record is
// stored as soon as a login has worked, with AI off; "Continue to Set Up" turns AI on and hands the
// server on. Every step's work runs through one runner that shows `working` and words a failure;
// Cancel stops the work in flight, and a cancelled or closed wizard stores nothing more. The view
// (the sheet) lays this out and reads every text from here. Main thread only.

#include "core/TaskHandle.h"
#include "core/ssh/SshTypes.h"
#include "servers/LoginCheck.h"
#include "servers/ManagedKey.h"
#include "servers/Server.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QStringList>
#include <QUuid>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class RemoteLoginGuideModel;
class SshSession;
Q_MOC_INCLUDE("servers/screens/setup/RemoteLoginGuideModel.h")

class AddServerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *app READ appObject WRITE setAppObject NOTIFY appChanged)
    // The app's KeyringAccess, for the notice when this device's key is missing for want of one.
    Q_PROPERTY(QObject *keyring READ keyringObject NOTIFY appChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // The step and the login check's state by name, for the views: "details", "identity",
    // "login", "installDeviceKey", "use"; "checking", "done", "failed".
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString loginStateName READ loginStateName NOTIFY loginStateChanged)
    // The details.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY detailsChanged)
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY detailsChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY detailsChanged)
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY detailsChanged)
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY detailsChanged)
    Q_PROPERTY(int relayIndex READ relayIndex WRITE setRelayIndex NOTIFY detailsChanged)
    Q_PROPERTY(QStringList relayNames READ relayNames NOTIFY relaysChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY detailsChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY detailsChanged)
    // The runner.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QStringList progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool refused READ refused NOTIFY problemChanged)
    Q_PROPERTY(bool showingGuide READ showingGuide NOTIFY showingGuideChanged)
    Q_PROPERTY(RemoteLoginGuideModel *guide READ guide NOTIFY showingGuideChanged)
    // The identity step.
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY stepChanged)
    Q_PROPERTY(QString keyType READ keyType NOTIFY stepChanged)
    Q_PROPERTY(QString checkCommand READ checkCommand NOTIFY stepChanged)
    // The login step.
    Q_PROPERTY(LoginState loginState READ loginStateCase NOTIFY loginStateChanged)
    Q_PROPERTY(QVariantList usableKeys READ usableKeys NOTIFY loginStateChanged)
    Q_PROPERTY(QVariantList elsewhereKeys READ elsewhereKeys NOTIFY loginStateChanged)
    Q_PROPERTY(bool showsPassword READ showsPassword NOTIFY loginStateChanged)
    Q_PROPERTY(bool onlyKeys READ onlyKeys NOTIFY loginStateChanged)
    Q_PROPERTY(QString onlyKeysText READ onlyKeysText NOTIFY detailsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY detailsChanged)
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
    // The device-key step.
    Q_PROPERTY(QString loggedInText READ loggedInText NOTIFY stepChanged)
    Q_PROPERTY(QString deviceKeyLine READ deviceKeyLine NOTIFY stepChanged)
    Q_PROPERTY(QString deviceKeyFooter READ deviceKeyFooter NOTIFY stepChanged)
    // The use step.
    Q_PROPERTY(QString useHeader READ useHeader NOTIFY stepChanged)
    Q_PROPERTY(bool agentsUnavailable READ agentsUnavailableHere NOTIFY stepChanged)
    Q_PROPERTY(bool withAI READ withAI WRITE setWithAI NOTIFY withAIChanged)
    // The toolbar.
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY toolbarChanged)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY toolbarChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY toolbarChanged)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY toolbarChanged)

public:
    enum class Step { details, identity, login, installDeviceKey, use };
    Q_ENUM(Step)
    enum class LoginState { checking, done, failed };
    Q_ENUM(LoginState)

    // For QML: `app` is set before the sheet shows.
    explicit AddServerModel(QObject *parent = nullptr);
    // `group` is the group a new server goes into (empty: none).
    AddServerModel(AppModel &app, QString group, QObject *parent = nullptr);
    ~AddServerModel() override;

    AppModel *app() const;
    void setApp(AppModel *app);
    // For QML, which knows the app model as an object.
    QObject *appObject() const;
    QObject *keyringObject() const;
    void setAppObject(QObject *app);

    // ---- State ----
    Step step() const { return m_step; }
    const std::optional<HostIdentity> &identity() const { return m_identity; }
    // The key that logged in (the device-key step).
    const std::optional<ManagedKey> &keyThatLoggedIn() const { return m_loggedInWith; }
    // The stored record (the use step).
    const std::optional<Server> &addedServer() const { return m_added; }
    QString name() const { return m_name; }
    void setName(const QString &value);
    QString host() const { return m_host; }
    void setHost(const QString &value);
    QString port() const { return m_port; }
    void setPort(const QString &value);
    QString user() const { return m_user; }
    void setUser(const QString &value);
    QString group() const { return m_group; }
    void setGroup(const QString &value);
    const std::optional<QUuid> &viaID() const { return m_viaID; }
    void setViaID(const std::optional<QUuid> &value);
    // The relay picker: "Directly", then every saved server in the store's order.
    QStringList relayNames() const;
    int relayIndex() const;
    void setRelayIndex(int index);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    bool savePassword() const { return m_savePassword && canSavePassword(); }
    bool canSavePassword() const;
    void setSavePassword(bool value);
    const std::optional<QString> &keyChoice() const { return m_keyChoice; }
    void setKeyChoice(const std::optional<QString> &fingerprint);
    bool working() const { return m_working; }
    const QStringList &progress() const { return m_progress; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    bool refused() const { return m_refused; }
    bool showingGuide() const { return m_guide != nullptr; }
    RemoteLoginGuideModel *guide() const { return m_guide; }
    bool thisMac() const { return m_thisMac; }
    const LoginCheckState &loginState() const { return m_loginState; }
    bool importing() const { return m_importing; }
    void setImporting(bool value);
    const std::shared_ptr<SshSession> &keySession() const { return m_keySession; }
    bool withAI() const { return m_withAI; }
    void setWithAI(bool value);

    // ---- Rules ----
    bool canContinue() const;
    QString serverName() const;
    // The record a login stores: a new id, the name, the trimmed address, the port (22 when the
    // text is no port), the user as typed, the trimmed group, the relay, the pinned identity, now,
    // and AI off.
    Server makeServer(const HostIdentity &identity) const;
    // The key the login step offers to install: the chosen one while this device holds it, else
    // this device's own key; none when there is neither.
    std::optional<ManagedKey> chosenKey() const;
    // True for a stored Windows server while the app carries no daemon for Windows.
    bool agentsUnavailable(const QUuid &serverID) const;

    // ---- Operations (each throws its failure to the runner, except checkLogin) ----
    QCoro::Task<HostIdentity> fetchIdentity();
    QCoro::Task<std::shared_ptr<SshSession>> relaySession();
    QCoro::Task<void> checkLogin(HostIdentity identity);
    QCoro::Task<void> logInWithKey(ManagedKey key, HostIdentity identity);
    QCoro::Task<void> logInWithPasswordOnly(HostIdentity identity);
    QCoro::Task<void> logInWithPassword(HostIdentity identity);
    QCoro::Task<void> addWithKeyLogin(HostIdentity identity, std::optional<QString> password);
    QCoro::Task<void> finishDeviceKeyStep(HostIdentity identity, ManagedKey key, bool install);
    void finishAdding(const HostIdentity &identity, const std::optional<QString> &keyFingerprint);
    void finishUse(const QUuid &serverID);
    QCoro::Task<void> addThisMac();
    // Logs in with the typed password; a refused password clears the field and says so.
    QCoro::Task<std::shared_ptr<SshSession>> passwordLogin(Server server, HostIdentity identity, QString typed,
                                                           std::shared_ptr<SshSession> via);
    // Throws why no key can be installed: the keyring's refusal, else that the key isn't held.
    [[noreturn]] void throwNoKey() const;
    void guideReady(const HostIdentity &identity);
    // The runner: runs one step's work under `working`, and words its failure.
    QCoro::Task<void> perform(std::function<QCoro::Task<void>()> work);
    // The task of the last run the view started, for tests to wait on.
    const std::optional<TaskHandle> &runTask() const { return m_runTask; }

    // ---- Views ----
    QString fingerprint() const;
    QString keyType() const;
    QString checkCommand() const;
    LoginState loginStateCase() const;
    QString stepName() const;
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
    QString loggedInText() const;
    QString deviceKeyLine() const;
    QString deviceKeyFooter() const;
    QString useHeader() const;
    bool agentsUnavailableHere() const;
    QString cancelTitle() const;
    bool cancelEnabled() const;
    QString confirmTitle() const;
    bool confirmEnabled() const;

    // ---- The view's actions ----
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancelSide();
    Q_INVOKABLE void addThisMacNow();
    Q_INVOKABLE void showGuide();
    Q_INVOKABLE void logInWith(const QString &fingerprint);
    Q_INVOKABLE void keyIsAlreadyInstalled();
    Q_INVOKABLE void checkAgain();
    // A key was imported (or copied here) while the login step shows: the check runs again.
    Q_INVOKABLE void keyArrived();
    // Imports a private key for the login step; the import sheet closes on success. Returns the
    // failure's sentence, empty when it worked.
    Q_INVOKABLE QString importKey(const QString &privateText, const QString &passphrase, const QString &keyName);
    Q_INVOKABLE QString importKeyFile(const QUrl &file, const QString &passphrase, const QString &keyName);
    // The sheet is going: work in flight stops and stores nothing, and a kept session is closed.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void appChanged();
    void stepChanged();
    void detailsChanged();
    void relaysChanged();
    void workingChanged();
    void progressChanged();
    void problemChanged();
    void showingGuideChanged();
    void loginStateChanged();
    void passwordChanged();
    void keyChoiceChanged();
    void importingChanged();
    void withAIChanged();
    void toolbarChanged();
    // "Continue to Set Up": the server goes on to its Set Up sheet once the wizard has closed.
    void added(const QUuid &serverID);
    // The wizard closes.
    void finished();

private:
    // Whether the server's keys live in the Windows places: false for this computer, else not
    // known while adding.
    std::optional<bool> keysOnWindows() const;
    // Throws TaskCancelled once the wizard was cancelled, closed or destroyed.
    static void checkpoint(const QPointer<AddServerModel> &self);
    // Runs an import; on success the import sheet closes and the login check runs again.
    QString importKeyWith(const std::function<void()> &import);
    void start(const char *what, std::function<QCoro::Task<void>()> work);
    void startCheck(const HostIdentity &identity);
    void setStep(Step step);
    void setWorking(bool value);
    void setProblem(std::optional<QString> problem, bool refused);
    void setLoginState(LoginCheckState state);
    void appendProgress(const QString &line);
    void setShowingGuide(bool value);
    void storeServer(const Server &server);
    void wire();

    QPointer<AppModel> m_app;
    Step m_step = Step::details;
    std::optional<HostIdentity> m_identity;
    std::optional<ManagedKey> m_loggedInWith;
    std::optional<Server> m_added;
    QString m_name;
    QString m_host;
    QString m_port = QStringLiteral("22");
    QString m_user;
    QString m_group;
    std::optional<QUuid> m_viaID;
    QString m_password;
    bool m_savePassword = true;
    std::optional<QString> m_keyChoice;
    bool m_working = false;
    QStringList m_progress;
    std::optional<QString> m_problem;
    bool m_refused = false;
    RemoteLoginGuideModel *m_guide = nullptr;
    bool m_thisMac = false;
    LoginCheckState m_loginState = LoginCheckState::checking();
    bool m_importing = false;
    std::shared_ptr<SshSession> m_keySession;
    bool m_withAI = false;
    // Set by Cancel and close(): nothing runs on and nothing more is stored.
    bool m_closed = false;
    std::optional<TaskHandle> m_runTask;
    QList<TaskHandle> m_tasks;
};
