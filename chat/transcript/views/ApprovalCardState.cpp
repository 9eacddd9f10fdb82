/*
 * Turns one approval request into the texts, flags and buttons that the card shows, and sends the
 * user's answer. A new item or context refills these values and tells the view with a single
 * signal. Answering works apart from that: it raises a flag, starts a task and lowers the flag
 * when the task ends. The item itself is left alone, so a recorded outcome reaches the card
 * through a new item.
 */
#include "chat/transcript/views/ApprovalCardState.h"

#include "chat/session/SessionModel.h"
#include "chat/transcript/ApprovalTexts.h"
#include "chat/transcript/ClipBudgets.h"
#include "chat/transcript/views/TranscriptContext.h"
#include "chat/transcript/views/ValueRefs.h"
#include "core/TaskHandle.h"

#include <QKeySequence>

ApprovalCardState::ApprovalCardState(QObject *parent) : QObject(parent) {}

void ApprovalCardState::setItem(const QVariant &item)
{
    // Both ids are compared before m_item is overwritten, as the earlier request is read out of
    // it.
    const TranscriptItem *before = valueIn<TranscriptItem>(m_item);
    const TranscriptItem *after = valueIn<TranscriptItem>(item);
    // Without an earlier item there is no answer to stop waiting for. A newer version of the same
    // request has the same id and keeps the flag, so its buttons stay disabled while the answer is
    // on its way.
    const bool another = before && (!after || before->id() != after->id());
    m_item = item;
    // A card handed another request (the list hands its rows on) waits for no answer to it; the
    // answer in flight for the one before ends on its own.
    if (another)
        setAnswering(false);
    rebuild();
}

void ApprovalCardState::setContext(TranscriptContext *context)
{
    if (m_context == context)
        return;
    // The context matters to the outcome's words, which take the session's approval key, so they
    // are made again here.
    m_context = context;
    rebuild();
}

QString ApprovalCardState::signingCaption() const
{
    return approvalSigningCaption();
}

void ApprovalCardState::rebuild()
{
    const TranscriptItem *item = valueIn<TranscriptItem>(m_item);
    const ApprovalItem *approval = item ? item->as<ApprovalItem>() : nullptr;
    if (!approval) {
        Q_EMIT itemChanged();
        return;
    }
    switch (approvalState(*approval)) {
    case ApprovalState::open:
        m_state = QStringLiteral("open");
        break;
    case ApprovalState::answered:
        m_state = QStringLiteral("answered");
        break;
    case ApprovalState::closed:
        m_state = QStringLiteral("closed");
        break;
    }
    const auto detail = approval->inputDescription();
    // Kept apart from the text: a description that is present but empty gives true with an empty
    // detail.
    m_hasDetail = detail.has_value();
    m_detail = detail.value_or(QString());
    m_title = approval->request.title;
    const ClippedText clip = ClipBudgets::approvalTitle.clip(m_title);
    m_titleShown = clip.shown;
    m_titleTotal = int(clip.totalLines);
    m_titleHidden = int(clip.hiddenLines);
    m_buttons.clear();
    // Indexed by the button's role as a number, so the order must follow that enum: role 1 gives
    // "refusing".
    static const char *roles[] = {"primary", "refusing", "other"};
    for (const ApprovalButton &button : approvalButtons(approval->request.options)) {
        // The help shows the keys as the platform writes them, while the map's shortcut stays as
        // given. "Allow" with Ctrl+Return reads "Allow (Ctrl+Return)" on Linux; without a shortcut
        // the help is empty.
        const QString keys = button.shortcut.isEmpty() ? QString()
                                                       : QKeySequence(button.shortcut).toString(QKeySequence::NativeText);
        m_buttons.append(QVariantMap{
            {QStringLiteral("id"), button.option.id},
            {QStringLiteral("name"), button.option.name},
            {QStringLiteral("kind"), button.option.kind},
            {QStringLiteral("role"), QString::fromLatin1(roles[int(button.role)])},
            {QStringLiteral("shortcut"), button.shortcut},
            {QStringLiteral("help"),
             keys.isEmpty() ? QString() : button.option.name + QStringLiteral(" (") + keys + QStringLiteral(")")},
        });
    }
    m_signs = approval->request.actionHash.has_value();
    // Cleared first, because a card reused for an unanswered request would otherwise keep the last
    // one's outcome.
    m_approved = false;
    m_outcome.clear();
    if (const auto chosen = approval->chosenOption()) {
        m_approved = isAllowKind(chosen->kind);
        const SessionModel *session = m_context ? m_context->session() : nullptr;
        m_outcome = approvalOutcome(*chosen, approval->answeredByDeviceID, session ? session->approvalKey() : std::nullopt);
    }
    m_closedText = approval->closedReason ? approvalClosedText(*approval->closedReason) : QString();
    Q_EMIT itemChanged();
}

void ApprovalCardState::setAnswering(bool answering)
{
    if (m_answering == answering)
        return;
    m_answering = answering;
    Q_EMIT answeringChanged();
}

void ApprovalCardState::respond(const QString &optionID)
{
    const TranscriptItem *item = valueIn<TranscriptItem>(m_item);
    const ApprovalItem *approval = item ? item->as<ApprovalItem>() : nullptr;
    QPointer<SessionModel> session = m_context ? m_context->session() : nullptr;
    // A second click while an answer is in flight ends here, so one card does not send two answers
    // at once.
    if (!approval || !session || m_answering)
        return;
    std::optional<ApprovalOption> option;
    // The id must be among the request's own options; if two share it, the first is taken.
    for (const ApprovalOption &offered : approval->request.options)
        if (offered.id == optionID && !option)
            option = offered;
    if (!option)
        return;
    setAnswering(true);
    QPointer<ApprovalCardState> self(this);
    // The card may have been handed another request meanwhile: the end of this answer is only
    // this request's.
    const auto answered = [self, id = item->id()] {
        const TranscriptItem *now = self ? valueIn<TranscriptItem>(self->m_item) : nullptr;
        if (now && now->id() == id)
            self->setAnswering(false);
    };
    // The task holds its own copies of the request and option, since the card's item may be
    // replaced before it runs. If the session is gone by then, nothing is sent and the flag is
    // still lowered.
    startTask("approval answer", [session, answered, answer = *approval, chosen = *option](TaskHandle) -> QCoro::Task<void> {
        try {
            if (session)
                co_await session->respondToApproval(answer, chosen);
        } catch (...) {
            // The buttons come back whatever ended the send; the failure goes on to the task's log.
            answered();
            throw;
        }
        answered();
    });
}
