#pragma once

// One file a web page downloads, as the downloads list shows it: running, saved (with its file),
// failed (with the sentence shown) or cancelled. Those three are final. Main thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QWebEngineDownloadRequest;

class PageDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Downloads come from web pages")
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString state READ stateName NOTIFY changed)
    Q_PROPERTY(qint64 received READ received NOTIFY changed)
    Q_PROPERTY(qint64 expected READ expected NOTIFY changed)
    // -1 while the size is not known.
    Q_PROPERTY(double fraction READ fractionOrNone NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)

public:
    enum class State { running, saved, failed, cancelled };

    PageDownload(const QUuid &itemID, const QUrl &source, const QString &name, const std::optional<QString> &named,
                 QObject *parent = nullptr);

    QUuid id() const { return m_id; }
    QUuid itemID() const { return m_itemID; }
    QUrl source() const { return m_source; }
    QString name() const { return m_name; }
    std::optional<QString> named() const { return m_named; }
    State state() const { return m_state; }
    QString stateName() const;
    bool isRunning() const { return m_state == State::running; }
    // The saved file (saved), the failure's sentence (failed).
    QString savedFile() const { return m_savedFile; }
    QString failure() const { return m_failure; }
    qint64 received() const { return m_received; }
    qint64 expected() const { return m_expected; }
    // Received over expected, at most 1; none while the size is not known.
    std::optional<double> fraction() const;
    double fractionOrNone() const { return fraction().value_or(-1); }
    // "1 KB of 4 KB", "Saved to Downloads · 4 KB", the failure, "Cancelled".
    QString statusLine() const;

    void setName(const QString &name);
    void setNamed(const QString &named) { m_named = named; }
    void setCounts(qint64 received, qint64 expected);
    void setSaved(const QString &file);
    void setFailed(const QString &sentence);
    void setCancelled();

    // The engine's download, the file it writes into while it runs, and the file it becomes.
    QPointer<QWebEngineDownloadRequest> download;
    QString partial;
    QString file;

Q_SIGNALS:
    void changed();

private:
    QUuid m_id = QUuid::createUuid();
    QUuid m_itemID;
    QUrl m_source;
    QString m_name;
    std::optional<QString> m_named;
    State m_state = State::running;
    QString m_savedFile;
    QString m_failure;
    qint64 m_received = 0;
    qint64 m_expected = 0;
};
