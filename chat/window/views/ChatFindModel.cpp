/*
 * Ties the search in one chat to the transcript that draws its marks and to the scrolling that
 * shows a match. The session, context and paging may each be null and may be set in differing
 * order, so the handlers do nothing while a part they need is missing. A new session gets a new
 * ChatFind, whose signals drive the marks and the jump; open tool cards flow the other way, from
 * the context through m_openTools into the search.
 */
#include "chat/window/views/ChatFindModel.h"

#include "chat/session/SessionModel.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/window/ChatViewState.h"
#include "chat/window/OpenTools.h"
#include "core/Clock.h"

ChatFindModel::ChatFindModel(QObject *parent) : QObject(parent), m_openTools(std::make_unique<OpenTools>()) {}

// Defined here because deleting through the unique_ptr needs OpenTools as a complete type, and the
// header just declares it.
ChatFindModel::~ChatFindModel() = default;

void ChatFindModel::setSession(SessionModel *session)
{
    if (session == m_session)
        return;
    m_session = session;
    m_find.reset();
    if (session) {
        m_find = std::make_unique<ChatFind>(ChatFind::Source::chat(session), m_openTools.get());
        connect(m_find.get(), &ChatFind::highlightChanged, this, &ChatFindModel::highlightChanged);
        connect(m_find.get(), &ChatFind::requestChanged, this, &ChatFindModel::showRequest);
        // Both callbacks run after this setup, so they read m_paging and m_session afresh and give
        // an empty answer once either is gone.
        m_find->rowInSight = [this]() -> std::optional<QString> {
            if (!m_paging || !m_session || m_paging->scroll().following())
                return std::nullopt;
            const auto place = m_paging->scroll().place(*m_session);
            return place ? std::optional<QString>(place->rowID) : std::nullopt;
        };
        m_find->placeNow = [this] {
            if (!m_paging || !m_session)
                return ChatPlace{};
            return m_paging->scroll().place(*m_session).value_or(ChatPlace{});
        };
    }
    Q_EMIT findChanged();
}

void ChatFindModel::setContext(TranscriptContext *context)
{
    if (context == m_context)
        return;
    disconnect(m_contextTools);
    m_context = context;
    if (context) {
        context->setSharesOpenTools(true);
        m_contextTools = connect(context, &TranscriptContext::openToolsChanged, this, &ChatFindModel::syncOpenTools);
        // Pulled once by hand: the signals report later changes, and the new context has not yet
        // been given the current marks.
        syncOpenTools();
        highlightChanged();
    }
    Q_EMIT contextChanged();
}

void ChatFindModel::setPaging(ChatViewState *paging)
{
    if (paging == m_paging)
        return;
    m_paging = paging;
    Q_EMIT pagingChanged();
}

void ChatFindModel::syncOpenTools()
{
    if (!m_context)
        return;
    const QStringList ids = m_context->openTools();
    m_openTools->setIds(QSet<QString>(ids.cbegin(), ids.cend()));
}

void ChatFindModel::highlightChanged()
{
    if (m_context && m_find)
        m_context->setFindHighlight(m_find->highlight());
}

void ChatFindModel::showRequest()
{
    if (!m_find || !m_find->request() || !m_find->isOpen() || !m_paging || !m_session)
        return;
    const QString row = m_find->request()->match.row;
    // The hold is set before showRow() and the scroll signal. A match in settled row 3 calls
    // showRow(3) first; a row that is not settled goes straight to the scroll.
    m_paging->scroll().holdForJump(Clock::current().now());
    const auto &settled = m_session->settledRows();
    for (int i = 0; i < settled.size(); ++i) {
        if (settled[i].id() == row) {
            m_paging->showRow(i);
            break;
        }
    }
    Q_EMIT m_paging->scrollRowToTop(row);
}
