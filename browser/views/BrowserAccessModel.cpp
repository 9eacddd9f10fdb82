/*
 * Builds the rows of the browser access list from the agent's saved chats and writes the person's
 * choices back. Reads start from the app model each time, so changed() is all it takes to refresh
 * the list, and watch() ties that signal to the agent's access, the servers and their chat lists.
 * Choices that widen access or wipe a chat take two steps: setConfirming() records the question
 * with its chat and site, the confirm texts are worked out from that record, and confirm() carries
 * it out or cancel() drops it. Without an app model the list is empty and changes do nothing.
 */
#include "browser/views/BrowserAccessModel.h"

#include "app/model/AppModel.h"
#include "app/model/BrowserAccessGroups.h"
#include "browser/AgentWording.h"
#include "browser/BrowserAgent.h"
#include "browser/GuardRails.h"
#include "browser/SiteKeys.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"
#include "servers/views/EngineApp.h"

#include <QCoreApplication>

namespace {

using Access = AgentAccess::Access;
using AskPolicy = AgentAccess::AskPolicy;

QString tr(const char *text)
{
    return QCoreApplication::translate("BrowserAccess", text);
}

// Row keys of the two rows that aren't sites. Site rows use their origin as key, so removeRow()
// tests for these two first.
const QString anySiteKey = QStringLiteral("*");
const QString policyKey = QStringLiteral("policy");

struct PolicyChoice {
    AskPolicy policy;
    const char *key;
    const char *name;
};
// Serves both directions: stored policy to picker key in policyKeyOf(), and picked key to policy
// in choosePolicy(). Its order is also the order of the picker's choices.
const PolicyChoice policyTable[] = {
    {AskPolicy::every, "every", QT_TRANSLATE_NOOP("BrowserAccess", "Ask Every Time")},
    {AskPolicy::important, "important", QT_TRANSLATE_NOOP("BrowserAccess", "Ask for Important Ones")},
    {AskPolicy::never, "never", QT_TRANSLATE_NOOP("BrowserAccess", "Don't Ask")},
};

QString policyKeyOf(AskPolicy policy)
{
    for (const PolicyChoice &p : policyTable)
        if (p.policy == policy)
            return QString::fromLatin1(p.key);
    return {};
}

// A site as the list names it: its origin, less a leading "https://".
QString siteTitle(const QString &origin)
{
    static const QString https = QStringLiteral("https://");
    return origin.startsWith(https) ? origin.mid(https.size()) : origin;
}

// Any-site drive covers a site unless its host is one the agent treats with care.
bool covered(const AgentAccess::SavedChat &chat, const QString &origin, const GuardRails &rails)
{
    if (!chat.anySite)
        return false;
    const QUrl url(origin);
    const QString host = url.host(QUrl::FullyDecoded);
    // Without an origin or a host there is nothing to hold against the sensitive sites, so the
    // entry counts as covered.
    if (!browser::origin(url) || host.isEmpty())
        return true;
    return !rails.isSensitiveSite(host);
}

QVariantMap row(const QString &key, const QString &kind, const QString &title, const QString &caption, const QString &picker,
                const QString &value, bool removable)
{
    return {{"key", key},       {"kind", kind},   {"title", title},        {"caption", caption},
            {"picker", picker}, {"value", value}, {"removable", removable}};
}

// Lists any-site drive first, then the sites in their saved order, then the policy. A chat with
// any-site drive, one ordinary site and a policy gives three rows, of which the site's has neither
// picker nor remove button.
QVariantList rowsOf(const AgentAccess::SavedChat &chat, const GuardRails &rails)
{
    QVariantList out;
    if (chat.anySite)
        out << row(anySiteKey, QStringLiteral("anySite"), tr("Can Drive on Any Site"),
                   tr("Except banks, email and password managers."), {}, {}, true);
    for (const AgentAccess::SavedSite &site : chat.sites) {
        // Any-site drive decides here, so the site's own saved access isn't shown; it shows again
        // once any-site drive is off.
        if (covered(chat, site.origin, rails)) {
            out << row(site.origin, QStringLiteral("site"), siteTitle(site.origin), tr("Covered by Can Drive on Any Site"), {},
                       {}, false);
            continue;
        }
        // Stays empty for a source other than these two.
        QString caption;
        if (site.source == AgentAccess::AccessSource::person)
            caption = tr("You allowed this");
        else if (site.source == AgentAccess::AccessSource::carried)
            caption = tr("Carried over when the agent moved here");
        // Relies on the order of the Access values: drive and anything above it shows as "drive",
        // anything below as "look".
        const QString value = site.access >= Access::drive ? QStringLiteral("drive") : QStringLiteral("look");
        out << row(site.origin, QStringLiteral("site"), siteTitle(site.origin), caption, QStringLiteral("access"), value, true);
    }
    // A chat with no policy of its own gets no row for it.
    if (chat.policy)
        out << row(policyKey, QStringLiteral("policy"), tr("Ask Before Acting"), tr("Which actions ask you first."),
                   QStringLiteral("policy"), policyKeyOf(*chat.policy), true);
    return out;
}

} // namespace

BrowserAccessModel::BrowserAccessModel(QObject *parent) : QObject(parent) {}

void BrowserAccessModel::componentComplete()
{
    watch();
    Q_EMIT changed();
}

void BrowserAccessModel::setApp(AppModel *app)
{
    m_app = app;
    watch();
    Q_EMIT changed();
}

void BrowserAccessModel::setChatID(const QString &id)
{
    if (id == m_chatID)
        return;
    m_chatID = id;
    // A question still open was asked about the list shown before, so it must not be confirmed in
    // the new one.
    setConfirming({});
    Q_EMIT changed();
}

void BrowserAccessModel::setChatName(const QString &name)
{
    if (name == m_chatName)
        return;
    m_chatName = name;
    Q_EMIT changed();
    // The confirmation's title may contain the name, so an open question has to be read again too.
    Q_EMIT confirmingChanged();
}

// Starts over on each call: old connections are dropped first, or every rerun would add another
// set and one change would signal several times. It has to run again whenever the servers change,
// because the connections to their chat lists are made one by one below.
void BrowserAccessModel::watch()
{
    for (const auto &c : m_watches)
        disconnect(c);
    m_watches.clear();
    // An app model given through setApp() is kept; the engine's is looked up only when there is
    // none.
    if (!m_app)
        m_app = EngineApp::of(this);
    if (!m_app)
        return;
    m_watches << connect(&m_app->browserAgent().access(), &AgentAccess::changed, this, &BrowserAccessModel::changed)
              << connect(&m_app->store(), &ServerStore::serversChanged, this, [this] {
                     // A new server's chat lists name chats too.
                     watch();
                     Q_EMIT changed();
                 });
    for (const Server &server : m_app->store().servers()) {
        ServerConnection &link = m_app->connection(server.id);
        m_watches << connect(&link, &ServerConnection::sessionsChanged, this, &BrowserAccessModel::changed)
                  << connect(&link, &ServerConnection::archivedChanged, this, &BrowserAccessModel::changed);
    }
}

QVariantList BrowserAccessModel::sections() const
{
    QVariantList out;
    if (!m_app)
        return out;
    // The rails the app's agent keeps to.
    const GuardRails &rails = StandardGuardRails::shared();
    for (const BrowserAccessGroup &g : browser_access::groups(*m_app)) {
        // With a chat set, the other chats' groups are skipped, which leaves no section at all if
        // that chat has nothing saved.
        if (!m_chatID.isEmpty() && g.chat.chatID != m_chatID)
            continue;
        out << QVariantMap{{"chatID", g.chat.chatID},
                           {"title", g.title},
                           {"detail", g.detail.value_or(QString())},
                           {"named", g.named},
                           {"rows", rowsOf(g.chat, rails)}};
    }
    return out;
}

bool BrowserAccessModel::empty() const
{
    if (!m_app)
        return true;
    // For one chat the question is whether that chat has an entry, whatever the others have;
    // without one, whether there are entries at all.
    return !m_chatID.isEmpty() ? !savedChat(m_chatID).has_value() : m_app->browserAgent().access().savedChats().isEmpty();
}

QVariantList BrowserAccessModel::accessChoices() const
{
    return {QVariantMap{{"key", QStringLiteral("look")}, {"name", tr("Can Look")}},
            QVariantMap{{"key", QStringLiteral("drive")}, {"name", tr("Can Drive")}}};
}

QVariantList BrowserAccessModel::policyChoices() const
{
    QVariantList out;
    for (const PolicyChoice &p : policyTable)
        out << QVariantMap{{"key", QString::fromLatin1(p.key)}, {"name", tr(p.name)}};
    return out;
}

// Gives back a copy, so callers don't hold on to an element of the agent's list. No value means no
// app model or no entry for the chat.
std::optional<AgentAccess::SavedChat> BrowserAccessModel::savedChat(const QString &chatID) const
{
    if (!m_app)
        return std::nullopt;
    for (const AgentAccess::SavedChat &chat : m_app->browserAgent().access().savedChats())
        if (chat.chatID == chatID)
            return chat;
    return std::nullopt;
}

QString BrowserAccessModel::nameFor(const QString &chatID) const
{
    if (!m_chatID.isEmpty())
        return m_chatName.isEmpty() ? tr("This chat") : m_chatName;
    if (const auto chat = savedChat(chatID)) {
        const BrowserAccessGroup g = browser_access::group(*m_app, *chat);
        if (g.named)
            return g.title;
    }
    return tr("This chat");
}

// Sets all three fields before signalling, because the title is worked out from them together.
// Called with an empty first argument it closes the question and clears its chat and site as well.
void BrowserAccessModel::setConfirming(const QString &which, const QString &chatID, const QString &origin)
{
    m_confirmChat = chatID;
    m_confirmOrigin = origin;
    m_confirming = which;
    Q_EMIT confirmingChanged();
}

QString BrowserAccessModel::confirmTitle() const
{
    if (m_confirming == QLatin1String("drive")) {
        const QUrl url(m_confirmOrigin);
        return browser::origin(url) ? agent_wording::driveQuestion(nameFor(m_confirmChat), url) : QString();
    }
    if (m_confirming == QLatin1String("never"))
        return tr("Let %1 act on its pages without asking?").arg(nameFor(m_confirmChat));
    if (m_confirming == QLatin1String("chat")) {
        // Only the full list needs to say which chat is meant; in one chat's settings the general
        // wording below is used.
        if (m_chatID.isEmpty())
            if (const auto chat = savedChat(m_confirmChat)) {
                const BrowserAccessGroup g = browser_access::group(*m_app, *chat);
                if (g.named)
                    return tr("Remove Browser Access for \u201c%1\u201d?").arg(g.title);
            }
        return tr("Remove Browser Access for This Chat?");
    }
    if (m_confirming == QLatin1String("all"))
        return tr("Remove All Browser Access?");
    return {};
}

QString BrowserAccessModel::confirmMessage() const
{
    // The "drive" and "never" questions have a title and a button but no message.
    if (m_confirming == QLatin1String("chat"))
        return tr("Its sites go back to Off on this device, and its agent has to ask again.");
    if (m_confirming == QLatin1String("all"))
        return tr("Every site here goes back to Off on this device, and agents have to ask again.");
    return {};
}

QString BrowserAccessModel::confirmButton() const
{
    if (m_confirming == QLatin1String("drive"))
        return tr("Let It Drive");
    if (m_confirming == QLatin1String("never"))
        return tr("Don't Ask");
    if (confirmDestroys())
        return tr("Remove All");
    return {};
}

// Needs m_app to be set, which both callers check first. Records the access as the person's own
// choice, whether it came straight from the picker or through confirm().
void BrowserAccessModel::apply(Access access, const QString &chatID, const QString &origin)
{
    AgentAccess &agent = m_app->browserAgent().access();
    const QUrl url(origin);
    agent.setAccess(access, url, chatID, AgentAccess::AccessSource::person, false);
    // The person has just decided: the agent's next ask on the site is put to them, not refused
    // as one they refused a moment ago.
    if (const auto key = browser::origin(url))
        agent.clearDenied(chatID, *key);
}

// "look" takes effect here, while "drive" only opens the question, so cancelling leaves the saved
// access as it was. Other keys are ignored.
void BrowserAccessModel::chooseAccess(const QString &chatID, const QString &origin, const QString &key)
{
    if (!m_app)
        return;
    if (key == QLatin1String("look"))
        apply(Access::look, chatID, origin);
    else if (key == QLatin1String("drive"))
        setConfirming(QStringLiteral("drive"), chatID, origin);
}

void BrowserAccessModel::choosePolicy(const QString &chatID, const QString &key)
{
    if (!m_app)
        return;
    for (const PolicyChoice &p : policyTable) {
        if (key != QLatin1String(p.key))
            continue;
        // Only this choice waits for confirm(); the other two are stored at once.
        if (p.policy == AskPolicy::never)
            setConfirming(QStringLiteral("never"), chatID);
        else
            m_app->browserAgent().access().setAskPolicy(p.policy, chatID);
    }
}

void BrowserAccessModel::removeRow(const QString &chatID, const QString &rowKey)
{
    if (!m_app)
        return;
    AgentAccess &agent = m_app->browserAgent().access();
    if (rowKey == anySiteKey)
        agent.stopAnySite(chatID);
    else if (rowKey == policyKey)
        agent.setAskPolicy(AskPolicy::important, chatID);
    else
        agent.removeSite(rowKey, chatID);
}

void BrowserAccessModel::removeChat(const QString &chatID)
{
    setConfirming(QStringLiteral("chat"), chatID);
}

void BrowserAccessModel::removeAll()
{
    setConfirming(QStringLiteral("all"));
}

void BrowserAccessModel::confirm()
{
    // Copied first, since setConfirming() clears these fields. The question is closed before
    // anything is applied, so a second confirm() finds it empty and changes nothing.
    const QString which = m_confirming;
    const QString chatID = m_confirmChat;
    const QString origin = m_confirmOrigin;
    setConfirming({});
    if (!m_app)
        return;
    AgentAccess &agent = m_app->browserAgent().access();
    if (which == QLatin1String("drive"))
        apply(Access::drive, chatID, origin);
    else if (which == QLatin1String("never"))
        agent.setAskPolicy(AskPolicy::never, chatID);
    else if (which == QLatin1String("chat"))
        agent.forget(chatID);
    else if (which == QLatin1String("all"))
        for (const AgentAccess::SavedChat &chat : agent.savedChats())
            agent.forget(chat.chatID);
}

void BrowserAccessModel::cancel()
{
    setConfirming({});
}
