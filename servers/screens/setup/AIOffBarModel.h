#pragma once

// The bar a chat shows in place of its composer while AI is off on its server: what that means,
// and "Turn On AI…" (which opens the server's set-up when it is not connected).

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

class AIOffBarModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)

public:
    explicit AIOffBarModel(QObject *parent = nullptr);

    QString text() const;
    QString problem() const { return m_problem.value_or(QString()); }

    // Does nothing for a server without a saved record.
    Q_INVOKABLE void turnOn();
    QCoro::Task<void> runTurnOn();

private:
    std::optional<QString> m_problem;
};
