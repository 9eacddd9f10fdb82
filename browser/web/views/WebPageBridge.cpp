#include "browser/web/views/WebPageBridge.h"

#include "browser/web/views/WebScripts.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include "core/Clock.h"

#include <QCoro/QCoroSignal>

#include <memory>

// One call's end: set once by the page's answer or by the timeout. It lives in the caller's frame,
// so the caller wakes even when the bridge is gone.
class WebPageBridge::Waiter : public QObject {
    Q_OBJECT
public:
    Result result;
    bool ended = false;
    ClockTimer timer;

    void end(Result r)
    {
        if (ended)
            return;
        ended = true;
        result = std::move(r);
        timer.cancel();
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

QCoro::Task<WebPageBridge::Result> WebPageBridge::call(QObject *view, QString body, QJsonObject args,
                                                       std::chrono::milliseconds timeout, WebScripts::Body kind)
{
    auto waiter = std::make_unique<Waiter>();
    const int id = ++m_next;
    m_waiting.insert(id, waiter.get());
    Waiter *w = waiter.get();
    QPointer<Waiter> guard(w);
    Clock &clock = Clock::current();
    waiter->timer = ClockTimer(clock, clock.schedule(timeout, [guard] {
        if (guard)
            guard->end({std::nullopt, QStringLiteral("no answer")});
    }));
    const QJSValue callback = view ? answerer(view, id) : QJSValue();
    if (!callback.isCallable()
        || !QMetaObject::invokeMethod(view, "runJavaScript", Q_ARG(QString, WebScripts::call(id, body, args, kind)),
                                      Q_ARG(quint32, WebScripts::world), Q_ARG(QJSValue, callback)))
        waiter->end({std::nullopt, QStringLiteral("no page")});
    if (!waiter->ended)
        co_await qCoro(w, &Waiter::done);
    co_return waiter->result;
}

QJSValue WebPageBridge::answerer(QObject *view, int id)
{
    QJSEngine *engine = qjsEngine(view);
    if (!engine)
        return {};
    if (!m_makeAnswerer.isCallable())
        // The bridge may be gone by the time a late result comes.
        m_makeAnswerer = engine->evaluate(
            QStringLiteral("(function (bridge, id) { return function (outcome) {"
                           " try { bridge.answer(id, typeof outcome === 'string' ? outcome : ''); } catch (e) {} }; })"));
    return m_makeAnswerer.call({engine->newQObject(this), id});
}

void WebPageBridge::answer(int id, const QString &outcome)
{
    if (outcome.startsWith(QLatin1Char('=')))
        reply(id, outcome.mid(1));
    else if (outcome.startsWith(QLatin1Char('!')))
        fail(id, outcome.mid(1));
    // Else the outcome comes later through reply() or fail(), or never.
}

void WebPageBridge::used()
{
    Q_EMIT personUsed();
}

void WebPageBridge::reply(int id, const QString &json)
{
    const QPointer<Waiter> waiter = m_waiting.take(id);
    if (!waiter)
        return;
    // The value is wrapped so that a bare number or text parses as JSON too.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + QByteArray("]"));
    if (!document.isArray() || document.array().size() != 1)
        waiter->end({std::nullopt, QStringLiteral("unreadable answer")});
    else
        waiter->end({document.array().first(), {}});
}

void WebPageBridge::fail(int id, const QString &message)
{
    const QPointer<Waiter> waiter = m_waiting.take(id);
    if (waiter)
        waiter->end({std::nullopt, message.isEmpty() ? QStringLiteral("failed") : message});
}

#include "WebPageBridge.moc"
