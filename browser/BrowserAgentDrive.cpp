// The agent's acts in a page it may drive: whether the person must allow the act first (the
// chat's ask policy, and what the act touches: consequential labels, payment fields and actions,
// sensitive sites), the approval and its answer, the activity over the tab while the act runs,
// and drive access carried on to the site a successful act led to.

#include "browser/AgentTab.h"
#include "browser/AgentWording.h"
#include "browser/AnswerGate.h"
#include "browser/BrowserAddress.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserAgentHost.h"
#include "browser/GuardRails.h"
#include "browser/SiteKeys.h"
#include "core/Errors.h"
#include "core/TaskHandle.h"

#include <QPointer>

namespace {

using Kind = AgentRefusal::Kind;

const QString closingNow = QStringLiteral("Vantle is closing.");

bool isTrue(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

// The message of the guard rails' typing refusal, asked once for the life of the process.
const QString &typingRefused(const GuardRails &rails)
{
    static const QString message = rails.typingRefusedMessage();
    return message;
}

} // namespace

QUrl BrowserAgent::navigationTarget(const QJsonObject &args)
{
    const QJsonValue typed = args.value(QStringLiteral("url"));
    const auto target = typed.isString() ? browser::webAddress(typed.toString()) : std::nullopt;
    if (!target || !browser::isWebAddress(*target))
        throw Refusal(Kind::failed,
                      QStringLiteral("Vantle's browser doesn't open ")
                          + (typed.isString() ? typed.toString() : QStringLiteral("that")) + QLatin1Char('.'));
    return *target;
}

QCoro::Task<QJsonObject> BrowserAgent::drive(QString op, QJsonObject args, Tab tab, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    const QString name = chatName(chat);
    const std::optional<QUrl> pageURL = addressOf(tab);
    const std::optional<QString> siteBefore = browser::origin(pageURL);
    const QUuid itemID = tab.item.id;

    std::optional<QJsonObject> element;
    const bool onElement = op == QLatin1String("click") || op == QLatin1String("type") || op == QLatin1String("select");
    if (onElement) {
        QJsonObject which;
        which.insert(QStringLiteral("ref"), args.value(QStringLiteral("ref")));
        const QJsonValue described = co_await tab.tab->callScript(QStringLiteral("describe"), which);
        if (!self)
            throw Refusal(Kind::failed, closingNow);
        if (described.isObject())
            element = described.toObject();
    }
    if (op == QLatin1String("type") && m_rules.refusesTyping(element))
        throw Refusal(Kind::failed, typingRefused(m_rails));

    std::optional<QUrl> target;
    if (op == QLatin1String("navigate"))
        target = navigationTarget(args);

    const QString words = agent_wording::actionWords(op, args, element);
    const bool sendsForm = op == QLatin1String("type") && isTrue(args, "submit");
    const std::optional<QString> important = m_rules.importantReason(op, target, element, sendsForm, siteBefore);
    bool policyAsks = false;
    switch (m_access->askPolicy(chat.chat)) {
    case AgentAccess::AskPolicy::every:
        policyAsks = op != QLatin1String("scroll") && op != QLatin1String("wait");
        break;
    case AgentAccess::AskPolicy::important:
        policyAsks = important.has_value();
        break;
    case AgentAccess::AskPolicy::never:
        break;
    }
    const std::optional<Consequence> consequence = m_rules.consequence(op, args, element, pageURL);
    const QString host = pageURL ? pageURL->host(QUrl::FullyDecoded).toLower() : QString();
    m_askNoMore.removeIf([&](const auto &entry) { return !m_host || !m_host->item(entry.key()); });
    const bool released = !host.isEmpty() && m_askNoMore.value(itemID).contains(host);
    const bool payment = consequence && consequence->reasons.contains(Consequence::Reason::paymentField);
    // An element the page would not let us describe could be anything, a payment's button too: the
    // person is asked, whatever the policy and whatever they released on this site.
    const bool undescribed = onElement && !element;
    const bool needed = payment || undescribed || (!released && (consequence || policyAsks));

    if (needed) {
        Approval approval;
        approval.id = QUuid::createUuid();
        approval.itemID = itemID;
        approval.op = op;
        approval.words = agent_wording::approvalQuestion(op, args, element, name);
        approval.why = consequence ? std::optional<QString>(consequence->why)
            : undescribed          ? std::optional<QString>(QStringLiteral("an element Vantle couldn't describe"))
                                   : important;
        if (pageURL)
            approval.site = browser::hostAndPort(*pageURL);
        approval.asked = Clock::current().now();
        if (consequence)
            approval.reasons = consequence->reasons;
        approval.money = m_rules.involvesMoney(op, args, element, consequence, target);
        co_await approve(approval, consequence && !payment && !undescribed && !host.isEmpty(), host, words, tab, chat);
        if (!self)
            throw Refusal(Kind::failed, closingNow);
    }

    QJsonObject result = co_await act(op, args, tab, chat, target, words, element);
    if (!self)
        throw Refusal(Kind::failed, closingNow);
    carryDrive(siteBefore, tab, chat.chat);
    co_return result;
}

QCoro::Task<void> BrowserAgent::approve(Approval approval, bool offersOnlyHere, QString host, QString words, Tab tab,
                                        ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    const QUuid itemID = tab.item.id, approvalID = approval.id;
    const auto current = currentRequest(chat);
    if (current)
        m_working.insert(itemID, *current);

    AnswerGate<bool> gate;
    const auto answered = std::make_shared<bool>(false);
    approval.reply = [self, itemID, approvalID, answered, gate](bool allow) {
        if (*answered)
            return;
        *answered = true;
        if (self && self->m_approvals.value(itemID).id == approvalID) {
            self->m_approvals.remove(itemID);
            Q_EMIT self->asksChanged();
        }
        gate.answer(allow);
    };
    if (offersOnlyHere) {
        const auto reply = approval.reply;
        approval.onlyHere = [self, itemID, host, answered, reply] {
            if (*answered)
                return;
            if (self)
                self->m_askNoMore[itemID].insert(host);
            reply(true);
        };
    }
    postApproval(approval, tab.item, chat.chat);

    // The question has no time limit, but a tab that closed can no longer answer it.
    watchApproval(itemID, approvalID, approval.reply, std::nullopt);

    // Only the card and its watch answer: this frame keeps no copy of the gate, so that their
    // going unanswered ends the wait.
    approval.reply = nullptr;
    approval.onlyHere = nullptr;
    const bool allowed = co_await std::move(gate);
    if (!self)
        throw Refusal(Kind::failed, closingNow);
    std::optional<Refusal> refusal;
    if (m_replacedApprovals.remove(approvalID))
        refusal = Refusal(
            Kind::failed,
            QStringLiteral("The person was asked something newer in this tab, in place of this. It wasn't answered."));
    else if (m_stopped.contains(itemID))
        refusal = Refusal(Kind::stopped, QStringLiteral("The person pressed Stop."));
    else if (current && m_cancelled.contains(*current))
        refusal = Refusal(Kind::failed, QStringLiteral("Cancelled before it was allowed."));
    else if (!allowed) {
        log(words, approval.op, QStringLiteral("not allowed"), itemID);
        refusal = Refusal(Kind::denied, QStringLiteral("The person didn't allow it."));
    }
    m_working.remove(itemID);
    if (refusal)
        throw *refusal;
}

QCoro::Task<QJsonObject> BrowserAgent::act(QString op, QJsonObject args, Tab tab, ChatKey chat, std::optional<QUrl> target,
                                           QString words, std::optional<QJsonObject> element)
{
    QPointer<BrowserAgent> self(this);
    const QUuid itemID = tab.item.id;
    const Activity activity{chatName(chat), agent_wording::doingWords(op, args, element), QUuid::createUuid()};
    setActivity(itemID, activity);
    try {
        QJsonObject result = co_await perform(op, args, itemID, tab.tab, target, words);
        if (!self)
            throw Refusal(Kind::failed, closingNow);
        clearActivityLater(itemID, activity.token);
        co_return result;
    } catch (const Refusal &refusal) {
        if (self) {
            if (refusal.kind != Kind::stopped)
                log(words, op, QStringLiteral("failed"), itemID);
            clearActivityLater(itemID, activity.token);
        }
        throw;
    } catch (...) {
        if (self) {
            log(words, op, QStringLiteral("failed"), itemID);
            clearActivityLater(itemID, activity.token);
        }
        throw;
    }
}

void BrowserAgent::carryDrive(const std::optional<QString> &siteBefore, const Tab &tab, const QString &chatID)
{
    const std::optional<QUrl> now = tab.tab->itemURL();
    const std::optional<QString> siteNow = browser::origin(now);
    if (!siteBefore || !siteNow || *siteNow == *siteBefore)
        return;
    const QUrl before(*siteBefore, QUrl::StrictMode);
    if (!before.isValid() || before.host().isEmpty())
        return;
    if (m_access->access(chatID, before) != Access::drive || m_rails.isSensitiveSite(now->host(QUrl::FullyDecoded).toLower())
        || m_access->access(chatID, now) >= Access::drive)
        return;
    m_access->setAccess(Access::drive, *now, chatID, AgentAccess::AccessSource::carried, true);
}
