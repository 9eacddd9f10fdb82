#pragma once

// The copies, moves and downloads a files window starts: which items would land on a name that
// exists at the destination (a plan with such conflicts waits for the person's one answer), the
// target path of every item (a free name where a copy must not replace anything), and one
// transfer per item in the app's queue, each run by its own task. Main thread only.

#include "files/AdminTypes.h"
#include "files/FileItem.h"
#include "files/FileLocation.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FilesApp;

enum class ConflictChoice { replace, keepBoth, skip };

class FileCopier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool asking READ asking NOTIFY pendingChanged)
    Q_PROPERTY(QString conflictTitle READ conflictTitle NOTIFY pendingChanged)

public:
    struct Plan {
        FileLocation from;
        QList<FileItem> items;
        FileLocation to;
        QString folder;
        bool move = false;
        QList<FileItem> conflicts;
        bool operator==(const Plan &) const = default;
    };

    explicit FileCopier(QPointer<FilesApp> app, QObject *parent = nullptr);

    const std::optional<Plan> &pending() const { return m_pending; }
    void setPending(std::optional<Plan> plan);
    bool asking() const { return m_pending.has_value(); }
    // The prompt's title for the waiting plan.
    QString conflictTitle() const;
    // Called after each item that finished.
    std::function<void()> onCopied = [] {};

    QCoro::Task<void> start(QList<FileItem> items, FileLocation from, FileLocation to, QString folder, bool move);
    // The prompt's answer: the plan runs with it (pending is cleared first).
    void resolve(const Plan &plan, ConflictChoice choice);
    Q_INVOKABLE void cancel() { setPending(std::nullopt); }
    QCoro::Task<void> run(Plan plan, std::optional<ConflictChoice> choice);
    // Into this computer's save folder; reading through sudo when `admin` is given.
    void download(const QList<FileItem> &items, const FileLocation &from, const std::optional<PaneAdmin> &admin);
    void finishDownload(const QString &file, const std::function<void()> &then);

    static QString targetPath(const QString &folder, const QString &name);

Q_SIGNALS:
    void pendingChanged();

private:
    QCoro::Task<QString> freeName(Plan plan, FileItem item);
    QString titleFor(const FileItem &item, const FileLocation &to, const QString &target) const;

    QPointer<FilesApp> m_app;
    std::optional<Plan> m_pending;
};
