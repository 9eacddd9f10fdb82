#pragma once

// The tab's object on its page's web channel, reachable only from the app's script world: the
// person's-use marker reports through it, and scripts the app runs hand their results back to it
// (Qt WebEngine's own script call gives no results of asynchronous work).

#include "browser/web/views/WebScripts.h"

#include <QJSValue>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QHash>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class WebPageBridge : public QObject {
    Q_OBJECT
public:
    explicit WebPageBridge(QObject *parent = nullptr) : QObject(parent) {}

    // What a call gave: the value (JSON null for none), or the failure's words.
    struct Result {
        std::optional<QJsonValue> value;
        QString failure;
    };

    // Runs `body` (a function body of the given kind; `args`' keys are its constants) in the
    // app's world of the page `view` shows and gives its result. A promise's outcome that can't
    // come (a page without the app's script), or a call that outlives `timeout`, fails with
    // "no answer".
    QCoro::Task<Result> call(QObject *view, QString body, QJsonObject args,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10),
                             WebScripts::Body kind = WebScripts::Body::mayAwait);

    // Called from the page.
    Q_INVOKABLE void used();
    Q_INVOKABLE void reply(int id, const QString &json);
    Q_INVOKABLE void fail(int id, const QString &message);
    // Called with the web engine's result of call `id`'s script (see WebScripts::call).
    Q_INVOKABLE void answer(int id, const QString &outcome);

Q_SIGNALS:
    // The person used the page (a trusted pointer, key or wheel event).
    void personUsed();

private:
    class Waiter;
    // Makes the function the web engine calls back with a script's result.
    QJSValue answerer(QObject *view, int id);

    int m_next = 0;
    QJSValue m_makeAnswerer;
    QHash<int, QPointer<Waiter>> m_waiting;
};
