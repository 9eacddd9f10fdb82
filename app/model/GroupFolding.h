#pragma once

// The sidebar's folded server groups, kept in the settings under "sidebar.foldedGroups".

#include <QObject>
#include <QSet>
#include <QString>

class Defaults;

class GroupFolding : public QObject {
    Q_OBJECT
public:
    explicit GroupFolding(Defaults &defaults, QObject *parent = nullptr);

    // (folded, foldedChanged)
    const QSet<QString> &folded() const { return m_folded; }
    // Folds or unfolds a group; nothing for the empty name or a group already so.
    void setFolded(const QString &group, bool folded);

Q_SIGNALS:
    void foldedChanged();

private:
    Defaults &m_defaults;
    QSet<QString> m_folded;
};
