/*
 * Turns each event into at most three text keys and keeps, for each key, the seqs of its events in
 * increasing order. keysOf alone decides the keys, so adding, replacing and looking up agree on
 * them. append and prepend do not sort or check: the order rests on the caller, and the binary
 * searches in replace and from depend on it.
 */
#include "chat/session/EventRefs.h"

#include "core/Overloaded.h"
#include "chat/session/SessionState.h"

#include <algorithm>

const QString EventRefs::goalWithoutID = QStringLiteral("#goal");
const QString EventRefs::goalPrompt = QStringLiteral("#goal-prompt");
const QString EventRefs::goalStart = QStringLiteral("#goal-start");
const QString EventRefs::goalMinutes = QStringLiteral("#goal-minutes");
const QString EventRefs::links = QStringLiteral("#links");
const QString EventRefs::commands = QStringLiteral("#commands");
const QString EventRefs::agent = QStringLiteral("#agent");

int EventRefs::keysOf(const EventEnvelope &envelope, QString (&keys)[3])
{
    if (!SessionState::isWellFormed(envelope))
        return 0;
    int count = 0;
    // Writes without a bounds check. The goal case is the fullest with three keys, so a fourth
    // would need a larger array here and in the callers.
    const auto add = [&](QString key) { keys[count++] = std::move(key); };
    std::visit(Overloaded{
                   [&](const SessionEvent::UserMessage &e) {
                       // A user_goal message both starts a run and carries its prompt; a goal
                       // message only carries the prompt. The text is consulted only when the
                       // message names no source.
                       if (e.source == QLatin1String("user_goal")) {
                           add(goalPrompt);
                           add(goalStart);
                       } else if (e.source == QLatin1String("goal")
                                  || (!e.source && SessionState::readsAsGoalPrompt(e.content))) {
                           add(goalPrompt);
                       }
                   },
                   [&](const SessionEvent::ToolCall &e) { add(prefixedID(u"tool:", e.fields.toolCallId)); },
                   [&](const SessionEvent::ToolCallUpdate &e) { add(prefixedID(u"tool:", e.fields.toolCallId)); },
                   [&](const SessionEvent::Plan &) { add(QStringLiteral("plan")); },
                   [&](const SessionEvent::ApprovalRequest &e) { add(prefixedID(u"approval:", e.request.approvalId)); },
                   [&](const SessionEvent::ApprovalResolved &e) { add(prefixedID(u"approval:", e.approvalId)); },
                   [&](const SessionEvent::Question &e) { add(prefixedID(u"question:", e.request.questionId)); },
                   [&](const SessionEvent::QuestionClosed &e) { add(prefixedID(u"question:", e.closed.questionId)); },
                   [&](const SessionEvent::Goal &e) {
                       // A goal with id 7, a time limit and a phase other than running gives
                       // "goal:7", "#goal-minutes" and "#goal-prompt"; a running one without a
                       // limit gives just the first.
                       add(e.goal.goalId ? prefixedID(u"goal:", *e.goal.goalId) : goalWithoutID);
                       if (e.goal.maxMinutes)
                           add(goalMinutes);
                       if (e.goal.state != GoalPhase::running)
                           add(goalPrompt);
                   },
                   [&](const SessionEvent::Agent &) {
                       // Listed under commands as well, so a search for what affects the commands
                       // also finds agent events.
                       add(commands);
                       add(agent);
                   },
                   [&](const SessionEvent::Commands &) { add(commands); },
                   [&](const SessionEvent::Connections &) { add(links); },
                   [&](const SessionEvent::PeerMessageOut &e) { add(prefixedID(u"peer:", e.message.messageId)); },
                   [&](const SessionEvent::PeerMessageStatus &e) { add(prefixedID(u"peer:", e.messageID)); },
                   [](const auto &) {},
               },
               envelope.event.value);
    return count;
}

void EventRefs::append(const EventEnvelope &envelope)
{
    QString keys[3];
    const int count = keysOf(envelope, keys);
    for (int i = 0; i < count; ++i)
        m_seqs[keys[i]].append(envelope.seq);
}

void EventRefs::prepend(const QList<EventEnvelope> &page)
{
    QString keys[3];
    // Newest first, so that each list stays increasing: 3 and 4 put before 7 give 4, 7 and then 3,
    // 4, 7.
    for (auto it = page.crbegin(); it != page.crend(); ++it) {
        const int count = keysOf(*it, keys);
        for (int i = 0; i < count; ++i)
            m_seqs[keys[i]].prepend(it->seq);
    }
}

void EventRefs::replace(const EventEnvelope &before, const EventEnvelope &after)
{
    // The two forms may have different keys, so the seq is taken out under the old ones before it
    // is entered under the new ones.
    QString keys[3];
    int count = keysOf(before, keys);
    for (int i = 0; i < count; ++i) {
        auto found = m_seqs.find(keys[i]);
        if (found == m_seqs.end())
            continue;
        const auto at = std::lower_bound(found->cbegin(), found->cend(), before.seq);
        if (at != found->cend() && *at == before.seq)
            found->remove(at - found->cbegin());
        // Drops the key with its last seq, so that replaced events leave no empty lists behind.
        if (found->isEmpty())
            m_seqs.erase(found);
    }
    count = keysOf(after, keys);
    for (int i = 0; i < count; ++i) {
        // The event may sit anywhere in the history, so its seq goes to its sorted place: 5 into
        // 2, 9 gives 2, 5, 9. A seq already present is not entered twice.
        auto &seqs = m_seqs[keys[i]];
        const auto at = std::lower_bound(seqs.cbegin(), seqs.cend(), after.seq);
        if (at == seqs.cend() || *at != after.seq)
            seqs.insert(at - seqs.cbegin(), after.seq);
    }
}

// The span points into the stored list and is valid only until the index next changes. For 3, 7, 9
// and a start of 5 it covers 7 and 9; an unknown key gives an empty span.
std::span<const qint64> EventRefs::from(const QString &key, qint64 from) const
{
    const auto found = m_seqs.constFind(key);
    if (found == m_seqs.constEnd())
        return {};
    const qint64 *begin = found->constData();
    const qint64 *end = begin + found->size();
    return {std::lower_bound(begin, end, from), end};
}

std::optional<qint64> EventRefs::first(const QString &key, qint64 from) const
{
    // The parameter hides the method of the same name, hence the explicit this.
    const auto seqs = this->from(key, from);
    if (seqs.empty())
        return std::nullopt;
    return seqs.front();
}
