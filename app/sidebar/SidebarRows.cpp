/*
 * Flattens the app model's groups into one list, depth first: a group's header, its visible
 * servers, and under an unfolded server its notices, draft, opened views, chats, forwards and
 * archived chats. `build` first has the connections made, then lets a Builder append rows in
 * display order, dropping repeated keys. Filtering has two levels: `isVisible` decides whether a
 * server appears, and the search text passed to its ServerSection applies to what it lists. Rows
 * hold plain values made for this one pass, so a later change in the app model shows after the
 * next build.
 */
#include "app/sidebar/SidebarRows.h"

#include "tunnel/DirectTunnel.h"
#include "tunnel/TunnelController.h"
#include "tunnel/TunnelTexts.h"

#include "app/model/AppModel.h"
#include "app/model/InboxBookkeeping.h"
#include "app/sidebar/DaemonNotices.h"
#include "app/sidebar/FilesRowContent.h"
#include "app/sidebar/GroupRollup.h"
#include "app/sidebar/ServerRowContent.h"
#include "app/sidebar/ServerSection.h"
#include "app/sidebar/SidebarFolding.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserAgent.h"
#include "chat/panes/ChatOpening.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Json.h"
#include "connection/ServerConnection.h"
#include "files/FileWords.h"
#include "servers/ServerLook.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QSet>
#include <QVariantList>

namespace SidebarRows {

namespace {

// Callers fill in %1 after this returns, so the lookup uses the constant text and a translation
// can put the name or number where its language needs it.
QString sidebarRowsText(const char *text)
{
    return QCoreApplication::translate("Sidebar", text);
}

// The prefix tells a view which kind of picture to draw: a logo named "x" becomes "logo:x", while
// another glyph named "x" stays "x".
QString glyphName(const Server &server)
{
    const ServerLook::Glyph glyph = ServerLook::glyph(server);
    return glyph.kind == ServerLook::Glyph::Kind::logo ? QStringLiteral("logo:") + glyph.name : glyph.name;
}

// The server's tint for the light and the dark appearance.
void putTint(QVariantMap &data, const Server &server)
{
    const ServerLook::Palette palette = ServerLook::palette(server);
    data.insert(QStringLiteral("tintLight"), palette.lightGlyph.hex());
    data.insert(QStringLiteral("tintDark"), palette.darkGlyph.hex());
}

// The VPN tag of a server the VPN runs through (tinted while on, with the status as its detail),
// or of the server whose VPN waits for the helper's approval (orange, with what it waits for).
std::optional<ServerBadge> vpnBadge(AppModel &app, const Server &server)
{
    const TunnelController &tunnel = app.tunnel();
    const DirectTunnel &direct = app.directTunnel();
    ServerBadge badge;
    badge.kind = ServerBadge::Kind::vpn;
    badge.symbol = QStringLiteral("lock.shield.fill");
    // A choice for this server settles the badge here, whatever the direct tunnel says. The phase
    // sets the tint first and a problem then overrides it, so a tunnel that is on but reports a
    // problem shows orange.
    if (const auto mode = tunnel.choice(server.id)) {
        badge.tint = tunnel.phase() == TunnelController::Phase::on ? QStringLiteral("accent") : QStringLiteral("secondary");
        badge.title = TunnelTexts::badgeTooltip(*mode, server.name);
        if (const auto status = TunnelTexts::rowStatus(tunnel.problem(), tunnel.phase(), tunnel.report())) {
            badge.detail = status->text;
            if (status->problem)
                badge.tint = QStringLiteral("orange");
        }
        return badge;
    }
    // The controller has no choice for this server, so a badge can now come just from a direct
    // tunnel that belongs to it.
    if (direct.serverID() != server.id)
        return std::nullopt;
    // An approval that is still outstanding comes before a failure. With the approval ready or
    // absent the failure is taken instead, and with neither there is nothing to wait for and no
    // badge.
    std::optional<MacVPNApproval::State> waiting;
    if (direct.approval() && !direct.approval()->is(MacVPNApproval::State::Kind::ready))
        waiting = direct.approval();
    else
        waiting = direct.failure();
    if (!waiting)
        return std::nullopt;
    badge.tint = QStringLiteral("orange");
    badge.title = waiting->title();
    // Filled as well as the title because the server's row uses the detail as its status line when
    // the connection has none.
    badge.detail = waiting->title();
    return badge;
}

QVariantMap badgeData(const ServerBadge &badge)
{
    // Indexed by the number of ServerBadge::Kind, so the texts must stay in that enum's order, and
    // a new kind needs its text here or the index runs past the end.
    static const char *kinds[] = {"sandboxed", "notice", "vpn"};
    return {
        {QStringLiteral("kind"), QString::fromLatin1(kinds[static_cast<int>(badge.kind)])},
        {QStringLiteral("symbol"), badge.symbol},
        {QStringLiteral("tint"), badge.tint},
        {QStringLiteral("title"), badge.title},
        {QStringLiteral("detail"), badge.detail},
        {QStringLiteral("setUp"), badge.setUp},
        {QStringLiteral("showAgain"), badge.showAgain},
        {QStringLiteral("notice"), DaemonNotices::kindName(badge.notice)},
    };
}

// Makes the rows of one build. It keeps references to the app model and the options, so both must
// outlive it. `group` is the way in and calls `serverBlock`, which calls the makers of single
// rows; order of calls is order on screen.
class Builder {
public:
    Builder(AppModel &app, const Options &options) : m_app(app), m_options(options) {}

    QList<SidebarRow> rows;

    void add(SidebarRow row)
    {
        // A daemon that lists one thing twice gets one row.
        if (m_keys.contains(row.key))
            return;
        // The key is copied into the set before the row is moved away; after the move its text
        // could no longer be relied on.
        m_keys.insert(row.key);
        rows << std::move(row);
    }

    void group(const ServerGroup &group)
    {
        QList<Server> visible;
        for (const Server &server : group.servers)
            if (isVisible(m_app, server, m_options.search))
                visible << server;
        // A group whose servers are all filtered out leaves no header behind.
        if (visible.isEmpty())
            return;
        // The unnamed group cannot be folded: it counts as expanded without asking SidebarFolding,
        // and its header reads "Servers". Its key is "group/" with nothing after it.
        const bool named = !group.name.isEmpty();
        const bool expanded = !named || SidebarFolding::groupExpanded(m_app, group.name);
        SidebarRow header;
        header.kind = SidebarRow::Kind::group;
        header.key = QStringLiteral("group/") + group.name;
        QVariantList marks;
        QString matching;
        // Marks stand in for server rows that are out of sight, so an expanded group leaves them
        // empty.
        if (named && !expanded) {
            // Counts the servers that passed the filter, not the whole group: with five servers of
            // which two carry the tag, the text is made for 2.
            if (m_app.tagFilter())
                matching = RollupMarks::matchingText(int(visible.size()));
            // Rolled up over the visible servers, so one hidden by the filter or the search adds
            // nothing to the marks.
            for (const RollupMark &mark : RollupMarks::make(GroupRollup::make(visible, m_app), m_app.store())) {
                QVariantMap data{{QStringLiteral("kind"), mark.kind},
                                 {QStringLiteral("symbol"), mark.symbol},
                                 {QStringLiteral("color"), mark.color},
                                 {QStringLiteral("count"), mark.count},
                                 {QStringLiteral("label"), mark.accessibilityLabel}};
                // The mark holds a server's id, which is looked up again here; when the store has
                // no such server, the mark goes without the tint entries.
                if (mark.tintServer)
                    if (const auto server = m_app.store().server(*mark.tintServer))
                        putTint(data, *server);
                marks << data;
            }
        }
        header.data = {{QStringLiteral("name"), named ? group.name : sidebarRowsText("Servers")},
                       {QStringLiteral("group"), group.name},
                       {QStringLiteral("foldable"), named},
                       {QStringLiteral("expanded"), expanded},
                       {QStringLiteral("matching"), matching},
                       {QStringLiteral("marks"), marks}};
        add(header);
        if (!expanded)
            return;
        // A server that matches by itself lists everything, so its block gets an empty search. One
        // that is here because of a chat keeps the search: for "web", the server "web-1" passes on
        // "", while "db" with a chat about "web" passes on "web".
        for (const Server &server : visible)
            serverBlock(server, matchesSearch(server, m_options.search) ? QString() : m_options.search);
    }

private:
    // Puts the server's UUID before the key, so chat "7" on two servers makes two rows,
    // "<UUID>/chat/7" for each UUID. Without it `add` would drop the second. The item stays unset,
    // which makes the row unselectable until the caller gives it one.
    SidebarRow row(SidebarRow::Kind kind, const QUuid &server, const QString &key, int depth)
    {
        SidebarRow r;
        r.kind = kind;
        r.serverID = server;
        r.key = uuidText(server) + QLatin1Char('/') + key;
        r.depth = depth;
        return r;
    }

    void serverBlock(const Server &server, const QString &search)
    {
        ServerConnection &connection = m_app.connection(server.id);
        // One listing serves the whole block, so the folded summary, the chats and the forwards
        // come from the same sources and the same search.
        const ServerSection listing(ServerSection::sourcesOf(m_app, server.id), search);
        const bool expanded = SidebarFolding::serverExpanded(m_app, server.id);

        SidebarRow head;
        head.kind = SidebarRow::Kind::server;
        head.key = QStringLiteral("server/") + uuidText(server.id);
        head.serverID = server.id;
        head.item = SidebarItem::server(server.id);
        QVariantList badges;
        // With the VPN views off there is no badge, which also leaves the status line below
        // without the VPN's text.
        const auto vpn = m_options.vpnSwitch ? vpnBadge(m_app, server) : std::nullopt;
        // The flag tells `badges` whether a VPN badge exists, and the entry of that kind is then
        // swapped for the one made here. Reading `*vpn` relies on that kind being listed just when
        // the flag is true. The loop variable is a copy, so the swap leaves the list being walked
        // alone.
        for (ServerBadge badge : ServerRowContent::badges(server, connection, m_app.notices(), vpn.has_value())) {
            if (badge.kind == ServerBadge::Kind::vpn)
                badge = *vpn;
            badges << badgeData(badge);
        }
        // The connection's own status line wins and the VPN's detail fills in when there is none.
        // The last entry is a pointer to the live connection object, not a copy of its state.
        head.data = {
            {QStringLiteral("name"), server.name},
            {QStringLiteral("glyph"), glyphName(server)},
            {QStringLiteral("expanded"), expanded},
            {QStringLiteral("badges"), badges},
            {QStringLiteral("tags"), server.tags()},
            {QStringLiteral("statusLine"), ServerRowContent::statusLine(connection).value_or(vpn ? vpn->detail : QString())},
            {QStringLiteral("helpText"), ServerRowContent::helpText(server, connection)},
            {QStringLiteral("connection"), QVariant::fromValue<QObject *>(&connection)}};
        putTint(head.data, server);
        add(head);

        // A folded server shows at most its forwards line; the early return skips notices, draft,
        // chats and groups alike.
        if (!expanded) {
            if (const auto summary = listing.forwardsSummary()) {
                SidebarRow line = row(SidebarRow::Kind::forwardsSummary, server.id, QStringLiteral("forwardsSummary"), 1);
                line.data = forwardsData(*summary);
                putTint(line.data, server);
                add(line);
            }
            return;
        }
        // Its state comes from the row's own VPN model, which follows the tunnel.
        if (m_options.vpnSwitch && m_app.tunnel().rows().contains(server.id))
            add(row(SidebarRow::Kind::vpn, server.id, QStringLiteral("vpn"), 1));
        // From here the calls follow the order on screen: notices, the draft, views and pages that
        // belong under no listed chat, then the chats and terminals, and last the two folding
        // groups.
        notices(server, connection);
        draft(server);
        for (const FilesItem &view : listing.looseFiles())
            add(filesRow(server, view, false));
        for (const BrowserItem &page : listing.loosePages())
            add(browserRow(server, page, false));
        // Chats and terminals share one list, so they stay mixed in the order the listing gives
        // them.
        for (const ServerEntry &entry : listing.entries()) {
            if (entry.kind == ServerEntry::Kind::terminal) {
                add(terminalRow(server, entry.terminal, false));
                continue;
            }
            const ChatChildren::Under under = listing.children().under(entry.chat.id);
            const bool open = SidebarFolding::openingsExpanded(m_app, server.id, entry.chat.id);
            // A chat with nothing under it passes no fold state at all, which is different from
            // passing "folded": the row then offers no control for showing openings.
            add(chatRow(server, entry.chat, under.isEmpty() ? std::nullopt : std::optional<bool>(open), false));
            // The chat's own row is already added, so folding hides just what is listed beneath
            // it.
            if (under.isEmpty() || !open)
                continue;
            for (const FilesItem &view : under.files)
                add(filesRow(server, view, true));
            for (const BrowserItem &page : under.pages)
                add(browserRow(server, page, true));
            for (const TerminalInfo &terminal : under.terminals)
                add(terminalRow(server, terminal, true));
        }
        forwards(server, listing);
        archived(server, listing);
    }

    // A notice row: its symbol and colour, title, caption, action line, and whether it can be
    // dismissed.
    static QVariantMap noticeData(const QString &symbol, const QString &color, const QString &title, const QString &caption,
                                  const QString &action, bool dismissible)
    {
        return {{QStringLiteral("symbol"), symbol}, {QStringLiteral("color"), color},
                {QStringLiteral("title"), title},   {QStringLiteral("caption"), caption},
                {QStringLiteral("action"), action}, {QStringLiteral("dismissible"), dismissible}};
    }

    // The three tests are independent, so one server can show up to three notices, in this order.
    // Their keys are fixed texts, which lets a notice keep its identity while its wording changes.
    void notices(const Server &server, const ServerConnection &connection)
    {
        if (connection.needsLogin()) {
            SidebarRow r = row(SidebarRow::Kind::loginNotice, server.id, QStringLiteral("notice/login"), 1);
            // Cannot be dismissed; it goes away when the connection no longer needs a login.
            r.data = noticeData(QStringLiteral("key"), QStringLiteral("orange"), sidebarRowsText("Log in to %1").arg(server.name),
                                sidebarRowsText("No key or password was accepted."), sidebarRowsText("Log In…"), false);
            add(r);
        }
        if (DaemonNotices::showsSandboxNotice(connection, m_app.notices())) {
            // Set-up can fix it only where lingering applies (not on macOS or Windows hosts).
            const bool fixable = connection.lingerApplies();
            SidebarRow r = row(SidebarRow::Kind::sandboxNotice, server.id, QStringLiteral("notice/sandbox"), 1);
            // Where set-up cannot help, the notice turns to a muted shield and has an empty
            // action, but can still be dismissed. A missing reason is passed on as an empty text.
            r.data = noticeData(fixable ? QStringLiteral("exclamationmark.shield.fill") : QStringLiteral("shield.slash"),
                                fixable ? QStringLiteral("orange") : QStringLiteral("secondary"), DaemonNotices::sandboxTitle(),
                                DaemonNotices::sandboxDetail(DaemonNotices::unsandboxedReason(connection).value_or(QString())),
                                fixable ? sidebarRowsText("Set Up…") : QString(), true);
            add(r);
        }
        if (DaemonNotices::showsLingerNotice(connection, m_app.notices())) {
            SidebarRow r = row(SidebarRow::Kind::lingerNotice, server.id, QStringLiteral("notice/linger"), 1);
            // The caption is left empty and the detail text takes the place of the action line.
            r.data = noticeData(QStringLiteral("moon.zzz"), QStringLiteral("orange"), DaemonNotices::lingerTitle(server.name),
                                QString(), DaemonNotices::lingerRowDetail(), true);
            add(r);
        }
    }

    // The app model has one draft, shown under the server its session connection belongs to; a
    // draft without a connection appears nowhere. The row's key contains the server, but its item
    // does not, so the draft stays the selected item when it moves to another server.
    void draft(const Server &server)
    {
        SessionModel *draft = m_app.draft();
        const SessionConnection *connection = draft ? draft->connection.data() : nullptr;
        if (!connection || connection->serverID() != server.id)
            return;
        SidebarRow r = row(SidebarRow::Kind::draft, server.id, QStringLiteral("draft"), 1);
        r.item = SidebarItem::draft();
        r.data = {{QStringLiteral("title"), sidebarRowsText("New chat")}};
        add(r);
    }

    SidebarRow filesRow(const Server &server, const FilesItem &view, bool nested)
    {
        // Nesting is left out of the key. When a view moves between a chat and the server's level,
        // its row keeps its identity and just its depth and data differ.
        SidebarRow r = row(SidebarRow::Kind::files, server.id, QStringLiteral("files/") + uuidText(view.id), nested ? 2 : 1);
        r.item = SidebarItem::files(FilesSelection{server.id, view.id});
        // Under its chat the note would repeat the row above, so it is looked up just at the
        // server's level.
        const auto note = nested ? std::nullopt : FilesRowContent::chatNote(view, m_app);
        r.data = {{QStringLiteral("title"), view.title()},
                  {QStringLiteral("helpText"), FilesRowContent::helpText(view, m_app.store(), m_options.homePath)},
                  {QStringLiteral("chatNote"), note ? sidebarRowsText("from %1").arg(*note) : QString()},
                  {QStringLiteral("nested"), nested}};
        return r;
    }

    // A document's path on the server; a server-local page's host and port "on" its server;
    // else the whole address.
    static QString browserHelpText(const Server &server, const BrowserItem &page)
    {
        // This test has to come first: the address is dereferenced below and is expected to be
        // there for web entries.
        if (!page.kind.isWeb())
            return page.kind.path;
        const QUrl &url = *page.kind.url;
        if (browser::localPort(url))
            return browser::hostAndPort(url) + QStringLiteral(" on ") + server.name;
        return url.toString();
    }

    SidebarRow browserRow(const Server &server, const BrowserItem &page, bool nested)
    {
        SidebarRow r = row(SidebarRow::Kind::browser, server.id, QStringLiteral("browser/") + uuidText(page.id), nested ? 2 : 1);
        r.item = SidebarItem::browser(BrowserSelection{server.id, page.id});
        // Beside its title at the server's level: the chat the entry belongs to.
        std::optional<QString> caption;
        // A nested entry already stands under its chat and gets no caption.
        if (!nested)
            caption = m_app.chatTitle(ChatOpening::browser(server.id, page.id), page.fromChat);
        // Documents take their symbol from their title, web pages share the globe.
        r.data = {{QStringLiteral("title"), page.title()},
                  {QStringLiteral("itemId"), uuidText(page.id)},
                  {QStringLiteral("web"), page.kind.isWeb()},
                  {QStringLiteral("symbol"), page.kind.isWeb() ? QStringLiteral("globe") : fileSymbol(page.title())},
                  {QStringLiteral("caption"), caption.value_or(QString())},
                  {QStringLiteral("helpText"), browserHelpText(server, page)},
                  // While the agent asks the person something on the page.
                  {QStringLiteral("waiting"), m_app.browserAgent().isAsking(page.id)},
                  {QStringLiteral("nested"), nested}};
        return r;
    }

    SidebarRow terminalRow(const Server &server, const TerminalInfo &terminal, bool nested)
    {
        SidebarRow r = row(SidebarRow::Kind::terminal, server.id, QStringLiteral("terminal/") + terminal.id, nested ? 2 : 1);
        r.item = SidebarItem::terminal(TerminalSelection{server.id, terminal.id});
        // Beside its title: the chat it belongs to (not under that chat), else "This device only" for
        // a live shell of this device's own SSH session.
        std::optional<QString> caption;
        if (!nested)
            caption = m_app.chatTitle(ChatOpening::terminal(server.id, terminal.id), terminal.fromChat);
        // Nested terminals reach this test too, as they looked for no chat title. A live terminal
        // "ssh-4" under a chat therefore reads "This device only"; once it has ended, the caption
        // is empty.
        if (!caption && terminal.id.startsWith(QLatin1String("ssh-")) && !terminal.isEnded())
            caption = sidebarRowsText("This device only");
        r.data = {{QStringLiteral("title"), terminal.title},
                  {QStringLiteral("ended"), terminal.isEnded()},
                  {QStringLiteral("caption"), caption.value_or(QString())},
                  {QStringLiteral("helpText"), terminal.statusLabel()},
                  {QStringLiteral("updatedAt"), terminal.updatedAt.toQDateTime()},
                  {QStringLiteral("nested"), nested}};
        return r;
    }

    // `fold` has three states: none for nothing to unfold, true for openings shown, false for
    // openings hidden. They become two entries: none gives expandable false and expanded false,
    // while false gives expandable true and expanded false.
    SidebarRow chatRow(const Server &server, const SessionInfo &chat, std::optional<bool> fold, bool archived)
    {
        // Archiving a chat changes its key, so the list sees one row go and another come, at depth
        // 2 under the archived label. The item stays the same, so the chat remains selected across
        // the move.
        SidebarRow r = row(SidebarRow::Kind::chat, server.id,
                           (archived ? QStringLiteral("archived/") : QStringLiteral("chat/")) + chat.id, archived ? 2 : 1);
        r.item = SidebarItem::session(SessionSelection{server.id, chat.id});
        SessionRowContent content{chat, server, fold, m_options.chatIcons, false};
        const SessionStatusMark mark = SessionRowContent::statusMark(chat);
        r.data = {{QStringLiteral("title"), content.title()},
                  {QStringLiteral("bold"), content.bold()},
                  {QStringLiteral("symbol"), mark.symbol},
                  {QStringLiteral("color"), mark.color},
                  {QStringLiteral("pulsing"), mark.pulsing},
                  {QStringLiteral("markLabel"), mark.accessibilityLabel},
                  {QStringLiteral("showsWren"), content.showsWren()},
                  {QStringLiteral("serverID"), uuidText(server.id)},
                  {QStringLiteral("sessionID"), chat.id},
                  {QStringLiteral("updatedAt"), chat.updatedAt.toQDateTime()},
                  {QStringLiteral("helpText"), content.helpText()},
                  {QStringLiteral("expandable"), fold.has_value()},
                  {QStringLiteral("expanded"), fold.value_or(false)},
                  {QStringLiteral("archived"), archived}};
        putTint(r.data, server);
        return r;
    }

    // Shared by the line under a folded server and by the label of the forwards group, so both
    // word their counts alike; the group adds its own "expanded" entry.
    static QVariantMap forwardsData(const ForwardCounts &counts)
    {
        return {{QStringLiteral("title"), forwardsTitle(counts)},
                {QStringLiteral("count"), counts.count},
                {QStringLiteral("on"), counts.on}};
    }

    void forwards(const Server &server, const ServerSection &listing)
    {
        // Either kind of forward is enough for the label to appear.
        if (listing.forwards().isEmpty() && listing.pageForwards().isEmpty())
            return;
        const bool open = SidebarFolding::forwardsExpanded(m_app, server.id);
        SidebarRow label = row(SidebarRow::Kind::forwardsGroup, server.id, QStringLiteral("forwards"), 1);
        label.data = forwardsData(listing.forwardsGroupCounts());
        label.data.insert(QStringLiteral("expanded"), open);
        add(label);
        if (!open)
            return;
        // Saved forwards come before those started for pages. They carry an item and can be
        // selected.
        for (const SavedForward &forward : listing.forwards()) {
            SidebarRow r = row(SidebarRow::Kind::forward, server.id, QStringLiteral("forward/") + uuidText(forward.id), 2);
            r.item = SidebarItem::forward(ForwardSelection{server.id, forward.id});
            r.data = {{QStringLiteral("title"), ServerSection::forwardName(forward)},
                      {QStringLiteral("serverName"), server.name},
                      {QStringLiteral("forwardId"), uuidText(forward.id)},
                      {QStringLiteral("on"), listing.forwardIsOn(forward.id)}};
            add(r);
        }
        for (const PageForward &forward : listing.pageForwards()) {
            // No item is set, so a page's forward can be seen but not selected, and SidebarRowMenu
            // gives it no menu.
            SidebarRow r = row(SidebarRow::Kind::pageForward, server.id,
                               QStringLiteral("pageForward/") + uuidText(forward.forward.id), 2);
            r.data = {{QStringLiteral("title"), ServerSection::pageForwardText(forward)},
                      {QStringLiteral("serverName"), server.name},
                      {QStringLiteral("forwardId"), uuidText(forward.forward.id)}};
            add(r);
        }
    }

    // The label shows how many archived chats the listing holds even while folded, and is absent
    // when there are none.
    void archived(const Server &server, const ServerSection &listing)
    {
        const QList<SessionInfo> &chats = listing.archivedChats();
        if (chats.isEmpty())
            return;
        const bool open = SidebarFolding::archivedExpanded(m_app, server.id);
        SidebarRow label = row(SidebarRow::Kind::archivedGroup, server.id, QStringLiteral("archived"), 1);
        label.data = {{QStringLiteral("title"), archivedTitle(int(chats.size()))},
                      {QStringLiteral("count"), int(chats.size())},
                      {QStringLiteral("expanded"), open}};
        add(label);
        if (!open)
            return;
        // No fold state is passed, so an archived chat offers no openings to show or hide.
        for (const SessionInfo &chat : chats)
            add(chatRow(server, chat, std::nullopt, true));
    }

    AppModel &m_app;
    const Options &m_options;
    QSet<QString> m_keys;
};

} // namespace

QList<SidebarRow> build(AppModel &app, const Options &options)
{
    // Every server's connection object exists before the groups are read: finding one missing
    // in the middle of the list would change what the list is made from while it is made.
    for (const Server &server : app.store().servers())
        app.connection(server.id);
    // Read after the loop above, so the groups already reflect whatever making the connections
    // changed.
    const QList<ServerGroup> groups = app.serverGroups();
    Builder builder(app, options);
    for (const ServerGroup &group : groups)
        builder.group(group);
    return builder.rows;
}

// Compares the server's own texts: name, group and tags. A search for a group's name therefore
// matches each server in it, and `group` then lists those servers whole. An empty search matches
// every server.
bool matchesSearch(const Server &server, const QString &search)
{
    if (search.isEmpty())
        return true;
    if (ServerSection::matches(server.name, search) || ServerSection::matches(server.group, search))
        return true;
    for (const QString &tag : server.tags())
        if (ServerSection::matches(tag, search))
            return true;
    return false;
}

bool isVisible(AppModel &app, const Server &server, const QString &search)
{
    // The tag filter is tested first and a search cannot overrule it: with the filter "prod", a
    // server named "db" without that tag stays hidden even when "db" is searched for.
    if (const auto &tag = app.tagFilter(); tag && !server.hasTag(*tag))
        return false;
    if (matchesSearch(server, search))
        return true;
    // A server that does not match by itself still shows when one of its chats does; the first hit
    // is enough.
    for (const SessionInfo &chat : app.connection(server.id).sessions())
        if (ServerSection::matches(ServerSection::chatText(chat), search))
            return true;
    return false;
}

QString forwardsTitle(const ForwardCounts &counts)
{
    QString title = QStringLiteral("Forwards (") + QString::number(counts.count) + QLatin1Char(')');
    // The second part appears once something is on: 3 forwards with 1 on give "Forwards (3) · 1
    // on", and with none on just "Forwards (3)".
    if (counts.on >= 1)
        title += QStringLiteral(" · ") + QString::number(counts.on) + QStringLiteral(" on");
    return title;
}

// Untranslated, a count of 4 gives "Archived (4)".
QString archivedTitle(int count)
{
    return sidebarRowsText("Archived (%1)").arg(count);
}

} // namespace SidebarRows
