#pragma once

// The app's one list of files downloaded from web pages, oldest first. The engine writes each
// file into a private folder of the app while it runs; a finished file moves into the save folder
// under a free name (never over an existing file), a cancelled or failed one is deleted. The list
// is not kept across launches. Main thread only.

#include "browser/web/views/PageDownload.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QWebEngineDownloadRequest;

class WebDownloads : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app has one downloads list")
    Q_PROPERTY(QList<QObject *> items READ itemObjects NOTIFY itemsChanged)
    Q_PROPERTY(bool hasRunning READ hasRunning NOTIFY progressChanged)
    // The ring of the downloads button: -1 without running downloads, else at least 0.05.
    Q_PROPERTY(double progress READ progressOrNone NOTIFY progressChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY progressChanged)
    Q_PROPERTY(int listHeight READ shownHeight NOTIFY itemsChanged)

public:
    explicit WebDownloads(QObject *parent = nullptr);

    // Where finished files go (evaluated for each file), and where running ones are written.
    std::function<std::optional<QString>()> folder;
    QString partialFolder;

    const QList<PageDownload *> &items() const { return m_items; }
    QList<QObject *> itemObjects() const;
    bool hasRunning() const;
    bool canClear() const;

    // Takes the engine's download of a tab's page (entry `itemID`) and starts writing it. Shown in
    // the list at once unless `shown` is false (the agent's, until the person allows it: show()).
    PageDownload *take(QWebEngineDownloadRequest *request, const QUuid &itemID, const std::optional<QString> &named,
                       bool shown = true);
    void show(PageDownload *download);
    // Cancels a download the list does not show and forgets it.
    void drop(PageDownload *download);
    // A download that cannot be made, shown failed with `sentence`.
    PageDownload *addFailed(const QUuid &itemID, const QUrl &source, const std::optional<QString> &named,
                            const QString &sentence);
    // A name the page gave the file after the download began (a link's download attribute).
    void setNamed(PageDownload *download, const QString &named);

    Q_INVOKABLE void cancel(QObject *download);
    // Out of the list unless running; a saved file stays on disk.
    Q_INVOKABLE void remove(QObject *download);
    Q_INVOKABLE void clearFinished();
    Q_INVOKABLE void openFile(QObject *download);
    Q_INVOKABLE void showFile(QObject *download);

    // The ring's share: none without running downloads; received over expected of the running
    // ones, at most 1 and at least 0.05 (0.05 when their sizes are unknown).
    static std::optional<double> overallProgress(const QList<PageDownload *> &items);
    double progressOrNone() const { return overallProgress(m_items).value_or(-1); }
    // The list's height in the popover: 58 per entry and 60, at most 420.
    static int listHeight(qsizetype count) { return int(std::min<qsizetype>(58 * count + 60, 420)); }
    int shownHeight() const { return listHeight(m_items.size()); }
    // The sentence of an interrupted download (QWebEngineDownloadRequest::DownloadInterruptReason).
    static QString failureText(int reason, const QString &description);
    static QString noFolderText();

Q_SIGNALS:
    void itemsChanged();
    void progressChanged();

private:
    void follow(PageDownload *download);
    void finish(PageDownload *download);
    void discard(PageDownload *download);

    QList<PageDownload *> m_items;
    QList<PageDownload *> m_hidden;
    // Hidden downloads whose bytes have all come: kept in the private folder until the person
    // allows them, never put in the downloads folder before.
    QList<PageDownload *> m_heldBack;
};
