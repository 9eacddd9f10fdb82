#pragma once

// The guide that explains how to let SSH connections in on a machine (Remote Login on a Mac,
// OpenSSH's server on Linux) while it keeps checking: after a failure it says what failed (nothing
// for a refused connection) and tries again 2 s later; once the server answers it says so, waits
// 1 s and, unless it was closed meanwhile, reports the server's identity. Main thread only.

#include "core/TaskHandle.h"
#include "core/ssh/SshTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class RemoteLoginGuideModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QStringList steps READ steps CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)

public:
    // How long the guide waits between checks, and after a success before it reports.
    static constexpr double retryAfter = 2.0;
    static constexpr double readyAfter = 1.0;

    RemoteLoginGuideModel(QString target, QString user, bool isThisMac, std::function<QCoro::Task<HostIdentity>()> check,
                          std::function<void(HostIdentity)> onReady, QObject *parent = nullptr);
    ~RemoteLoginGuideModel() override;

    QString title() const;
    QString intro() const;
    QStringList steps() const;
    // What the last check found: waiting, a failure's words, or that SSH is on.
    QString status() const { return m_status; }
    bool ready() const { return m_ready; }

    // Starts checking.
    void start();
    // "Cancel": the guide closes and checks no more.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void statusChanged();
    void closed();

private:
    QCoro::Task<void> checkUntilReady(TaskHandle handle);
    void setStatus(const QString &status, bool ready);

    QString m_target;
    QString m_user;
    bool m_isThisMac = false;
    std::function<QCoro::Task<HostIdentity>()> m_check;
    std::function<void(HostIdentity)> m_onReady;
    QString m_status;
    bool m_ready = false;
    std::optional<TaskHandle> m_task;
};
