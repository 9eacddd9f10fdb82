#pragma once

// The app's transfers, newest first, with the one that ended last during the 4 seconds after it
// ended; and the run that carries out one transfer: a download through sudo, a move within one
// location by renaming, or a copy (then, for a move, the source's removal). Main thread only.

#include "files/AdminTypes.h"
#include "files/FileLocation.h"
#include "files/Transfer.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class FilesApp;

class TransferQueue : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(Transfer *lastEnded READ lastEnded NOTIFY lastEndedChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { transferRole = Qt::UserRole + 1, titleRole, stateRole };

    // How long the transfer that ended last is announced.
    static constexpr double endedNoteSeconds = 4.0;

    explicit TransferQueue(QObject *parent = nullptr);

    const QList<Transfer *> &transfers() const { return m_transfers; }
    Transfer *lastEnded() const { return m_lastEnded; }
    // Puts a new transfer first (the queue owns it from now on).
    void insert(Transfer *transfer);
    // A transfer ended: it is announced for endedNoteSeconds, unless a later one ends meanwhile.
    void noteEnded(Transfer *transfer);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void lastEndedChanged();
    void countChanged();

private:
    QList<Transfer *> m_transfers;
    QPointer<Transfer> m_lastEnded;
};

// One transfer's work, as its caller hands it to runTransfer.
struct TransferJob {
    std::optional<AdminDownload> admin;
    bool isMove = false;
    FileLocation from;
    QString fromPath;
    FileLocation to;
    QString toPath;
    bool replace = false;
    QPointer<FilesApp> app;
    QPointer<Transfer> transfer;
    QPointer<TransferQueue> queue;
    // Called after a successful end only.
    std::function<void()> onDone;
};

// Carries out the job; every outcome goes into the transfer (finished; stopped when the failure's
// wording says "stopped"; else failed with that wording) and the queue's last ended one.
QCoro::Task<void> runTransfer(TransferJob job);
// Makes the transfer, puts it first in the queue and starts its run (the caller does not wait).
Transfer *startTransfer(TransferQueue &queue, const QString &title, TransferJob job);
