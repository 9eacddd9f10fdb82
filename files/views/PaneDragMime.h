#pragma once

// What a drag of pane rows carries. Inside the app: the private file reference (the location and
// the dragged paths). For other programs (the desktop's file manager), as "text/uri-list": files
// of this computer by their URLs, or one server file as a copy of it on this computer. That copy
// is fetched as the drag starts; X11 and Wayland both ask the drag for its data only when the
// target takes the drop, and the answer then waits for whatever is left of the copy (in an event
// loop of its own, at most dropWaitMs) and names the copy, or nothing when it failed.

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

class PaneDragMime : public QMimeData {
    Q_OBJECT

public:
    // Copies the server file to this computer; the copy's path.
    using Fetch = std::function<QCoro::Task<QString>()>;
    static constexpr int dropWaitMs = 10 * 60 * 1000;

    PaneDragMime(QByteArray reference, QList<QUrl> urls, Fetch fetch = {});
    ~PaneDragMime() override;

    QStringList formats() const override;
    bool hasFormat(const QString &type) const override;

    // Starts the server file's copy (once; later calls do nothing).
    void prefetch() const;
    // How many copies were started (0 or 1), and the copy once it is there.
    int fetches() const;
    std::optional<QString> fetched() const;

protected:
    QVariant retrieveData(const QString &type, QMetaType as) const override;

private:
    struct State {
        bool started = false;
        bool done = false;
        std::optional<QString> path;
        QEventLoop *waiting = nullptr;
    };
    QByteArray m_reference;
    QList<QUrl> m_urls;
    Fetch m_fetch;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
