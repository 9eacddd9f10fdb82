/*
 * Supplies the text, colour, width and corner of an agent control over a web page, and the scroll
 * position of a text too wide for its room. state() reads access and activity from the app, and
 * level, symbol, label, fill and stop tip are derived from it, so they follow the same rules.
 * watch() forwards the app's signals as changed, while follow() keeps the tab's chat current. The
 * corner is read from Defaults each time and not held in the object. MarqueeModel stands apart and
 * computes its offset from overflow and elapsed time alone.
 */
#include "browser/web/views/AgentControlModel.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/panes/views/WaitingTrayModel.h"
#include "core/Defaults.h"
#include "core/Json.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

using Access = AgentAccess::Access;

const QString leading = QStringLiteral("leading");
const QString trailing = QStringLiteral("trailing");

} // namespace

AgentControlModel::AgentControlModel(QObject *parent) : QObject(parent)
{
    // Connected once here and kept out of m_watches, so watch() does not drop it when it
    // reconnects. A corner stored by another tab's control reaches this one through the same
    // signal.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(cornerKey))
            Q_EMIT cornerChanged();
    });
}

void AgentControlModel::componentComplete()
{
    watch();
    Q_EMIT changed();
}

void AgentControlModel::setApp(AppModel *app)
{
    m_app = app;
    watch();
    Q_EMIT changed();
}

QString AgentControlModel::itemID() const
{
    return m_itemID.isNull() ? QString() : uuidText(m_itemID);
}

void AgentControlModel::setItemID(const QString &id)
{
    const QUuid item(id);
    if (item == m_itemID)
        return;
    m_itemID = item;
    follow();
    Q_EMIT changed();
}

void AgentControlModel::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT changed();
}

void AgentControlModel::setAreaWidth(double width)
{
    const double page = pageWidth(width);
    // The width has been cut to a 20-point step, so 1005 and 1015 both give 1000, and a slow
    // resize emits only when a step is crossed.
    if (page == m_page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void AgentControlModel::watch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_app)
        m_app = EngineApp::of(this);
    if (!m_app)
        return;
    BrowserAgent &agent = m_app->browserAgent();
    auto changedNow = [this] { Q_EMIT changed(); };
    m_watches << connect(&agent, &BrowserAgent::asksChanged, this, changedNow)
              << connect(&agent, &BrowserAgent::activityChanged, this, changedNow)
              << connect(&agent.access(), &AgentAccess::changed, this, changedNow)
              << connect(&m_app->chatOpenings(), &ChatOpenings::panesChanged, this, changedNow)
              << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this, [this] {
                     follow();
                     Q_EMIT changed();
                 });
    follow();
}

void AgentControlModel::follow()
{
    const auto item = m_app && !m_itemID.isNull() ? m_app->browserItems().item(m_itemID) : std::nullopt;
    m_chatID = item && item->fromChat ? *item->fromChat : QString();
    m_serverID = item ? item->serverID : QUuid();
}

AgentControlModel::State AgentControlModel::state() const
{
    State s;
    if (!m_app || m_chatID.isEmpty())
        return s;
    const BrowserAgent &agent = m_app->browserAgent();
    s.access = agent.access().access(m_chatID, m_url);
    if (const auto it = agent.driving().constFind(m_itemID); it != agent.driving().constEnd()) {
        s.working = true;
        s.name = it->name;
        s.doing = it->doing;
    }
    return s;
}

bool AgentControlModel::isHidden() const
{
    if (!m_app)
        return true;
    const BrowserAgent &agent = m_app->browserAgent();
    if (WaitingTrayModel::collectAsks(*m_app, m_chatID, m_serverID, std::nullopt).isEmpty())
        return false;
    // The order decides: an ask in this tab hides the control even while the agent drives the tab.
    // When the asks wait elsewhere in the chat, driving here is what keeps it visible.
    if (agent.isAsking(m_itemID))
        return true;
    return !agent.driving().contains(m_itemID);
}

bool AgentControlModel::shown() const
{
    return m_app && !m_chatID.isEmpty() && m_url != QUrl(QStringLiteral("about:blank")) && !isHidden();
}

std::pair<QString, QString> AgentControlModel::labelParts(const State &state)
{
    if (state.working) {
        // The activity's words begin with a capital letter: they go on with the name's sentence.
        QString doing = state.doing;
        if (!doing.isEmpty())
            doing = doing.left(1).toLower() + doing.mid(1);
        return {state.name, tr(" is ") + doing};
    }
    switch (state.access) {
    case Access::off:
        return {{}, tr("Agent Off")};
    case Access::look:
        return {{}, tr("Can Look")};
    case Access::drive:
        return {{}, tr("Can Drive")};
    case Access::driveAny:
        return {{}, tr("Any Site")};
    }
    return {};
}

QString AgentControlModel::level() const
{
    const Access access = state().access;
    return access == Access::driveAny ? QStringLiteral("driveAny") : AgentAccess::rawValue(access);
}

QString AgentControlModel::symbol() const
{
    switch (state().access) {
    case Access::off:
        return QStringLiteral("eye.slash");
    case Access::look:
        return QStringLiteral("eye");
    case Access::drive:
        return QStringLiteral("hand.point.up.left.fill");
    case Access::driveAny:
        return QStringLiteral("globe");
    }
    return {};
}

QString AgentControlModel::label() const
{
    const auto [lead, rest] = labelParts(state());
    return lead + rest;
}

QString AgentControlModel::fill() const
{
    const State s = state();
    // Relies on the order of the Access values: drive and driveAny have to rank above off and
    // look. Working gives green whatever the level is.
    if (s.working || s.access >= Access::drive)
        return QStringLiteral("green");
    return s.access == Access::look ? QStringLiteral("blue") : QStringLiteral("glass");
}

QString AgentControlModel::stopTip() const
{
    const State s = state();
    return s.working ? tr("Stop %1 here: it can look, not act (Ctrl+.)").arg(s.name) : QString();
}

double AgentControlModel::pageWidth(double width)
{
    return std::max(0.0, std::floor(width / 20) * 20);
}

double AgentControlModel::maximumWidth(double page)
{
    // Until the area has been measured the page is 0, and this fixed width stands in.
    if (page <= 0)
        return 420;
    // The margin wins on narrow pages: at 80, min(48, 52.8) gives 48, while at 1000, min(968, 660)
    // gives 660. At 20 the margin would leave -12, which the outer max raises to 0.
    return std::max(0.0, std::min(page - 32, 0.66 * page));
}

double AgentControlModel::predictedEnd(double translation, double velocity)
{
    // As far again as the speed carries it in a quarter of a second.
    return translation + velocity * 0.25;
}

// The drag has to be predicted to end more than 80 points towards the other side. From trailing, a
// pull of -40 at -200 points a second is predicted at -40 - 50 = -90 and goes to leading; the same
// pull without speed stays. Any text but "leading" counts as trailing, so settleDrag() can pass an
// unset corner as an empty string.
QString AgentControlModel::cornerAfterDrag(const QString &corner, double predicted)
{
    if (corner == leading)
        return predicted > 80 ? trailing : leading;
    return predicted < -80 ? leading : trailing;
}

QString AgentControlModel::corner() const
{
    return Defaults::shared().stringValue(QString::fromLatin1(cornerKey)).value_or(QString()) == leading ? leading : trailing;
}

void AgentControlModel::settleDrag(double translation, double velocity)
{
    const QString stored = Defaults::shared().stringValue(QString::fromLatin1(cornerKey)).value_or(QString());
    const QString next = cornerAfterDrag(stored, predictedEnd(translation, velocity));
    Defaults::shared().setString(QString::fromLatin1(cornerKey), next);
    // The view springs back to the corner even when it stays.
    Q_EMIT cornerChanged();
}

void AgentControlModel::stop()
{
    if (m_app && !m_itemID.isNull())
        m_app->browserAgent().stop(m_itemID);
}

void MarqueeModel::setOverflow(double overflow)
{
    if (overflow == m_overflow)
        return;
    m_overflow = overflow;
    Q_EMIT changed();
}

void MarqueeModel::setElapsed(double elapsed)
{
    if (elapsed == m_elapsed)
        return;
    m_elapsed = elapsed;
    Q_EMIT changed();
}

// One cycle is wait, go, wait, return, with s the seconds needed to cross. An overflow of 60 gives
// s = 2 and a cycle of 7 seconds: 0 until 1.5, up to 60 at 3.5, still until 5, back to 0 at 7. At
// 2.5 the offset is (2.5 - 1.5) * 30 = 30. fmod folds later times into the cycle, so elapsed may
// simply keep growing.
double MarqueeModel::scrollOffset(double overflow, double elapsed)
{
    if (overflow <= 0)
        return 0;
    const double s = overflow / 30;
    const double t = std::fmod(elapsed, 2 * (s + 1.5));
    if (t < 1.5)
        return 0;
    if (t < s + 1.5)
        return (t - 1.5) * 30;
    if (t < 3 + s)
        return overflow;
    return overflow - (t - 3 - s) * 30;
}
