/*
 * Holds each chat's rights on sites as rows of text and turns them into enum values when asked, so
 * a row with an unknown word falls back to a default and does no further harm. Access and source
 * rows share one key, made of the chat id, a blank and the site or "*", so a level and its giver
 * are set and removed together. Changes to the stored tables end in a save function, which writes
 * the whole table and then emits changed(). The known-chat rows tie a chat to its server, which is
 * how forgetServer and noteSessions find the rows to drop.
 */
#include "browser/AgentAccess.h"

#include "browser/GuardRails.h"
#include "browser/SiteKeys.h"
#include "core/Defaults.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <algorithm>

namespace {

// The names the tables are stored under; after a rename, what was saved under the old name is no
// longer read.
const QString accessKey = QStringLiteral("browser.agentAccess");
const QString sourceKey = QStringLiteral("browser.agentAccessFrom");
const QString policyKey = QStringLiteral("browser.askPolicy");
const QString knownKey = QStringLiteral("browser.agentAccessChats");

// A stored table of text to text; one value of another kind empties it whole.
QHash<QString, QString> readTextTable(const Defaults &defaults, const QString &key)
{
    QHash<QString, QString> table;
    const auto stored = defaults.objectValue(key);
    if (!stored)
        return table;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (!it.value().isString())
            return {};
        table.insert(it.key(), it.value().toString());
    }
    return table;
}

// Reads rows of fields, chat id to "server" and "name". As with the flat tables, one value of the
// wrong kind gives back an empty table, even when earlier rows were good.
QHash<QString, QHash<QString, QString>> readKnownTable(const Defaults &defaults)
{
    QHash<QString, QHash<QString, QString>> table;
    const auto stored = defaults.objectValue(knownKey);
    if (!stored)
        return table;
    for (auto it = stored->begin(); it != stored->end(); ++it) {
        if (!it.value().isObject())
            return {};
        QHash<QString, QString> row;
        const QJsonObject inner = it.value().toObject();
        for (auto field = inner.begin(); field != inner.end(); ++field) {
            if (!field.value().isString())
                return {};
            row.insert(field.key(), field.value().toString());
        }
        table.insert(it.key(), row);
    }
    return table;
}

// Serves both the flat tables and a single row of the known-chat table.
QJsonObject textTableJson(const QHash<QString, QString> &table)
{
    QJsonObject out;
    for (auto it = table.begin(); it != table.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// For chat "c1" this is "c1 *". savedChats knows the row by the "*" after the blank.
QString anySiteKey(const QString &chatID)
{
    return chatID + QStringLiteral(" *");
}

// savedChats splits the key at its first blank, so a chat id must not contain one.
QString siteEntryKey(const QString &chatID, const QString &site)
{
    return chatID + QLatin1Char(' ') + site;
}

// The blank in the prefix matters: without it, forgetting chat "c1" would also remove the rows of
// chat "c12". The any-site row has the same prefix and goes too.
template <typename Table>
void removeChatKeys(Table &table, const QString &chatID)
{
    const QString prefix = chatID + QLatin1Char(' ');
    table.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
}

} // namespace

// These words are the stored form. Changing one makes rows already saved with it unreadable, and
// access() then answers off for them.
QString AgentAccess::rawValue(Access access)
{
    switch (access) {
    case Access::off:
        return QStringLiteral("off");
    case Access::look:
        return QStringLiteral("look");
    case Access::drive:
        return QStringLiteral("drive");
    case Access::driveAny:
        return QStringLiteral("drive_any");
    }
    return {};
}

// Searches through rawValue, so the two directions cannot drift apart. The match is exact,
// including case.
std::optional<AgentAccess::Access> AgentAccess::accessFromRaw(const QString &raw)
{
    for (Access a : {Access::off, Access::look, Access::drive, Access::driveAny})
        if (rawValue(a) == raw)
            return a;
    return std::nullopt;
}

QString AgentAccess::rawValue(AskPolicy policy)
{
    switch (policy) {
    case AskPolicy::every:
        return QStringLiteral("every");
    case AskPolicy::important:
        return QStringLiteral("important");
    case AskPolicy::never:
        return QStringLiteral("never");
    }
    return {};
}

std::optional<AgentAccess::AskPolicy> AgentAccess::policyFromRaw(const QString &raw)
{
    for (AskPolicy p : {AskPolicy::every, AskPolicy::important, AskPolicy::never})
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

// There is no matching reader: savedChats compares with these two words itself, so a change here
// must be made there as well.
QString AgentAccess::rawValue(AccessSource source)
{
    return source == AccessSource::person ? QStringLiteral("person") : QStringLiteral("carried");
}

// Both references are kept, so the settings and the rails must outlive this object.
AgentAccess::AgentAccess(Defaults &defaults, const GuardRails &rails, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_rails(rails),
      m_access(readTextTable(defaults, accessKey)),
      m_source(readTextTable(defaults, sourceKey)),
      m_policy(readTextTable(defaults, policyKey)),
      m_known(readKnownTable(defaults))
{}

// The any-site level is looked at first and the site's own row second. With "c1 *" held and a look
// row for a sensitive site, c1 gets driveAny on ordinary sites but only look on that one.
AgentAccess::Access AgentAccess::access(const QString &chatID, const std::optional<QUrl> &url) const
{
    const auto site = browser::origin(url);
    // An address without an origin is off even for a chat that may drive on any site.
    if (!site)
        return Access::off;
    if (m_access.value(anySiteKey(chatID)) == QLatin1String("drive_any")) {
        const QString host = url->host(QUrl::FullyDecoded);
        if (host.isEmpty() || !m_rails.isSensitiveSite(host))
            return Access::driveAny;
    }
    // Reached without an any-site level, or on a sensitive host, where only a row of the site's
    // own counts.
    const auto it = m_access.find(siteEntryKey(chatID, *site));
    if (it == m_access.end())
        return Access::off;
    return accessFromRaw(*it).value_or(Access::off);
}

// Does nothing for an address without an origin, even for driveAny, whose row does not name the
// site. Passing no source erases the giver noted before.
void AgentAccess::setAccess(Access access, const QUrl &site, const QString &chatID, std::optional<AccessSource> source,
                            bool dropAnySite)
{
    const auto siteKey = browser::origin(site);
    if (!siteKey)
        return;
    if (access == Access::driveAny) {
        m_access.insert(anySiteKey(chatID), QStringLiteral("drive_any"));
        if (source)
            m_source.insert(anySiteKey(chatID), rawValue(*source));
        else
            m_source.remove(anySiteKey(chatID));
    } else {
        // access() reads the any-site row before the site's row, so while it stays, a lower level
        // set here has no effect on a site that isn't sensitive.
        if (dropAnySite) {
            m_access.remove(anySiteKey(chatID));
            m_source.remove(anySiteKey(chatID));
        }
        const QString key = siteEntryKey(chatID, *siteKey);
        // Off is stored as no row at all, which access() reads as off.
        if (access == Access::off)
            m_access.remove(key);
        else
            m_access.insert(key, rawValue(access));
        // A source row exists only beside an access row, so turning a site off drops its giver
        // whatever source was passed.
        if (access != Access::off && source)
            m_source.insert(key, rawValue(*source));
        else
            m_source.remove(key);
    }
    saveAccess();
    noteChat(chatID);
}

// Takes the site key as text, and ignores text that isn't a valid address. The any-site level
// stays, since dropAnySite is false; the remembered refusal goes, so deniedAt no longer reports
// one for the site.
void AgentAccess::removeSite(const QString &siteKey, const QString &chatID)
{
    const QUrl url(siteKey, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    setAccess(Access::off, url, chatID, AccessSource::person, false);
    if (const auto key = browser::origin(url))
        m_deniedAt.remove(siteEntryKey(chatID, *key));
    if (dropTabGrants) {
        std::optional<QStringList> domains, hosts;
        if (const auto domain = browser::siteDomain(url))
            domains = QStringList{*domain};
        if (!url.host().isEmpty())
            hosts = QStringList{url.host(QUrl::FullyDecoded).toLower()};
        dropTabGrants(chatID, domains, hosts);
    }
}

// Rows for single sites stay and decide again from here on.
void AgentAccess::stopAnySite(const QString &chatID)
{
    m_access.remove(anySiteKey(chatID));
    m_source.remove(anySiteKey(chatID));
    saveAccess();
}

// A missing row and an unreadable word both mean important.
AgentAccess::AskPolicy AgentAccess::askPolicy(const QString &chatID) const
{
    const auto it = m_policy.find(chatID);
    return it == m_policy.end() ? AskPolicy::important : policyFromRaw(*it).value_or(AskPolicy::important);
}

void AgentAccess::setAskPolicy(AskPolicy policy, const QString &chatID)
{
    // The default is kept as an absent row, so a chat set back to important is no longer listed by
    // savedChats for its policy alone.
    if (policy == AskPolicy::important)
        m_policy.remove(chatID);
    else
        m_policy.insert(chatID, rawValue(policy));
    savePolicy();
}

// A row whose server id doesn't parse counts as unknown, so forgetServer and noteSessions pass
// over it.
std::optional<AgentAccess::KnownChat> AgentAccess::knownChat(const QString &chatID) const
{
    const auto it = m_known.find(chatID);
    if (it == m_known.end())
        return std::nullopt;
    const QUuid server(it->value(QStringLiteral("server")));
    if (server.isNull())
        return std::nullopt;
    return KnownChat{server, it->value(QStringLiteral("name"))};
}

// Builds the list from the access and policy tables alone; a chat with only a known-chat row or a
// refusal does not appear.
QList<AgentAccess::SavedChat> AgentAccess::savedChats() const
{
    QHash<QString, SavedChat> chats;
    // The reference points into the hash and may dangle after the next insert, so each use below
    // ends within its own statement.
    auto chat = [&](const QString &id) -> SavedChat & {
        auto it = chats.find(id);
        if (it == chats.end())
            it = chats.insert(id, SavedChat{id, false, {}, std::nullopt});
        return *it;
    };
    for (auto it = m_access.begin(); it != m_access.end(); ++it) {
        // "c1 S" has its blank at 2, giving chat "c1" and site "S". Keys without a blank and
        // levels that can't be read are skipped.
        const qsizetype blank = it.key().indexOf(QLatin1Char(' '));
        const auto level = accessFromRaw(it.value());
        if (blank < 0 || !level)
            continue;
        const QString chatID = it.key().left(blank);
        const QString site = it.key().mid(blank + 1);
        if (site == QLatin1String("*")) {
            chat(chatID).anySite = true;
            continue;
        }
        std::optional<AccessSource> source;
        const QString from = m_source.value(it.key());
        if (from == QLatin1String("person"))
            source = AccessSource::person;
        else if (from == QLatin1String("carried"))
            source = AccessSource::carried;
        chat(chatID).sites << SavedSite{chatID, site, *level, source};
    }
    for (auto it = m_policy.begin(); it != m_policy.end(); ++it)
        if (const auto policy = policyFromRaw(it.value()))
            chat(it.key()).policy = *policy;
    QList<SavedChat> list = chats.values();
    // A hash has no fixed order; sorting sites and chats makes two lists of the same data compare
    // equal.
    for (SavedChat &c : list)
        std::sort(c.sites.begin(), c.sites.end(), [](const SavedSite &a, const SavedSite &b) { return a.origin < b.origin; });
    std::sort(list.begin(), list.end(), [](const SavedChat &a, const SavedChat &b) { return a.chatID < b.chatID; });
    return list;
}

// Each save emits changed(), so observers are called two or three times, the first time while the
// policy and known-chat rows are still there.
void AgentAccess::forget(const QString &chatID)
{
    removeChatKeys(m_access, chatID);
    removeChatKeys(m_source, chatID);
    saveAccess();
    m_policy.remove(chatID);
    savePolicy();
    if (m_known.remove(chatID))
        saveKnownChats();
    removeChatKeys(m_deniedAt, chatID);
    // No lists means all of the chat's grants.
    if (dropTabGrants)
        dropTabGrants(chatID, std::nullopt, std::nullopt);
}

void AgentAccess::forgetServer(const QUuid &serverID)
{
    // forget() removes rows from m_known, so the loop runs over a copy of the keys.
    const QStringList chats = m_known.keys();
    for (const QString &chatID : chats)
        if (const auto known = knownChat(chatID); known && known->serverID == serverID)
            forget(chatID);
}

void AgentAccess::moveServer(const QUuid &from, const QUuid &to)
{
    // Only values change, never keys, so the iterator stays good. The id is written in the same
    // upper-case form without braces as in putKnownChat, which compares rows as text.
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        if (const auto known = knownChat(it.key()); known && known->serverID == from)
            it->insert(QStringLiteral("server"), to.toString(QUuid::WithoutBraces).toUpper());
    saveKnownChats();
}

// Refreshes server and name for listed chats that have something saved, then, given a complete
// list, forgets this server's chats that are missing from it.
void AgentAccess::noteSessions(const QList<ListedChat> &chats, const QUuid &serverID, bool complete)
{
    QSet<QString> saved;
    for (const SavedChat &c : savedChats())
        saved.insert(c.chatID);
    bool changedRow = false;
    QSet<QString> listed;
    for (const ListedChat &c : chats) {
        listed.insert(c.id);
        // putKnownChat stands first in the "or" so that it runs for every saved chat; the other
        // way round, it would be skipped after the first changed row.
        if (saved.contains(c.id))
            changedRow = putKnownChat(c.id, serverID, c.title) || changedRow;
    }
    if (changedRow)
        saveKnownChats();
    // Absence from a partial list doesn't show that a chat is gone.
    if (!complete)
        return;
    const QStringList known = m_known.keys();
    // Chats known under another server are left alone, as this list says nothing about them.
    for (const QString &chatID : known)
        if (!listed.contains(chatID))
            if (const auto k = knownChat(chatID); k && k->serverID == serverID)
                forget(chatID);
}

// A later refusal replaces the earlier time. Nothing is saved and changed() is not emitted.
void AgentAccess::noteDenied(const QString &chatID, const QString &siteKey, Date at)
{
    m_deniedAt.insert(siteEntryKey(chatID, siteKey), at);
}

void AgentAccess::clearDenied(const QString &chatID, const QString &siteKey)
{
    m_deniedAt.remove(siteEntryKey(chatID, siteKey));
}

std::optional<Date> AgentAccess::deniedAt(const QString &chatID, const QString &siteKey) const
{
    const auto it = m_deniedAt.find(siteEntryKey(chatID, siteKey));
    return it == m_deniedAt.end() ? std::nullopt : std::optional<Date>(*it);
}

void AgentAccess::noteChat(const QString &chatID)
{
    if (!findChat)
        return;
    const auto found = findChat(chatID);
    if (found && putKnownChat(chatID, found->first, found->second.title))
        saveKnownChats();
}

// Picks the name in the order new title, name already kept, "New chat", so a listing without a
// title doesn't wipe a known name. Returns false when the row is already the same, which spares
// the caller a write and a signal.
bool AgentAccess::putKnownChat(const QString &chatID, const QUuid &serverID, const std::optional<QString> &title)
{
    const auto old = m_known.find(chatID);
    QString name = title                                                ? *title
        : old != m_known.end() && old->contains(QStringLiteral("name")) ? old->value(QStringLiteral("name"))
                                                                        : QStringLiteral("New chat");
    const QHash<QString, QString> row{{QStringLiteral("server"), serverID.toString(QUuid::WithoutBraces).toUpper()},
                                      {QStringLiteral("name"), name}};
    if (old != m_known.end() && *old == row)
        return false;
    m_known.insert(chatID, row);
    return true;
}

// Both tables are written before the signal, so an observer finds levels and givers in step.
void AgentAccess::saveAccess()
{
    m_defaults.setValue(accessKey, textTableJson(m_access));
    m_defaults.setValue(sourceKey, textTableJson(m_source));
    Q_EMIT changed();
}

void AgentAccess::savePolicy()
{
    m_defaults.setValue(policyKey, textTableJson(m_policy));
    Q_EMIT changed();
}

void AgentAccess::saveKnownChats()
{
    QJsonObject out;
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        out.insert(it.key(), textTableJson(*it));
    m_defaults.setValue(knownKey, out);
    Q_EMIT changed();
}
