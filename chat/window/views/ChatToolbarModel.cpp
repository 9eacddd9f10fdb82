/*
 * Derives a chat toolbar's texts, title width, folding and menu from the session, the area's width
 * and the shared ChatToolbarSizes. The view feeds real widths back through measureAnchor() and
 * fitTrailing(), which hand them to measureToolbar(); a change in the shared sizes then arrives as
 * changed(), so the bound properties are read again. That makes a loop between layout and
 * measuring, which is kept finite by comparing before signalling and by the counter m_again.
 */
#include "chat/window/views/ChatToolbarModel.h"

#include "chat/session/SessionModel.h"
#include "chat/window/ChatWindowCommands.h"
#include "app/model/AppModel.h"
#include "core/TaskHandle.h"
#include "servers/views/EngineApp.h"

ChatToolbarModel::ChatToolbarModel(QObject *parent) : QObject(parent)
{
    // The sizes are shared by the toolbars, so a width measured in one also refreshes the others.
    auto &sizes = ChatToolbarSizes::shared();
    connect(&sizes, &ChatToolbarSizes::valuesChanged, this, &ChatToolbarModel::changed);
    connect(&sizes, &ChatToolbarSizes::anchorExtrasChanged, this, &ChatToolbarModel::changed);
}

ChatToolbarModel::~ChatToolbarModel()
{
    m_recheck.cancel();
}

void ChatToolbarModel::setSession(SessionModel *session)
{
    if (session == m_session)
        return;
    for (const auto &c : std::as_const(m_sessionConnections))
        disconnect(c);
    m_sessionConnections.clear();
    m_session = session;
    if (session) {
        m_sessionConnections << connect(session, &SessionModel::infoChanged, this, &ChatToolbarModel::changed);
        m_sessionConnections << connect(session, &SessionModel::isDraftChanged, this, &ChatToolbarModel::changed);
    }
    Q_EMIT changed();
}

void ChatToolbarModel::setAreaWidth(double width)
{
    if (width == m_areaWidth)
        return;
    m_areaWidth = width;
    // A new width makes earlier readings stale, so the count of repeated measurements starts over.
    // setButtonsAtStart() does the same.
    m_again = 0;
    Q_EMIT changed();
}

void ChatToolbarModel::setButtonsAtStart(bool atStart)
{
    if (atStart == m_buttonsAtStart)
        return;
    m_buttonsAtStart = atStart;
    m_again = 0;
    Q_EMIT changed();
}

QString ChatToolbarModel::chatID() const
{
    // A draft gives an empty id here although its info may carry one; callers can take an empty
    // string as no chat on the daemon.
    return m_session && !isDraft() ? m_session->info().id : QString();
}

bool ChatToolbarModel::isDraft() const
{
    return m_session && m_session->isDraft();
}

QString ChatToolbarModel::title() const
{
    return m_session ? chatTitle(m_session->info().title) : QString();
}

std::optional<ChatArea> ChatToolbarModel::area() const
{
    // The width starts at -1, meaning no area is known yet; 0 is already a real width.
    if (m_areaWidth < 0)
        return std::nullopt;
    return ChatArea{m_areaWidth, m_buttonsAtStart};
}

ChatToolbarSizes::Values ChatToolbarModel::values() const
{
    const std::optional<QString> id = m_session ? std::optional<QString>(m_session->info().id) : std::nullopt;
    return ChatToolbarSizes::shared().valuesFor(id, 0);
}

double ChatToolbarModel::titleMaximum() const
{
    const std::optional<double> crowdedAt = m_crowdedAt >= 0 ? std::optional<double>(m_crowdedAt) : std::nullopt;
    // The scope operator picks the free function; the bare name would find this method. A negative
    // m_crowdedAt is passed on as no value, so it is not taken for a width.
    return ::titleMaximum(area(), crowdedArea(area(), crowdedAt), values());
}

bool ChatToolbarModel::anchorFolded() const
{
    return ::anchorFolded(area(), values());
}

QStringList ChatToolbarModel::menuEntries() const
{
    QStringList out;
    for (const ChatMenuEntry entry : chatMenuEntries(isDraft(), anchorFolded())) {
        switch (entry) {
        case ChatMenuEntry::rename:
            out << QStringLiteral("rename");
            break;
        case ChatMenuEntry::newBrowserTab:
            out << QStringLiteral("newBrowserTab");
            break;
        case ChatMenuEntry::chatSettings:
            out << QStringLiteral("chatSettings");
            break;
        }
    }
    return out;
}

bool ChatToolbarModel::rename(const QString &draft)
{
    if (!m_session)
        return false;
    // No value means there is nothing to send, and the caller hears false. True says the request
    // was started, not that the daemon accepted it.
    const auto title = renamedTitle(draft, this->title());
    if (!title)
        return false;
    QPointer<SessionModel> session = m_session;
    const QString text = *title;
    startTask("renaming a chat", [session, text](TaskHandle) -> QCoro::Task<void> {
        if (!session)
            co_return;
        auto renaming = session->rename(text);
        co_await std::move(renaming);
    });
    return true;
}

void ChatToolbarModel::newBrowserTab()
{
    if (!m_session || isDraft())
        return;
    if (AppModel *app = EngineApp::of(this))
        app->openBrowserTabBesideChat(m_session->info().id, QUuid(m_serverID));
}

AnchorWren ChatToolbarModel::anchorWren() const
{
    AnchorWren wren;
    // A negative slot leaves the field unset, so a missing wren is not measured as one with a
    // negative width.
    if (m_wrenSlot >= 0)
        wren.slot = m_wrenSlot;
    wren.footInSight = m_footWrenInSight;
    wren.footInSightForRoom = m_footWrenInSightForRoom;
    return wren;
}

void ChatToolbarModel::measureAnchor(double anchor, double title, double subtitle, double leading)
{
    if (!m_session)
        return;
    ToolbarReading reading;
    // The leading edge is measured from the chat area's left, so the area itself starts at 0 in
    // this reading.
    reading.anchor = ToolbarReading::Span{leading, anchor};
    reading.anchorMarker = anchor;
    reading.titleMarker = title;
    reading.subtitleMarker = subtitle;
    reading.watchLeft = 0;
    const std::optional<QString> id = isDraft() ? std::nullopt : std::optional<QString>(m_session->info().id);
    if (!measureToolbar(ChatToolbarSizes::shared(), reading, area(), id, anchorWren(), m_again))
        return;
    // One recheck is pending at most: a fresh reading within the 0.3 s replaces the earlier timer.
    // The callback guards the model, which may be gone when the time is up.
    m_recheck.cancel();
    QPointer<ChatToolbarModel> self(this);
    Clock &clock = Clock::current();
    m_recheck = ClockTimer(clock, clock.schedule(seconds(recheckDelay), [self] {
        if (self)
            Q_EMIT self->recheck();
    }));
}

QVariantList ChatToolbarModel::fitTrailing(double room, const QVariantList &items, double width)
{
    QList<TrailingItem> trailing;
    for (const QVariant &value : items) {
        const QVariantMap item = value.toMap();
        trailing.append({item.value(QStringLiteral("width")).toDouble(),
                         item.value(QStringLiteral("part")).toString() == rawValue(ChatToolbarPart::layouts)});
    }
    // The result has one flag per item in the order given, true for an item that moves into the
    // overflow menu.
    const QList<bool> over = overflowingItems(room, trailing, values().between, overflowButton);
    QVariantList out;
    for (const bool flag : over)
        out.append(flag);
    // With an area 600 wide, the first overflow stores 600 and signals once. The layout that
    // follows may overflow at 600 again, but the width is then equal and no further signal goes
    // out, which ends the loop.
    if (over.contains(true)) {
        // Nothing is measured while items overflow; the area is remembered as crowded.
        if (m_areaWidth >= 0 && m_crowdedAt != m_areaWidth) {
            m_crowdedAt = m_areaWidth;
            Q_EMIT changed();
        }
        return out;
    }
    ToolbarReading reading;
    reading.windowWidth = width;
    for (const QVariant &value : items) {
        const QVariantMap item = value.toMap();
        const ToolbarReading::Span span{item.value(QStringLiteral("x")).toDouble(),
                                        item.value(QStringLiteral("width")).toDouble()};
        const auto part = chatToolbarPart(item.value(QStringLiteral("part")).toString());
        // Items without a known part or without a width say nothing about a part's real size, so
        // they are left out of the reading.
        if (!part || span.width <= 0)
            continue;
        if (*part == ChatToolbarPart::layouts)
            reading.layouts = span;
        else if (*part == ChatToolbarPart::tray || *part == ChatToolbarPart::trayFolded) {
            // Both forms of the tray fill the same span, and the flag tells which of them was
            // measured.
            reading.tray = span;
            reading.trayFolded = *part == ChatToolbarPart::trayFolded;
        }
    }
    const std::optional<QString> id = !m_session || isDraft() ? std::nullopt : std::optional<QString>(m_session->info().id);
    measureToolbar(ChatToolbarSizes::shared(), reading, area(), id, anchorWren(), m_again);
    return out;
}
