// Performing an allowed act in the chat's tab: going to an address (paced per site so the agent
// never looks like a bot), going back, waiting, clicks and typing with real input where the
// element can be hit on screen, every other op through the in-page script; the person's Stop is
// checked between the steps, and every act ends with the page settling, one log line and the
// page's address and title. Also the screenshot op.

#include "browser/AgentTab.h"
#include "browser/BrowserAgent.h"
#include "browser/PageWaits.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

using Kind = AgentRefusal::Kind;

const QString appClosing = QStringLiteral("Vantle is closing.");

constexpr Duration loadLimit = std::chrono::seconds(30);
constexpr Duration typingPause = std::chrono::milliseconds(60);
constexpr Duration textPoll = std::chrono::milliseconds(250);
constexpr double longestWaitMs = 30000;
// The visible picture's size cap, and the width of the one smaller picture made past it.
constexpr qsizetype pictureBytes = 5'000'000;
constexpr int smallerWidth = 800;

bool isTrue(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

// A pause that a cancelled task cuts short without failing.
QCoro::Task<void> pauseFor(Duration duration)
{
    try {
        co_await sleep(duration);
    } catch (const TaskCancelled &) {
    }
}

// Waits (at most 30 seconds) for the navigation the tab just started: its commit, or a problem,
// and the end of its loading.
QCoro::Task<void> followLoad(AgentTab *tab, int commitsBefore)
{
    // Made before the call and moved in (see page_waits::settled: GCC 12 and converted parameters).
    std::function<QCoro::Task<void>(TaskHandle)> follow = [tab, commitsBefore](TaskHandle handle) -> QCoro::Task<void> {
        while ((tab->committed() == commitsBefore && !tab->problem()) || tab->isLoading())
            co_await sleep(100ms, handle);
    };
    co_await page_waits::withTimeLimit(loadLimit, std::move(follow));
}

// How long a wait may take, in milliseconds: "ms" when it is a number, else 5000 to settle, else
// 30000 for a text, else nothing; never more than 30000.
double waitLimitMs(const QJsonObject &args)
{
    const QJsonValue ms = args.value(QStringLiteral("ms"));
    double limit = 0;
    if (ms.isDouble())
        limit = ms.toDouble();
    else if (isTrue(args, "settled"))
        limit = 5000;
    else if (args.contains(QStringLiteral("text")))
        limit = longestWaitMs;
    return std::isnan(limit) ? 0 : std::clamp(limit, 0.0, longestWaitMs);
}

// Where the agent's pointer goes for an element's rectangle: its centre as fractions of the view,
// each within 0 to 1; none when a number is missing or the view has no size.
std::optional<QPointF> pointerTarget(const QJsonObject &rect)
{
    double v[6];
    int i = 0;
    for (const char *key : {"x", "y", "width", "height", "viewWidth", "viewHeight"}) {
        const QJsonValue value = rect.value(QLatin1String(key));
        if (!value.isDouble())
            return std::nullopt;
        v[i++] = value.toDouble();
    }
    if (!(v[4] > 0) || !(v[5] > 0))
        return std::nullopt;
    return QPointF(std::clamp((v[0] + v[2] * 0.5) / v[4], 0.0, 1.0), std::clamp((v[1] + v[3] * 0.5) / v[5], 0.0, 1.0));
}

} // namespace

void BrowserAgent::checkStop(const QUuid &itemID) const
{
    if (m_stopped.contains(itemID))
        throw Refusal(Kind::stopped, QStringLiteral("The person pressed Stop."));
}

QCoro::Task<QJsonObject> BrowserAgent::perform(QString op, QJsonObject args, QUuid itemID, AgentTab *tab, std::optional<QUrl> url,
                                               QString words)
{
    QPointer<BrowserAgent> self(this);
    auto alive = [&] {
        if (!self)
            throw Refusal(Kind::failed, appClosing);
    };
    QJsonObject result{{QStringLiteral("ok"), true}};

    if (op == QLatin1String("navigate")) {
        if (url) {
            const std::optional<Duration> wait = m_pacing.delay(*url, Clock::current().uptime());
            if (!wait)
                throw Refusal(Kind::failed,
                              QStringLiteral("Waited to avoid looking like a bot; try moving through the site's own links."));
            if (*wait > Duration::zero()) {
                co_await sleep(*wait);
                alive();
            }
            checkStop(itemID);
            const int commits = tab->committed();
            tab->agentNavigate(*url);
            co_await followLoad(tab, commits);
            alive();
            if (const QString refused = m_redirectsRefused.take(itemID); !refused.isEmpty())
                throw Refusal(Kind::denied,
                              QStringLiteral("The page tried to go on to ") + refused
                                  + QStringLiteral(", and the person didn't allow it."));
        }
    } else if (op == QLatin1String("back")) {
        if (tab->backAddress()) {
            const int commits = tab->committed();
            tab->goBack();
            co_await followLoad(tab, commits);
            alive();
        }
    } else if (op == QLatin1String("wait")) {
        co_await waitFor(args, result, itemID, tab);
        alive();
    } else {
        QJsonObject scriptArgs = args;
        scriptArgs.remove(QStringLiteral("tab"));
        std::optional<QJsonObject> real;
        if ((op == QLatin1String("click") || op == QLatin1String("type")) && args.value(QStringLiteral("ref")).isString()) {
            real = co_await realAct(op, args, itemID, tab);
            alive();
        }
        if (real) {
            result = *real;
        } else {
            const QJsonValue answer = co_await tab->callScript(op, scriptArgs);
            alive();
            if (answer.isObject())
                result = answer.toObject();
        }
    }

    checkStop(itemID);
    // Describing and waiting change nothing in the page; every other operation acted in it.
    const bool acted = op != QLatin1String("describe") && op != QLatin1String("wait");
    co_await page_waits::settle(*tab, acted);
    alive();
    co_await finish(op, args, result, itemID, tab, words);
    alive();
    co_return result;
}

QCoro::Task<void> BrowserAgent::waitFor(QJsonObject args, QJsonObject &result, QUuid itemID, AgentTab *tab)
{
    QPointer<BrowserAgent> self(this);
    const bool settled = isTrue(args, "settled");
    const double limit = waitLimitMs(args);
    const Duration deadline = Clock::current().uptime() + std::chrono::milliseconds(qint64(limit));

    if (settled) {
        const std::optional<bool> quiet = co_await page_waits::settled(*tab, limit);
        result.insert(QStringLiteral("settled"), quiet.value_or(false));
        co_return;
    }
    const QJsonValue text = args.value(QStringLiteral("text"));
    if (!text.isString()) {
        if (const Duration left = deadline - Clock::current().uptime(); left > Duration::zero())
            co_await sleep(left);
        co_return;
    }
    for (;;) {
        if (Clock::current().uptime() >= deadline) {
            result.insert(QStringLiteral("found"), false);
            co_return;
        }
        bool found = false;
        try {
            QJsonObject wanted;
            wanted.insert(QStringLiteral("text"), text);
            const QJsonValue answer = co_await tab->callScript(QStringLiteral("contains"), wanted);
            const QJsonValue f = answer.toObject().value(QStringLiteral("found"));
            found = answer.isObject() && f.isBool() && f.toBool();
        } catch (const TaskCancelled &) {
            throw;
        } catch (...) {
            qCDebug(lcBrowser) << "A text wait's look failed; the text counts as not shown yet.";
        }
        if (!self)
            co_return;
        if (found) {
            checkStop(itemID);
            result.insert(QStringLiteral("found"), true);
            co_return;
        }
        co_await sleep(textPoll);
        if (!self)
            co_return;
        checkStop(itemID);
    }
}

QCoro::Task<std::optional<QJsonObject>> BrowserAgent::realAct(QString op, QJsonObject args, QUuid itemID, AgentTab *tab)
{
    QPointer<BrowserAgent> self(this);
    const QString ref = args.value(QStringLiteral("ref")).toString();
    const bool typing = op == QLatin1String("type");
    // The first measure scrolls the element to the middle of the view; a field that refuses
    // typing fails here, before any event is sent.
    QJsonObject measure;
    measure.insert(QStringLiteral("ref"), ref);
    measure.insert(QStringLiteral("typing"), typing);
    const QJsonValue measured = co_await tab->callScript(QStringLiteral("rect"), measure);
    if (!self)
        co_return std::nullopt;
    std::optional<QJsonObject> box = measured.isObject() ? std::optional<QJsonObject>(measured.toObject()) : std::nullopt;
    if (box)
        co_await pointAt(*box, itemID, tab);
    box = co_await page_waits::stableRect(*tab, ref, box);
    if (!self)
        co_return std::nullopt;
    if (box)
        co_await pointAt(*box, itemID, tab);
    if (!self)
        co_return std::nullopt;
    const QJsonObject done{{QStringLiteral("ok"), true}, {QStringLiteral("real"), true}};

    if (!typing) {
        try {
            co_await tab->callScript(QStringLiteral("watch"), QJsonObject());
        } catch (const TaskCancelled &) {
            throw;
        } catch (...) {
            qCDebug(lcBrowser) << "The page's change watch didn't start; the click goes on.";
        }
        const auto point = page_waits::clickPoint(box, *tab);
        if (!self || !point)
            co_return std::nullopt;
        co_await tab->realClick(*point);
        co_return done;
    }

    const auto point = page_waits::clickPoint(box, *tab);
    if (!point)
        co_return std::nullopt;
    const QJsonValue textArg = args.value(QStringLiteral("text"));
    const QString text = textArg.isString() ? textArg.toString() : QString();
    const bool submit = isTrue(args, "submit");
    const std::function<void()> giveKeyboardBack = tab->keepKeyboard();
    co_await tab->realPress(*point);
    co_await pauseFor(typingPause);
    try {
        QJsonObject field;
        field.insert(QStringLiteral("ref"), ref);
        co_await tab->callScript(QStringLiteral("focus"), field);
    } catch (const TaskCancelled &) {
        throw;
    } catch (...) {
        qCDebug(lcBrowser) << "The field's focus call failed; the click already gave it the keys.";
    }
    if (!self)
        co_return std::nullopt;
    tab->selectAll();
    if (!text.isEmpty())
        tab->insertText(text);
    else
        tab->pressKey(QStringLiteral("\b"), Qt::Key_Backspace);
    co_await pauseFor(typingPause);
    const std::optional<QString> value = co_await page_waits::fieldValue(*tab, ref);
    const bool shows = value && page_waits::valueHolds(*value, text);
    if (!self)
        co_return std::nullopt;
    // Return goes only after text that showed: never to send what didn't arrive.
    if (submit && shows)
        tab->pressKey(QStringLiteral("\r"), Qt::Key_Return);
    if (giveKeyboardBack)
        giveKeyboardBack();
    if (!shows)
        co_return std::nullopt;
    co_return done;
}

QCoro::Task<void> BrowserAgent::finish(QString op, QJsonObject args, QJsonObject &result, QUuid itemID, AgentTab *tab,
                                       QString words)
{
    QPointer<BrowserAgent> self(this);
    if (op == QLatin1String("click")) {
        try {
            const QJsonValue changes = co_await tab->callScript(QStringLiteral("changes"), QJsonObject());
            const QJsonValue changed = changes.toObject().value(QStringLiteral("changed"));
            if (changes.isObject() && changed.isBool() && !changed.toBool()) {
                result.insert(QStringLiteral("changed"), false);
                result.insert(QStringLiteral("note"), QStringLiteral("Done, but the page didn't change."));
            }
        } catch (const TaskCancelled &) {
            throw;
        } catch (...) {
            qCDebug(lcBrowser) << "The page's changes after a click can't be read; nothing is said of them.";
        }
    } else if (op == QLatin1String("type") && args.value(QStringLiteral("ref")).isString()
               && args.value(QStringLiteral("text")).isString()) {
        const QString text = args.value(QStringLiteral("text")).toString();
        if (const auto value = co_await page_waits::fieldValue(*tab, args.value(QStringLiteral("ref")).toString());
            value && !page_waits::valueHolds(*value, text)) {
            result.insert(QStringLiteral("typed"), false);
            result.insert(QStringLiteral("note"),
                          value->isEmpty() ? QStringLiteral("Typed, but the field is still empty.")
                                           : QStringLiteral("Typed, but the field doesn't show it."));
        }
    }
    if (!self)
        co_return;
    log(words, op, QStringLiteral("done"), itemID);
    if (const auto address = tab->itemURL())
        result.insert(QStringLiteral("url"), address->toString(QUrl::FullyEncoded));
    else
        result.remove(QStringLiteral("url"));
    result.insert(QStringLiteral("title"), tab->pageTitle());
}

QCoro::Task<void> BrowserAgent::pointAt(QJsonObject rect, QUuid itemID, AgentTab *tab)
{
    QPointer<BrowserAgent> self(this);
    const std::optional<QPointF> to = pointerTarget(rect);
    if (!to)
        co_return;
    const QPointF target = *to;
    const bool shown = tab->isShown();
    if (!m_pointers.contains(itemID)) {
        m_pointers.insert(itemID, QPointF(0.5, 0.5));
        Q_EMIT activityChanged();
        if (shown)
            co_await pauseFor(60ms);
        if (!self)
            co_return;
    }
    if (m_pointers.value(itemID) == target)
        co_return;
    m_pointers.insert(itemID, target);
    Q_EMIT activityChanged();
    if (shown)
        co_await pauseFor(450ms);
}

QCoro::Task<QJsonObject> BrowserAgent::screenshot(Tab tab, ChatKey chat, bool fullPage)
{
    QPointer<BrowserAgent> self(this);
    const QUuid itemID = tab.item.id;
    const Activity activity{chatName(chat), QStringLiteral("Taking a screenshot"), QUuid::createUuid()};
    setActivity(itemID, activity);
    try {
        co_await page_waits::waitForLoad(*tab.tab);
        if (!self)
            throw Refusal(Kind::failed, appClosing);
        QJsonObject result;
        if (fullPage) {
            const auto [png, cut] = co_await tab.tab->wholePage();
            result.insert(QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
            result.insert(QStringLiteral("full_page"), true);
            if (cut)
                result.insert(QStringLiteral("truncated"), true);
        } else {
            const QJsonValue shown = co_await tab.tab->callScript(QStringLiteral("visible"), QJsonObject());
            const QJsonObject view = shown.toObject();
            const QJsonValue width = view.value(QStringLiteral("width")), height = view.value(QStringLiteral("height"));
            const double zoom = tab.tab->zoom() > 0 ? tab.tab->zoom() : 1.0;
            const QSizeF region((width.isDouble() ? width.toDouble() : 800) * zoom,
                                (height.isDouble() ? height.toDouble() : 600) * zoom);
            QByteArray png = co_await tab.tab->picture(region, std::nullopt);
            if (png.size() > pictureBytes)
                png = co_await tab.tab->picture(region, smallerWidth);
            result.insert(QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
        }
        if (!self)
            throw Refusal(Kind::failed, appClosing);
        const auto address = tab.tab->itemURL();
        result.insert(QStringLiteral("url"), address ? address->toString(QUrl::FullyEncoded) : QString());
        result.insert(QStringLiteral("title"), tab.tab->pageTitle());
        log(QStringLiteral("Take a screenshot"), QStringLiteral("screenshot"), QStringLiteral("done"), itemID);
        // A page that tried to go on to a site the person refused: the picture is of the page
        // that stayed.
        if (const auto refused = m_redirectsRefused.take(itemID); !refused.isEmpty())
            result.insert(QStringLiteral("redirect_refused"), refused);
        clearActivityLater(itemID, activity.token);
        co_return result;
    } catch (...) {
        if (self)
            clearActivityLater(itemID, activity.token);
        throw;
    }
}
