#pragma once

// The server notices the user dismissed, each tied to a digest of what the notice said, kept in
// the settings ("notices.dismissed", "notices.shownAgain", "notices.dismissedHere",
// "notices.changedHere"), and merged key by key with the table the account holds.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>

class Defaults;

class NoticeDismissals : public QObject {
    Q_OBJECT
public:
    enum class Kind { sandbox, linger };

    explicit NoticeDismissals(Defaults &defaults, QObject *parent = nullptr);

    // "<server UUID>/<kind>"
    static QString key(Kind kind, const QUuid &serverID);
    // The first 8 bytes of the content's SHA-256, in lower-case hex.
    static QString digest(const QString &content);

    // Observed (dismissed, dismissedChanged): notice key -> digest.
    const QHash<QString, QString> &dismissed() const { return m_dismissed; }
    void setDismissed(QHash<QString, QString> dismissed);
    // The keys shown again, and the keys dismissed, on this device since the last sync.
    QSet<QString> shownAgain;
    QSet<QString> dismissedHere;
    bool changedHere = false;

    bool isDismissed(Kind kind, const QUuid &serverID, const QString &content) const;
    void dismiss(Kind kind, const QUuid &serverID, const QString &content);
    void showAgain(Kind kind, const QUuid &serverID);
    // The dismissals of one server now belong to another (a server record replaced another).
    void moveServer(const QUuid &from, const QUuid &to);
    void save();

    // The table this device and the account are both to hold after a sync: the account's table,
    // with only the keys this device changed since the last sync taken from here (a dismissal
    // replaces the account's entry, a showing-again removes it). Changes nothing.
    QHash<QString, QString> applySynced(const QHash<QString, QString> &account) const;
    // Takes a synced table as this device's own: no local change is pending afterwards. Saves,
    // and does not call onChange.
    void adoptSynced(QHash<QString, QString> table);

    std::function<void()> onChange;

Q_SIGNALS:
    void dismissedChanged();

private:
    Defaults &m_defaults;
    QHash<QString, QString> m_dismissed;
};
