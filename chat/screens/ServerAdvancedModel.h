#pragma once

// The "Advanced" section of a server's page: whether the server's Claude and Codex go through a
// custom model-provider endpoint, turning it off, and the sheet that turns it on or changes it
// (name, address, key). Shown only while connected and the provider state is known (on or off).
// Main thread only.

#include "app/model/AppModel.h"
#include "chat/screens/ServerSectionModel.h"
#include "core/TaskHandle.h"
#include "connection/wire/CustomProvider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class ServerConnection;

// The sentence of a failed "provider.set" or "provider.clear": the daemon's own message with a
// capital first letter, else the connection wording with the server's name.
QString providerProblemText(const std::exception_ptr &error, const std::optional<QString> &serverName);

// The sheet's form, made for one presentation with the provider in use then (none when off).
class CustomProviderForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY changed)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
    Q_PROPERTY(QString keyPrompt READ keyPrompt CONSTANT)
    Q_PROPERTY(QString confirmTitle READ confirmTitle CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)

public:
    static constexpr int nameLimit = 40;

    CustomProviderForm(AppModel &app, QUuid serverID, std::optional<CustomProvider> current, QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &value);
    QString address() const { return m_address; }
    void setAddress(const QString &value);
    QString key() const { return m_key; }
    void setKey(const QString &value);
    QString keyPrompt() const;
    QString confirmTitle() const;
    QString footer() const;
    bool valid() const;
    bool saving() const { return m_saving; }
    QString problemText() const { return m_problem.value_or(QString()); }

    Q_INVOKABLE void save();
    QCoro::Task<void> saveNow();

Q_SIGNALS:
    void changed();
    // Saved: the sheet closes.
    void finished();

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
    std::optional<CustomProvider> m_current;
    QString m_name;
    QString m_address;
    QString m_key;
    bool m_saving = false;
    std::optional<QString> m_problem;
};

class ServerAdvancedModel : public ServerSectionModel {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(QString host READ host NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText NOTIFY changed)
    Q_PROPERTY(bool turningOff READ turningOff NOTIFY changed)
    Q_PROPERTY(QString problem READ problemText NOTIFY changed)
    // The sheet's form while it is up; null otherwise.
    Q_PROPERTY(CustomProviderForm *editor READ editor NOTIFY editorChanged)

public:
    explicit ServerAdvancedModel(QObject *parent = nullptr);
    ServerAdvancedModel(AppModel &app, QUuid serverID, QObject *parent = nullptr);

    bool shown() const;
    bool on() const;
    QString host() const;
    QString keyText() const;
    bool turningOff() const { return m_turningOff; }
    QString problemText() const { return m_problem.value_or(QString()); }
    CustomProviderForm *editor() const { return m_editor; }

    // Asks the daemon for the custom provider when connected (the page is shown, or the
    // connection's state changed); a failure keeps what the connection had.
    void readProvider();
    // "Custom Provider" switched on, or "Change…": the sheet opens.
    Q_INVOKABLE void edit();
    Q_INVOKABLE void editorDismissed();
    Q_INVOKABLE void turnOff();
    QCoro::Task<void> turnOffNow();

Q_SIGNALS:
    void changed();
    void editorChanged();

protected:
    void bound(ServerConnection *connection) override;

private:
    bool m_turningOff = false;
    std::optional<QString> m_problem;
    QPointer<CustomProviderForm> m_editor;
    TaskHandle m_reading;
};
