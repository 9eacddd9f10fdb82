/*
 * Turns one transcript item into the map of texts, flags and opaque values that its view binds to.
 * Setting an item stores its kind and id, then rebuilds the map and looks up the find marks; the
 * context and its session trigger the same two steps through signal connections. The map is built
 * by static functions that read the item and an optional context and keep no state, while the
 * object holds the last results and signals new values or marks only when they differ. Kind and id
 * must be stored before either step, since the signal handlers and the marks lookup read them.
 */
#include "chat/transcript/views/ItemData.h"

#include "chat/reply/MarkdownText.h"
#include "chat/session/SessionModel.h"
#include "chat/session/TranscriptItem.h"
#include "chat/transcript/ClipBudgets.h"
#include "chat/transcript/PeerTexts.h"
#include "chat/transcript/PlanGoalTexts.h"
#include "chat/transcript/ToolCallTexts.h"
#include "chat/transcript/TranscriptItemTexts.h"
#include "chat/transcript/TranscriptRowList.h"
#include "chat/transcript/UserMessageTexts.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/transcript/views/TranscriptRules.h"
#include "chat/transcript/views/ValueRefs.h"
#include "core/LocaleText.h"
#include "core/Overloaded.h"

namespace {

// An absent text becomes an invalid QVariant, which QML reads as undefined, while a text that is
// present but empty stays a string, so a view can tell the two apart.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The pictures keep their order and go in as opaque ChatPicture values; without pictures the
// result is an empty list, not undefined.
QVariantList pictureList(const QList<ChatPicture> &pictures)
{
    QVariantList list;
    for (const ChatPicture &picture : pictures)
        list.append(QVariant::fromValue(picture));
    return list;
}

// A message with `from` set gets its whole map from PeerTexts and returns early, so a key added
// further down does not reach it. A null context counts as having no server.
QVariantMap userValues(const UserMessageItem &message, const TranscriptContext *context)
{
    QVariantMap values;
    const auto serverID = context ? context->serverID() : std::nullopt;
    if (message.from)
        return PeerTexts::received(message, serverID.has_value());
    values[QStringLiteral("peer")] = false;
    // This value and the goal below are undefined when they do not apply, so a view tests for
    // presence and never has to compare with an empty label.
    values[QStringLiteral("repeat")] = message.fromSchedule ? QVariant(repeatLabel(message.at)) : QVariant();
    values[QStringLiteral("goal")] = message.startsGoal ? QVariant(goalLabel(message.goalMinutes)) : QVariant();
    values[QStringLiteral("pictures")] = pictureList(message.pictures());
    QVariantList files;
    // The files row needs the chat's server: without a connection it is left out.
    if (serverID) {
        // The size test asks for presence, not for the number: a missing size is undefined, while
        // a known size of 0 still gets its byte text.
        for (const MessageFile &file : message.files())
            files.append(QVariantMap{
                {QStringLiteral("name"), file.name},
                {QStringLiteral("size"), file.size ? QVariant(LocaleText::byteCount(*file.size)) : QVariant()},
            });
    }
    values[QStringLiteral("files")] = files;
    QVariantList texts;
    // Label and preview are worked out for short parts too; `long` tells the view whether the part
    // counts as long. `leaf` is the name by which find marks refer to this part's text.
    for (const UserTextPart &part : userTextParts(message))
        texts.append(QVariantMap{{QStringLiteral("text"), part.text},
                                 {QStringLiteral("pasted"), part.pasted},
                                 {QStringLiteral("leaf"), part.findLeaf},
                                 {QStringLiteral("long"), isLongUserText(part.text)},
                                 {QStringLiteral("label"), longUserTextLabel(part.text, part.pasted)},
                                 {QStringLiteral("preview"), longUserTextPreview(part.text)}});
    values[QStringLiteral("texts")] = texts;
    return values;
}

// Header keys are worked out from the call directly, body keys from a single toolCallBody result,
// so the output, its line count and its footer agree with each other.
QVariantMap toolValues(const ToolCallItem &call)
{
    QVariantMap values;
    const QString title = headerTitle(call);
    const auto subtitle = headerSubtitle(call);
    values[QStringLiteral("id")] = call.id;
    values[QStringLiteral("title")] = title;
    // `title` keeps the full text, while `titleOpen` holds only what fits the tool header's clip
    // budget.
    values[QStringLiteral("titleOpen")] = ClipBudgets::toolHeader.clip(title).shown;
    values[QStringLiteral("subtitle")] = optionalText(subtitle);
    // Clipping needs a text to work on, so a missing subtitle is tested first and leaves both
    // subtitle keys undefined.
    values[QStringLiteral("subtitleOpen")] = subtitle ? QVariant(ClipBudgets::toolHeader.clip(*subtitle).shown) : QVariant();
    values[QStringLiteral("symbol")] = kindSymbol(call);
    // There is no default branch: a mark added to ToolStatusMark without a case here would leave
    // `status` out of the map.
    switch (statusMark(call)) {
    case ToolStatusMark::completed:
        values[QStringLiteral("status")] = QStringLiteral("completed");
        break;
    case ToolStatusMark::failed:
        values[QStringLiteral("status")] = QStringLiteral("failed");
        break;
    case ToolStatusMark::working:
        values[QStringLiteral("status")] = QStringLiteral("working");
        break;
    }
    values[QStringLiteral("images")] = pictureList(call.images);
    const ToolCallBody body = toolCallBody(call);
    values[QStringLiteral("command")] = cleanedTitle(call.title);
    values[QStringLiteral("commandShowAllLines")] = body.commandShowAllLines ? QVariant(*body.commandShowAllLines) : QVariant();
    // `output` below turns a missing output into an empty string, so this flag is the only thing
    // that separates a call without output from one whose output is empty.
    values[QStringLiteral("hasOutput")] = body.output.has_value();
    values[QStringLiteral("output")] = body.output.value_or(QString());
    values[QStringLiteral("outputLines")] = body.outputLines;
    // Indexed by the numeric value of `body.footer`: 0 gives "none", 1 "showAll", 2 "wholeOutput".
    // The names must stay in the enum's order, and a new enum value needs a name here or the index
    // runs past the array.
    static const char *footers[] = {"none", "showAll", "wholeOutput"};
    values[QStringLiteral("footer")] = QString::fromLatin1(footers[int(body.footer)]);
    values[QStringLiteral("fetchRow")] = body.fetchRow;
    // Presence decides again, so a stored 0 reaches the view as 0 and not as undefined.
    values[QStringLiteral("trimmedSeq")] = call.trimmedSeq ? QVariant(*call.trimmedSeq) : QVariant();
    QVariantList diffs;
    for (const ToolCallItem::Diff &diff : call.diffs)
        diffs.append(QVariant::fromValue(diff));
    values[QStringLiteral("diffs")] = diffs;
    return values;
}

// Notices for which noticeLine gives a line end in the first branch with the view "line". The rest
// are told apart by their kind, and each sets `view` first of all, which says what other keys to
// expect.
QVariantMap noticeValues(const NoticeItem &notice, const TranscriptContext *context)
{
    QVariantMap values;
    if (const auto line = noticeLine(notice)) {
        // Indexed by the number of `line->style`, so the order has to match that enum: style 1,
        // for example, gives "calloutRed".
        static const char *styles[] = {"captionSecondary", "calloutRed", "captionTertiary"};
        values[QStringLiteral("view")] = QStringLiteral("line");
        values[QStringLiteral("symbol")] = line->symbol;
        values[QStringLiteral("text")] = line->text;
        values[QStringLiteral("style")] = QString::fromLatin1(styles[int(line->style)]);
        values[QStringLiteral("selectable")] = line->selectable;
        return values;
    }
    // Null without a context and also when the context has no session, so the branches below have
    // to work without one.
    const SessionModel *session = context ? context->session() : nullptr;
    // The generic handler at the end takes every kind without a handler of its own and gives it
    // the view "none". A new kind of notice therefore compiles without a change here but gets no
    // texts.
    std::visit(Overloaded{
                   [&](const NoticeItem::SwitchedAgent &n) {
                       // At most the session's last agent switch counts as latest. When another
                       // switch follows, lastAgentSwitchIDChanged rebuilds this notice, and its
                       // text is then made with `latest` false.
                       const bool latest = session && session->lastAgentSwitchID() == notice.id;
                       values[QStringLiteral("view")] = QStringLiteral("switch");
                       values[QStringLiteral("text")] = switchText(n.name, latest, session ? session->info() : SessionInfo(),
                                                                   session ? session->pendingModelName() : std::nullopt);
                   },
                   [&](const NoticeItem::Forked &n) {
                       const auto serverID = context ? context->serverID() : std::nullopt;
                       // A server ID can only have come from a context, so `context` is not null
                       // where it is dereferenced. Without a server no source chat is looked for
                       // and the caption gets none.
                       const auto source = serverID ? forkSource(n.from, context->listedChats(), {})
                                                    : std::optional<SessionInfo>();
                       values[QStringLiteral("view")] = QStringLiteral("forked");
                       values[QStringLiteral("text")] = forkedCaption(n.title, source);
                       values[QStringLiteral("from")] = n.from;
                       // A source that is not found leaves the caption in place but turns opening
                       // off.
                       values[QStringLiteral("canOpen")] = serverID.has_value() && source.has_value();
                   },
                   [&](const NoticeItem::AgentOutdatedNotice &n) {
                       values[QStringLiteral("view")] = QStringLiteral("agentOutdated");
                       values[QStringLiteral("agent")] = n.outdated.agent;
                       values[QStringLiteral("text")] = n.outdated.message;
                       values[QStringLiteral("updateTo")] = optionalText(n.outdated.updateTo);
                   },
                   [&](const NoticeItem::RootRefused &n) {
                       const RootFixAction action = rootFixAction(n.fix);
                       values[QStringLiteral("view")] = QStringLiteral("rootRefused");
                       values[QStringLiteral("agent")] = n.agent;
                       values[QStringLiteral("text")] = n.message;
                       values[QStringLiteral("action")] = action.action;
                       values[QStringLiteral("actionTitle")] = action.title;
                       values[QStringLiteral("canAct")] = context && context->serverID().has_value();
                   },
                   [&](const NoticeItem::ConnectionRequest &n) {
                       values[QStringLiteral("view")] = QStringLiteral("connectionRequest");
                       values[QStringLiteral("text")] = n.reason;
                       // Connect… needs the chat's connections, which the chat view adds.
                       values[QStringLiteral("canConnect")] = false;
                   },
                   [&](const NoticeItem::ConnectionsChanged &n) {
                       values[QStringLiteral("view")] = QStringLiteral("connectionsChanged");
                       values[QStringLiteral("text")] = n.text;
                       values[QStringLiteral("gained")] = n.gained;
                       // An empty list rather than a missing key, so a view can take its length
                       // without a test.
                       values[QStringLiteral("ends")] = QVariantList();
                   },
                   [&](const auto &) { values[QStringLiteral("view")] = QStringLiteral("none"); },
               },
               notice.kind);
    return values;
}

} // namespace

ItemData::ItemData(QObject *parent) : QObject(parent) {}

ItemData::~ItemData() = default;

void ItemData::setItem(const QVariant &item)
{
    // An equal valid item is ignored. An invalid one is let through even if the stored item is
    // invalid too, so clearing emits itemChanged each time.
    if (m_item == item && m_item.isValid())
        return;
    m_item = item;
    const auto *value = valueIn<TranscriptItem>(m_item);
    m_kind = value ? TranscriptRowList::kindName(*value) : QString();
    m_id = value ? value->id() : QString();
    // Listeners run before the next two steps: during this signal `kind` and `itemId` are already
    // new, while `values` and `marks` are still those of the previous item.
    Q_EMIT itemChanged();
    rebuild();
    updateMarks();
}

void ItemData::setContext(TranscriptContext *context)
{
    if (m_context == context)
        return;
    // The old context's connections have to go first, or its signals would go on triggering
    // rebuilds for an item that now belongs to another context.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_context = context;
    if (context) {
        m_connections << connect(context, &TranscriptContext::findChanged, this, &ItemData::updateMarks);
        m_connections << connect(context, &TranscriptContext::chatsChanged, this, &ItemData::rebuild);
        // The kind is read when the signal arrives, not when the connection is made, so setItem
        // can change the item without connecting again.
        m_connections << connect(context, &TranscriptContext::peersChanged, this, [this] {
            if (m_kind == QLatin1String("user") || m_kind == QLatin1String("peerOut") || m_kind == QLatin1String("notice"))
                rebuild();
        });
        m_connections << connect(context, &TranscriptContext::sessionChanged, this, &ItemData::followSession);
    }
    // Needed for a null context as well: it drops the old session's connections, and the rebuild
    // at its end is what brings `values` in line with the new context.
    followSession();
    Q_EMIT contextChanged();
    updateMarks();
}

// Moves the connections to the context's current session. It runs when the context is replaced and
// when the same context gets another session, hence the separate list, which can be cleared
// without touching the context's connections.
void ItemData::followSession()
{
    for (const auto &connection : std::as_const(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    // The session's fields that notices read.
    if (SessionModel *session = m_context ? m_context->session() : nullptr) {
        // The three signals can share one loop because their member pointer types are the same; a
        // signal with other parameters would need its own connect.
        for (auto signal :
             {&SessionModel::lastAgentSwitchIDChanged, &SessionModel::pendingModelNameChanged, &SessionModel::infoChanged})
            m_sessionConnections << connect(session, signal, this, [this] {
                if (m_kind == QLatin1String("notice"))
                    rebuild();
            });
    }
    // Not limited to notices, because setContext relies on this call to rebuild items of every
    // kind.
    rebuild();
}

// Static, so the map of an item can be had without an ItemData object and comes out the same as
// the one a view binds to.
QVariantMap ItemData::valuesFor(const TranscriptItem &item, const TranscriptContext *context)
{
    QVariantMap values = ownValues(item, context);
    // The peer looks are optional and run last, on the finished map, so they can build on the keys
    // that ownValues has set.
    if (context && context->peerLooks())
        context->peerLooks()(item, values);
    return values;
}

// There is no generic handler here, unlike in noticeValues: a new kind of item has to be given one
// before this compiles. Approvals and questions return an empty map, as their cards work from the
// item itself.
QVariantMap ItemData::ownValues(const TranscriptItem &item, const TranscriptContext *context)
{
    return item.visit(Overloaded{
        [&](const UserMessageItem &message) { return userValues(message, context); },
        [](const AgentMessageItem &message) {
            // The text goes on to the reply's view untouched by the script engine.
            return QVariantMap{{QStringLiteral("id"), message.id},
                               {QStringLiteral("text"), QVariant::fromValue(MarkdownText{message.text})}};
        },
        [](const ThoughtItem &thought) {
            const QString text = thought.text;
            // Both the full text and the clipped one go out, with the line counts, so the view can
            // unfold the thought without another call.
            const ClippedText clip = ClipBudgets::thought.clip(text);
            return QVariantMap{{QStringLiteral("text"), text},
                               {QStringLiteral("shown"), clip.shown},
                               {QStringLiteral("totalLines"), clip.totalLines},
                               {QStringLiteral("hiddenLines"), clip.hiddenLines}};
        },
        [](const ToolCallItem &call) { return toolValues(call); },
        [](const PlanItem &plan) {
            QVariantList entries;
            for (const PlanEntry &entry : plan.entries) {
                const PlanStepLook look = planStepLook(entry);
                entries.append(QVariantMap{{QStringLiteral("content"), entry.content},
                                           {QStringLiteral("symbol"), look.symbol},
                                           {QStringLiteral("symbolTint"), QString::fromLatin1(tintName(look.symbolTint))},
                                           {QStringLiteral("struck"), look.struck},
                                           {QStringLiteral("textTint"), QString::fromLatin1(tintName(look.textTint))}});
            }
            return QVariantMap{{QStringLiteral("entries"), entries}};
        },
        [](const ApprovalItem &) { return QVariantMap(); },
        [](const QuestionItem &) { return QVariantMap(); },
        [](const GoalItem &goal) {
            const GoalHeader header = goalHeader(goal.goal);
            return QVariantMap{{QStringLiteral("header"), header.text},
                               {QStringLiteral("symbol"), header.symbol},
                               {QStringLiteral("tint"), QString::fromLatin1(tintName(header.tint))},
                               {QStringLiteral("text"), goal.goal.text},
                               {QStringLiteral("message"), optionalText(goal.goal.message)}};
        },
        [&](const NoticeItem &notice) { return noticeValues(notice, context); },
        [](const PeerOutItem &out) { return PeerTexts::sent(out); },
    });
}

// Without an item the map is empty, which also clears what the previous item showed.
void ItemData::rebuild()
{
    const auto *value = valueIn<TranscriptItem>(m_item);
    QVariantMap values = value ? valuesFor(*value, m_context) : QVariantMap();
    // Many signals lead here without changing anything, and this test keeps the bindings quiet
    // then. It compares opaque values through their type's equality operator; Qt counts values of
    // a type without one as different, so such a type would signal on every rebuild.
    if (values == m_values)
        return;
    m_values = std::move(values);
    Q_EMIT valuesChanged();
}

void ItemData::updateMarks()
{
    // Marks are looked up by item id. Without a context or an id there is nothing to look up, and
    // the value for "no marks" replaces any earlier marks.
    const QVariant marks = TranscriptRules::marksValue(m_context && !m_id.isEmpty() ? m_context->marksFor(m_id) : std::nullopt);
    if (marks == m_marks)
        return;
    m_marks = marks;
    Q_EMIT marksChanged();
}
