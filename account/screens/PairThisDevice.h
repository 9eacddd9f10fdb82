#pragma once

// The Add This Device sheet: a pairing offer shown as a QR code, a check code and a link, and
// the wait (one approval poll every 2 seconds) while the person approves it on a device that is
// signed in. The account it hands over joins this computer; its email then shows.

#include "core/TaskHandle.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class AppModel;
Q_MOC_INCLUDE("app/model/AppModel.h")
class PairingOffer;

class PairThisDevice : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppModel *app READ app WRITE setApp NOTIFY changed)
    // Empty until the first offer exists.
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString checkCode READ checkCode NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    // The joined account's email; set: the result page.
    Q_PROPERTY(QString signedInAs READ signedInAs NOTIFY changed)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit PairThisDevice(QObject *parent = nullptr);
    ~PairThisDevice() override;

    // Between approval polls.
    static constexpr auto pollInterval = std::chrono::seconds(2);

    AppModel *app() const;
    void setApp(AppModel *app);
    QString link() const;
    QString checkCode() const;
    const QString &problem() const { return m_problem; }
    const QString &signedInAs() const { return m_signedInAs; }
    // The pairing page is on screen: the run goes while it is true.
    bool running() const { return m_running; }
    void setRunning(bool running);

    // "New Code": a fresh offer and a fresh wait.
    Q_INVOKABLE void newCode();

Q_SIGNALS:
    void changed();
    void runningChanged();
    void closeRequested();

private:
    void start();
    QCoro::Task<void> pair(TaskHandle handle);

    QPointer<AppModel> m_app;
    std::shared_ptr<PairingOffer> m_offer;
    QString m_problem;
    QString m_signedInAs;
    bool m_running = false;
    std::optional<TaskHandle> m_run;
};
