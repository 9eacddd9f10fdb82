#pragma once

// The sheet that removes the daemon from a server (its service, program and the API keys sent to
// it; the chat history and installed agents when asked), then shows what was removed.

#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>
#include <QStringList>

class RemoveVantleModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(bool deleteHistory READ deleteHistory WRITE setDeleteHistory NOTIFY changed)
    Q_PROPERTY(bool removeAgents READ removeAgents WRITE setRemoveAgents NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool reported READ reported NOTIFY changed)
    Q_PROPERTY(QStringList removed READ removed NOTIFY changed)
    Q_PROPERTY(QStringList notes READ notes NOTIFY changed)
    Q_PROPERTY(QString doneText READ doneText NOTIFY changed)

public:
    explicit RemoveVantleModel(QObject *parent = nullptr);

    QString title() const;
    QString message() const;
    bool deleteHistory() const { return m_deleteHistory; }
    void setDeleteHistory(bool value);
    bool removeAgents() const { return m_removeAgents; }
    void setRemoveAgents(bool value);
    bool working() const { return m_working; }
    QString problem() const { return m_problem.value_or(QString()); }
    bool reported() const { return m_reported; }
    QStringList removed() const { return m_removed; }
    QStringList notes() const { return m_notes; }
    QString doneText() const;

    // "Remove"; does nothing while a removal runs.
    Q_INVOKABLE void remove();
    QCoro::Task<void> runRemove();

private:
    bool m_deleteHistory = false;
    bool m_removeAgents = false;
    bool m_working = false;
    std::optional<QString> m_problem;
    bool m_reported = false;
    QStringList m_removed;
    QStringList m_notes;
};
