#pragma once

// What a drag of pane rows carries. Inside the app: the private file reference (the location and
// the dragged paths). For other programs (the desktop's file manager), as "text/uri-list": files
// of this computer by their URLs, or one server file as a copy of it on this computer. X11 and
// Wayland both ask a drag for its data only when the target takes the drop; the answer then waits
// for the copy (in an event loop of its own, at most dropWaitMs) and names it, or nothing when it
// failed. A small file's copy starts as the drag starts, so the drop seldom waits; a copy nobody
// asked for by the end of the drag (a drop on a pane, or no drop) is stopped.

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

class PaneDragMime : public QMimeData {
    Q_OBJECT

public:
    // Copies the server file to this computer, stopping when `stop` is set; the copy's path.
    using Fetch = std::function<QCoro::Task<QString>(std::shared_ptr<std::atomic_bool> stop)>;
    static constexpr int dropWaitMs = 10 * 60 * 1000;
    // Files up to this size are copied from the start of the drag.
    static constexpr quint64 earlyCopyLimit = 64 * 1024 * 1024;

    // `size`: the server file's size, which decides whether it is copied early.
    PaneDragMime(QByteArray reference, QList<QUrl> urls, Fetch fetch = {}, quint64 size = 0);
    ~PaneDragMime() override;

    QStringList formats() const override;
    bool hasFormat(const QString &type) const override;

    // Starts the server file's copy (once; later calls do nothing).
    void prefetch() const;
    // The drag began: a small file's copy starts.
    void dragStarted() const;
    // The drag is over: a copy no drop asked for is stopped.
    void dragEnded() const;
    bool stopped() const { return *m_stop; }
    // How many copies were started (0 or 1), and the copy once it is there.
    int fetches() const;
    std::optional<QString> fetched() const;

protected:
    QVariant retrieveData(const QString &type, QMetaType as) const override;

private:
    struct State {
        bool started = false;
        bool claimed = false;
        bool done = false;
        std::optional<QString> path;
        QEventLoop *waiting = nullptr;
    };
    QByteArray m_reference;
    QList<QUrl> m_urls;
    Fetch m_fetch;
    quint64 m_size = 0;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
};
