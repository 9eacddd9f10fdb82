#pragma once

// One request run as administrator (read a file, list a folder, change owner and group) and the
// password it may need: a first try without a password, then the typed or saved one, each outcome
// worded; the password is saved after success when the person asks. Behind the password sheet.
// Main thread only.

#include "files/AdminTypes.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class FilesApp;

class AdminOpening : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool save READ save WRITE setSave NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    Q_PROPERTY(bool stuck READ stuck NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
    Q_PROPERTY(bool offerSave READ offerSave NOTIFY changed)
    Q_PROPERTY(QString accountName READ accountName CONSTANT)
    Q_PROPERTY(QString serverName READ serverName CONSTANT)

public:
    // The deadlines the connection's sudo calls keep are 60 s; a recursive owner change 600 s.
    AdminOpening(QString path, QUuid serverID, AdminTarget target, QPointer<FilesApp> app, QObject *parent = nullptr);

    const QString &path() const { return m_path; }
    const QUuid &serverID() const { return m_serverID; }
    const AdminTarget &target() const { return m_target; }
    const QString &password() const { return m_password; }
    void setPassword(const QString &value);
    bool save() const { return m_save; }
    void setSave(bool value);
    bool working() const { return m_working; }
    const std::optional<QString> &problem() const { return m_problem; }
    QString problemText() const { return m_problem.value_or(QString()); }
    bool stuck() const { return m_stuck; }
    const std::optional<QByteArray> &contents() const { return m_contents; }
    bool done() const { return m_contents.has_value(); }
    const std::optional<QString> &usedPassword() const { return m_usedPassword; }
    const std::optional<QString> &savedPassword() const { return m_savedPassword; }
    bool firstTry() const { return m_firstTry; }
    bool returnPressed() const { return m_returnPressed; }

    QString accountName() const;
    QString serverName() const;
    bool offerSave() const;

    // The automatic first try, without a password.
    QCoro::Task<void> start();
    // The OK button and the Return key.
    QCoro::Task<void> submit();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> run(std::optional<QString> password);
    void handle(const struct AdminFileRead &read, const std::optional<QString> &password);

    QString m_path;
    QUuid m_serverID;
    AdminTarget m_target;
    QPointer<FilesApp> m_app;
    QString m_password;
    bool m_save = false;
    bool m_working = false;
    std::optional<QString> m_problem;
    bool m_stuck = false;
    std::optional<QByteArray> m_contents;
    std::optional<QString> m_usedPassword;
    std::optional<QString> m_savedPassword;
    bool m_firstTry = false;
    bool m_returnPressed = false;
};
