/*
 * Backs a QML view that shows and changes how far a chat's agent may go on a page, and lists what
 * the agent did there. The view supplies an item ID and an address; follow() turns the item into
 * the chat and server IDs that the getters query with. Access, policy and log are not cached:
 * getters ask the app's BrowserAgent when read, and the signals tell the view to read again.
 * Choices either act at once or park a key in m_confirming for confirm() or cancel() to settle.
 */
#include "browser/web/views/AgentAccessModel.h"

#include "app/model/AppModel.h"
#include "browser/AgentMarks.h"
#include "browser/AgentWording.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "browser/SiteKeys.h"
#include "core/Json.h"
#include "servers/views/EngineApp.h"

#include <QLocale>

#include <array>

namespace {

using Access = AgentAccess::Access;
using AskPolicy = AgentAccess::AskPolicy;

// The key is what level() returns and chooseLevel() accepts; name and description are source texts
// put through tr() at each read.
struct Level {
    Access access;
    const char *key;
    const char *name;
    const char *description;
    const char *symbol;
};
// Rows stand in the order of the Access values, because levelOf() uses the value as an unchecked
// index. A row moved or inserted here without the same change in the enum would make level()
// return a wrong key, and the name and help are found by that key.
const std::array<Level, 4> levelTable{{
    {Access::off, "off", QT_TRANSLATE_NOOP("AgentAccess", "Off"), QT_TRANSLATE_NOOP("AgentAccess", "Can't see this page"),
     "eye.slash"},
    {Access::look, "look", QT_TRANSLATE_NOOP("AgentAccess", "Can Look"),
     QT_TRANSLATE_NOOP("AgentAccess", "Reads the page and takes screenshots"), "eye"},
    {Access::drive, "drive", QT_TRANSLATE_NOOP("AgentAccess", "Can Drive"),
     QT_TRANSLATE_NOOP("AgentAccess", "Also clicks, types and goes to other pages"), "hand.point.up.left.fill"},
    {Access::driveAny, "driveAny", QT_TRANSLATE_NOOP("AgentAccess", "Can Drive on Any Site"),
     QT_TRANSLATE_NOOP("AgentAccess", "On every site this chat's tabs go to"), "globe"},
}};

struct Policy {
    AskPolicy policy;
    const char *key;
    const char *name;
    const char *description;
};
const std::array<Policy, 3> policyTable{{
    {AskPolicy::every, "every", QT_TRANSLATE_NOOP("AgentAccess", "Ask Every Time"),
     QT_TRANSLATE_NOOP("AgentAccess", "Before every click, entry or new page")},
    {AskPolicy::important, "important", QT_TRANSLATE_NOOP("AgentAccess", "Ask for Important Ones"),
     QT_TRANSLATE_NOOP("AgentAccess", "Before posting, buying, deleting or going to a new site")},
    {AskPolicy::never, "never", QT_TRANSLATE_NOOP("AgentAccess", "Don't Ask"),
     QT_TRANSLATE_NOOP("AgentAccess", "Never asks; passwords are still never touched")},
}};

const Level &levelOf(Access access)
{
    return levelTable[size_t(access)];
}

} // namespace

AgentAccessModel::AgentAccessModel(QObject *parent) : QObject(parent) {}

// QML calls this once the properties set in the markup are in place. An item ID set before any app
// was known left the chat empty, so watch() finds the app and follows the item again. Both signals
// are sent because all but the confirmation properties hang on them.
void AgentAccessModel::componentComplete()
{
    watch();
    Q_EMIT changed();
    Q_EMIT logChanged();
}

void AgentAccessModel::setApp(AppModel *app)
{
    m_app = app;
    watch();
    Q_EMIT changed();
    Q_EMIT logChanged();
}

QString AgentAccessModel::itemID() const
{
    return m_itemID.isNull() ? QString() : uuidText(m_itemID);
}

// Text that is no valid UUID becomes a null ID, which means no tab. A pending confirmation is
// dropped, since it was asked about the former tab. follow() has to run before the signals:
// bindings may read again during the emit and would otherwise see the former chat.
void AgentAccessModel::setItemID(const QString &id)
{
    const QUuid item(id);
    if (item == m_itemID)
        return;
    m_itemID = item;
    setConfirming({});
    follow();
    Q_EMIT changed();
    Q_EMIT logChanged();
}

void AgentAccessModel::setUrl(const QUrl &url)
{
    // There is no follow() here, as the chat depends on the item alone; level and site depend on
    // the address and are read again.
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT changed();
}

void AgentAccessModel::watch()
{
    // Old connections go first, because both setApp() and componentComplete() come here and
    // keeping them would deliver each signal twice.
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    if (!m_app)
        m_app = EngineApp::of(this);
    if (!m_app)
        return;
    BrowserAgent &agent = m_app->browserAgent();
    m_watches << connect(&agent.access(), &AgentAccess::changed, this, &AgentAccessModel::changed)
              << connect(&agent, &BrowserAgent::activityChanged, this, &AgentAccessModel::changed)
              << connect(&m_app->browserItems(), &BrowserItemStore::itemsChanged, this,
                         [this] {
                             follow();
                             Q_EMIT changed();
                         })
              << connect(&agent, &BrowserAgent::logChanged, this, [this](const QUuid &item) {
                     // Entries of other tabs do not make this one rebuild its list. m_itemID is
                     // read when the signal arrives, so the connection stays right after a change
                     // of item.
                     if (item == m_itemID)
                         Q_EMIT logChanged();
                 });
    follow();
}

void AgentAccessModel::follow()
{
    // Without an app, an ID or a stored item this is nullopt; the chat and server IDs are then
    // cleared and shown() turns false.
    const auto item = m_app && !m_itemID.isNull() ? m_app->browserItems().item(m_itemID) : std::nullopt;
    m_chatID = item && item->fromChat ? *item->fromChat : QString();
    m_serverID = item ? item->serverID : QUuid();
    // The item's stored address only fills a gap: an address already held, from the view or from
    // here, stays until setUrl().
    if (m_url.isEmpty() && item && item->kind.url)
        m_url = *item->kind.url;
}

QString AgentAccessModel::chatName() const
{
    return m_app && shown() ? m_app->browserAgent().chatName(m_chatID, m_serverID) : QString();
}

bool AgentAccessModel::acting() const
{
    return m_app && m_app->browserAgent().driving().contains(m_itemID);
}

QString AgentAccessModel::site() const
{
    return browser::hostAndPort(m_url);
}

QString AgentAccessModel::level() const
{
    // Without an app or a chat the answer is off, so levels() marks that row as selected, whereas
    // policies() then marks none.
    if (!m_app || !shown())
        return QStringLiteral("off");
    return QString::fromLatin1(levelOf(m_app->browserAgent().access().access(m_chatID, m_url)).key);
}

QString AgentAccessModel::levelName() const
{
    for (const Level &l : levelTable)
        if (level() == QLatin1String(l.key))
            return tr(l.name);
    return {};
}

QString AgentAccessModel::help() const
{
    // All four arguments go into one arg() call, which fills the places in a single pass, so a
    // chat name containing %2 stays as it is.
    for (const Level &l : levelTable)
        if (level() == QLatin1String(l.key))
            return tr("%1's access to %2: %3. %4.").arg(chatName(), site(), tr(l.name), tr(l.description));
    return {};
}

QString AgentAccessModel::header() const
{
    return tr("Agent access for %1 in this chat").arg(site());
}

QVariantList AgentAccessModel::levels() const
{
    QVariantList out;
    const QString now = level();
    for (const Level &l : levelTable)
        out << QVariantMap{{"key", QString::fromLatin1(l.key)},
                           {"name", tr(l.name)},
                           {"description", tr(l.description)},
                           {"symbol", QString::fromLatin1(l.symbol)},
                           {"selected", now == QLatin1String(l.key)}};
    return out;
}

QVariantList AgentAccessModel::policies() const
{
    QVariantList out;
    const bool known = m_app && shown();
    // The fallback value does not show up as selected, since known is false in the same cases.
    const AskPolicy now = known ? m_app->browserAgent().access().askPolicy(m_chatID) : AskPolicy::never;
    for (const Policy &p : policyTable)
        out << QVariantMap{{"key", QString::fromLatin1(p.key)},
                           {"name", tr(p.name)},
                           {"description", tr(p.description)},
                           {"selected", known && now == p.policy}};
    return out;
}

void AgentAccessModel::setConfirming(const QString &which)
{
    if (which == m_confirming)
        return;
    m_confirming = which;
    Q_EMIT confirmingChanged();
}

QString AgentAccessModel::confirmTitle() const
{
    if (m_confirming == QLatin1String("drive"))
        return agent_wording::driveQuestion(chatName(), m_url);
    if (m_confirming == QLatin1String("anySite"))
        return tr("Let %1 drive on any site?").arg(chatName());
    if (m_confirming == QLatin1String("never"))
        return tr("Let %1 act on its pages without asking?").arg(chatName());
    return {};
}

QString AgentAccessModel::confirmMessage() const
{
    if (m_confirming == QLatin1String("drive"))
        return tr("It can follow links, fill in forms and press buttons on %1 in this chat's tabs. It never sees or types "
                  "passwords, and Stop takes it back to Can Look.")
            .arg(site());
    if (m_confirming == QLatin1String("anySite"))
        return tr("%1 will be able to read and use any site its tabs go to. Ask Before Acting still applies.").arg(chatName());
    if (m_confirming == QLatin1String("never"))
        return tr("It won't ask before posting, buying, deleting or going to a new site, on any site it can drive in this "
                  "chat. Everything it does is still listed in Agent Activity.");
    return {};
}

QString AgentAccessModel::confirmButton() const
{
    if (m_confirming == QLatin1String("drive"))
        return tr("Let It Drive");
    if (m_confirming == QLatin1String("anySite"))
        return tr("Let It Drive Anywhere");
    if (m_confirming == QLatin1String("never"))
        return tr("Don't Ask");
    return {};
}

// A drive level only parks a key here: "drive" stays "drive", while "driveAny" becomes "anySite",
// the key that confirm() and the confirmation texts test. An unknown key does nothing.
void AgentAccessModel::chooseLevel(const QString &key)
{
    if (!m_app || !shown())
        return;
    if (key == QLatin1String("off"))
        apply(int(Access::off));
    else if (key == QLatin1String("look"))
        apply(int(Access::look));
    else if (key == QLatin1String("drive"))
        setConfirming(QStringLiteral("drive"));
    else if (key == QLatin1String("driveAny"))
        setConfirming(QStringLiteral("anySite"));
}

void AgentAccessModel::choosePolicy(const QString &key)
{
    if (!m_app || !shown())
        return;
    for (const Policy &p : policyTable) {
        if (key != QLatin1String(p.key))
            continue;
        if (p.policy == AskPolicy::never)
            setConfirming(QStringLiteral("never"));
        else
            m_app->browserAgent().access().setAskPolicy(p.policy, m_chatID);
    }
}

void AgentAccessModel::confirm()
{
    // Copied before clearing, because setConfirming({}) empties the member that says what to do.
    // Clearing comes before the checks, so the question goes away even when the app or the chat
    // has gone in the meantime.
    const QString which = m_confirming;
    setConfirming({});
    if (!m_app || !shown())
        return;
    if (which == QLatin1String("drive"))
        apply(int(Access::drive));
    else if (which == QLatin1String("anySite"))
        apply(int(Access::driveAny));
    else if (which == QLatin1String("never"))
        m_app->browserAgent().access().setAskPolicy(AskPolicy::never, m_chatID);
}

void AgentAccessModel::cancel()
{
    setConfirming({});
}

// Callers check m_app first; it is used here without a test. No signal is emitted here: the view
// hears of a new level through the AgentAccess::changed connection made in watch().
void AgentAccessModel::apply(int level)
{
    // An address without an origin changes nothing.
    const auto origin = browser::origin(m_url);
    if (!origin)
        return;
    AgentAccess &access = m_app->browserAgent().access();
    access.setAccess(Access(level), m_url, m_chatID, AgentAccess::AccessSource::person, true);
    // The person has just decided: an ask right after this is put to them, not refused as one
    // they refused a moment ago.
    access.clearDenied(m_chatID, *origin);
}

void AgentAccessModel::openAllAccess()
{
    if (m_app && m_app->openSettings)
        m_app->openSettings(QStringLiteral("browserAccess"));
}

QVariantList AgentAccessModel::log() const
{
    QVariantList out;
    if (!m_app || m_itemID.isNull())
        return out;
    const QList<BrowserAgent::LogEntry> entries = m_app->browserAgent().logOf(m_itemID);
    // Hour, minutes and seconds, with the locale's AM/PM where it uses one.
    const QLocale locale;
    // Only the choice between a 12 and a 24 hour clock is taken from the locale; the seconds are
    // added by hand. "h:mm AP" holds an A and gives a time like 3:04:09 PM, "HH:mm" holds none and
    // gives 15:04:09.
    const QString format = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive)
        ? QStringLiteral("h:mm:ss AP")
        : QStringLiteral("HH:mm:ss");
    // Walked backwards, so the last entry of the agent's list becomes the first row.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const agent_marks::Outcome outcome = agent_marks::outcome(it->outcome);
        out << QVariantMap{
            {"id", uuidText(it->id)},     {"symbol", agent_marks::opSymbol(it->op)},
            {"words", it->words},         {"time", locale.toString(it->at.toQDateTime().toLocalTime().time(), format)},
            {"outcome", outcome.text},    {"outcomeSymbol", outcome.symbol},
            {"outcomeTint", outcome.tint}};
    }
    return out;
}

QString AgentAccessModel::logTitle() const
{
    return chatName() + QStringLiteral(" · ") + site();
}

QString AgentAccessModel::logEmpty() const
{
    return tr("What %1 reads and does on this page is listed here.").arg(chatName());
}
