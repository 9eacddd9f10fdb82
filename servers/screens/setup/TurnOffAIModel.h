#pragma once

// The sheet that confirms turning AI off on a server: through the daemon while connected (its
// answer is stored), else in the saved record at once, with the daemon told after its next hello.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

class TurnOffAIModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit TurnOffAIModel(QObject *parent = nullptr);

    QString title() const;
    QString message() const;
    bool working() const { return m_working; }
    QString problem() const { return m_problem.value_or(QString()); }

    // "Turn Off AI"; does nothing while a request runs. `done` follows a success.
    Q_INVOKABLE void turnOff();
    QCoro::Task<void> runTurnOff();

Q_SIGNALS:
    void done();

private:
    bool m_working = false;
    std::optional<QString> m_problem;
};
