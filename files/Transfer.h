#pragma once

// One copy, move or download between this computer and servers: its state, the bytes done of
// the total, the file it is on, when it started and ended, and the progress object through which
// the copy reports and is stopped. Main thread only, apart from TransferProgress.

#include "core/Date.h"
#include "core/ssh/FileEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

class Transfer;

// The progress sink a copy reports to from its own threads: each report reaches the transfer on
// the main thread (a report for a transfer that is gone is dropped), and the answer is whether the
// copy may go on. `stopped` is read and written only under `lock`.
class TransferProgress final : public CopyProgress {
public:
    explicit TransferProgress(Transfer *transfer);

    bool report(quint64 done, quint64 total, const QString &file) override;
    void stop();
    bool isStopped();

    std::mutex lock;
    bool stopped = false;

private:
    QPointer<Transfer> m_transfer;
};

class Transfer : public QObject {
    Q_OBJECT

    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isMove READ isMove CONSTANT)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(qint64 done READ done NOTIFY doneChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(QString file READ file NOTIFY fileChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY doneChanged)
    Q_PROPERTY(QUrl downloaded READ downloaded NOTIFY downloadedChanged)
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)

public:
    enum class State { running, finished, stopped, failed };
    Q_ENUM(State)

    // A running transfer, started now, with a progress object of its own.
    explicit Transfer(QString title, bool isMove = false, QObject *parent = nullptr);

    QUuid id() const { return m_id; }
    QString idText() const { return m_id.toString(QUuid::WithoutBraces); }
    const QString &title() const { return m_title; }
    bool isMove() const { return m_isMove; }
    State state() const { return m_state; }
    bool running() const { return m_state == State::running; }
    // The failure's sentence; for a finished transfer, what it left out; else empty.
    const QString &message() const { return m_message; }
    qint64 done() const { return qint64(m_done); }
    qint64 total() const { return qint64(m_total); }
    const QString &file() const { return m_file; }
    Date startedAt() const { return m_startedAt; }
    std::optional<Date> finishedAt() const { return m_finishedAt; }
    const QUrl &downloaded() const { return m_downloaded; }
    void setDownloaded(const QUrl &file);
    const std::shared_ptr<TransferProgress> &progress() const { return m_progress; }

    // 0 while the total is unknown; else done / total, at most 1.
    double fraction() const;
    // Bytes per second once more than half a second has gone (measured up to the end); else 0.
    double rate() const;

    // Sets done, total and file, each announced only when it changes.
    void update(quint64 done, quint64 total, const QString &file);
    // Ends the transfer: its state (with the failure's sentence) and its end time.
    void finish(State state, const QString &message = {});
    // Stops the copy at its next report.
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void stateChanged();
    void doneChanged();
    void totalChanged();
    void fileChanged();
    void downloadedChanged();

private:
    QUuid m_id;
    QString m_title;
    bool m_isMove = false;
    State m_state = State::running;
    QString m_message;
    quint64 m_done = 0;
    quint64 m_total = 0;
    QString m_file;
    Date m_startedAt;
    std::optional<Date> m_finishedAt;
    QUrl m_downloaded;
    std::shared_ptr<TransferProgress> m_progress;
};
