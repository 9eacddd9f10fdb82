#pragma once

// The add-server wizard: the server's details, its host identity to compare and pin, one login
// (with a key that already works, with the password, or with the password while installing a
// key), an offer to install this device's key too, and what the server is for. Each page's state
// and texts live in its own step model, which the wizard owns and shows as a property; the wizard
// keeps the step shown, the runner and the sheet's buttons. The record is stored as soon as a
// login has worked, with AI off; "Continue to Set Up" turns AI on and hands the server on. Every
// step's work runs through one runner that shows `working` and words a failure; Cancel stops the
// work in flight, and a cancelled or closed wizard stores nothing more. The view (the sheet) lays
// this out and reads every text from here. Main thread only.

#include "core/TaskHandle.h"
#include "core/ssh/SshTypes.h"
#include "servers/screens/setup/AddServerDetails.h"
#include "servers/screens/setup/AddServerDeviceKeyStep.h"
#include "servers/screens/setup/AddServerIdentityStep.h"
#include "servers/screens/setup/AddServerLoginStep.h"
#include "servers/screens/setup/AddServerUseStep.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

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
    // The step by name, for the views: "details", "identity", "login", "installDeviceKey", "use".
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    // The pages.
    Q_PROPERTY(AddServerDetails *details READ detailsObject CONSTANT)
    Q_PROPERTY(AddServerIdentityStep *hostIdentity READ hostIdentityObject CONSTANT)
    Q_PROPERTY(AddServerLoginStep *login READ loginObject CONSTANT)
    Q_PROPERTY(AddServerDeviceKeyStep *deviceKey READ deviceKeyObject CONSTANT)
    Q_PROPERTY(AddServerUseStep *use READ useObject CONSTANT)
    // The runner.
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(QStringList progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString problem READ problemText NOTIFY problemChanged)
    Q_PROPERTY(bool refused READ refused NOTIFY problemChanged)
    Q_PROPERTY(bool showingGuide READ showingGuide NOTIFY showingGuideChanged)
    Q_PROPERTY(RemoteLoginGuideModel *guide READ guide NOTIFY showingGuideChanged)
    // The toolbar.
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY toolbarChanged)
    Q_PROPERTY(bool cancelEnabled READ cancelEnabled NOTIFY toolbarChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY toolbarChanged)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY toolbarChanged)

public:
    enum class Step { details, identity, login, installDeviceKey, use };
    Q_ENUM(Step)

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

    // ---- The pages ----
    AddServerDetails &details() const { return *m_details; }
    AddServerIdentityStep &hostIdentity() const { return *m_identity; }
    AddServerLoginStep &login() const { return *m_login; }
    AddServerDeviceKeyStep &deviceKey() const { return *m_deviceKey; }
    AddServerUseStep &use() const { return *m_use; }
    AddServerDetails *detailsObject() const { return m_details; }
    AddServerIdentityStep *hostIdentityObject() const { return m_identity; }
    AddServerLoginStep *loginObject() const { return m_login; }
    AddServerDeviceKeyStep *deviceKeyObject() const { return m_deviceKey; }
    AddServerUseStep *useObject() const { return m_use; }

    // ---- State ----
    Step step() const { return m_step; }
    void setStep(Step step);
    QString stepName() const;
    bool working() const { return m_working; }
    const QStringList &progress() const { return m_progress; }
    void appendProgress(const QString &line);
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    bool refused() const { return m_refused; }
    bool showingGuide() const { return m_guide != nullptr; }
    RemoteLoginGuideModel *guide() const { return m_guide; }
    bool thisMac() const { return m_thisMac; }
    // Set by Cancel and close(): nothing runs on and nothing more is stored.
    bool closed() const { return m_closed; }
    // Whether the server's keys live in the Windows places: false for this computer, else not
    // known while adding.
    std::optional<bool> keysOnWindows() const;

    // ---- Operations (each throws its failure to the runner) ----
    QCoro::Task<HostIdentity> fetchIdentity();
    QCoro::Task<std::shared_ptr<SshSession>> relaySession();
    // Stores the record a login made; a failure to write is the run's failure.
    void storeServer(const Server &server);
    // Stores the record once, with the login method of a key other than this device's.
    void finishAdding(const HostIdentity &identity, const std::optional<QString> &keyFingerprint);
    QCoro::Task<void> addThisMac();
    void guideReady(const HostIdentity &identity);
    // The runner: runs one step's work under `working`, and words its failure.
    QCoro::Task<void> perform(std::function<QCoro::Task<void>()> work);
    // The task of the last run the view started, for tests to wait on.
    const std::optional<TaskHandle> &runTask() const { return m_runTask; }

    // ---- The toolbar ----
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
    // The sheet is going: work in flight stops and stores nothing, and a kept session is closed.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void appChanged();
    void stepChanged();
    void workingChanged();
    void progressChanged();
    void problemChanged();
    void showingGuideChanged();
    void toolbarChanged();
    // "Continue to Set Up": the server goes on to its Set Up sheet once the wizard has closed.
    void added(const QUuid &serverID);
    // The wizard closes.
    void finished();

private:
    // Throws TaskCancelled once the wizard was cancelled, closed or destroyed.
    static void checkpoint(const QPointer<AddServerModel> &self);
    void start(const char *what, std::function<QCoro::Task<void>()> work);
    void startCheck(const HostIdentity &identity);
    // Fetches the host identity and shows it on the identity page.
    QCoro::Task<void> showIdentity();
    void setWorking(bool value);
    void setProblem(std::optional<QString> problem, bool refused);
    void setShowingGuide(bool value);
    void wire();

    QPointer<AppModel> m_app;
    AddServerDetails *m_details;
    AddServerIdentityStep *m_identity;
    AddServerLoginStep *m_login;
    AddServerDeviceKeyStep *m_deviceKey;
    AddServerUseStep *m_use;
    Step m_step = Step::details;
    bool m_working = false;
    QStringList m_progress;
    std::optional<QString> m_problem;
    bool m_refused = false;
    RemoteLoginGuideModel *m_guide = nullptr;
    bool m_thisMac = false;
    bool m_closed = false;
    std::optional<TaskHandle> m_runTask;
    QList<TaskHandle> m_tasks;
};
