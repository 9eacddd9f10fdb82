#pragma once

// Builds the pieces of one reply on a worker thread, for the view that shows them, so that no
// reply, however long or hostile, holds up the window. A request replaces the one still waiting;
// the pieces of a build that a newer request overtook are dropped. The view's thread waits for a
// build only briefly: when it is done within the wait the pieces come back at once (so a reply
// made while the chat scrolls has its height when it is first laid out), else they come later
// with `built`.

#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiece.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QThreadPool;

#include <chrono>
#include <memory>
#include <optional>

class ReplyBuildTask : public QObject {
    Q_OBJECT

public:
    explicit ReplyBuildTask(QObject *parent = nullptr);
    ~ReplyBuildTask() override;

    // The pieces of `text` when they are built within the wait; none when they come with `built`.
    std::optional<QList<ReplyPiece>> request(const QString &text, const QSet<QString> &cards, const ReplyBuilder::Style &style);
    // Drops the request being built, if any: its pieces never come (the view took its pieces
    // from elsewhere).
    void cancel();
    // A request is being built and its pieces have not come yet.
    bool building() const { return m_building; }

    // The longest the view's thread waits for builds within a frame (16 ms): the waits of all
    // requests in that time together. Tests that read what a build made set a long one.
    static std::chrono::microseconds waitBudget();
    static void setWaitBudget(std::chrono::microseconds budget);

    // The worker threads of reply builds, for other work on a reply's whole text.
    static QThreadPool &threads();

Q_SIGNALS:
    // The pieces of the latest request, once its build is done (when it was not done in the wait).
    void built(const QList<ReplyPiece> &pieces);
    void buildingChanged();

private:
    struct State;
    void deliver();
    void setBuilding(bool building);

    std::shared_ptr<State> m_state;
    bool m_building = false;
};
