// What a tab asks of the agent while the agent drives it: downloads its page starts, navigations
// its page makes by itself, and the person's use of a chat's tab.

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

// Posts the approval and suspends until it's answered. The reply is wrapped so that the first
// answer counts, whether it comes from the card or from watchApproval, and later ones do nothing.
QCoro::Task<bool> BrowserAgent::askApproval(Approval approval, BrowserItem item, QString chatID)
{
    QPointer<BrowserAgent> self(this);
    AnswerGate<bool> gate;
    // Shared because the card and the watch each hold their own copy of the reply, and both copies
    // must see the same flag.
    const auto answered = std::make_shared<bool>(false);
    const QUuid itemID = item.id, approvalID = approval.id;
    auto then = approval.reply;
    approval.reply = [self, itemID, approvalID, answered, then, gate](bool allow) {
        if (*answered)
            return;
        *answered = true;
        // The ids are compared because a newer approval may have taken this item's place in the
        // map; that one must stay.
        if (self && self->m_approvals.value(itemID).id == approvalID) {
            self->m_approvals.remove(itemID);
            Q_EMIT self->asksChanged();
        }
        // The caller's own reply runs before the gate is answered, so its effects are in place
        // when the waiting coroutine goes on. The gate is answered even if the agent is gone.
        if (self && then)
            then(allow);
        gate.answer(allow);
    };
    postApproval(approval, item, chatID);
    // Nobody answering, the tab closing or the approval ending otherwise refuses it.
    watchApproval(itemID, approvalID, approval.reply, approval.asked);
    // Only the card and its watch answer: this frame keeps no copy of the gate, so that their
    // going unanswered ends the wait.
    approval.reply = nullptr;
    co_return co_await std::move(gate);
}

// Checks four times a second whether the approval can still be answered, and refuses it if not.
// After the person answers, the wrapped reply has removed the approval, so the next round finds
// another id and calls reply(false), which the answered flag turns into nothing. Without an
// `asked` time there is no age limit.
void BrowserAgent::watchApproval(QUuid itemID, QUuid approvalID, std::function<void(bool)> reply, std::optional<Date> asked)
{
    QPointer<BrowserAgent> self(this);
    startTask("watching an approval", [self, itemID, approvalID, asked, reply](TaskHandle) -> QCoro::Task<void> {
        for (;;) {
            if (!self || self->m_approvals.value(itemID).id != approvalID || !self->m_host || !self->m_host->item(itemID)
                || (asked && Clock::current().now().secondsSince(*asked) > askLimitSeconds)) {
                reply(false);
                co_return;
            }
            try {
                co_await sleep(250ms);
            } catch (const TaskCancelled &) {
                // A cancelled sleep ends the watch only when the app is closing. Otherwise the
                // loop goes on, so the approval isn't left without a watch.
                if (Clock::current().isClosing()) {
                    reply(false);
                    co_return;
                }
            }
        }
    });
}

// A download in a tab that belongs to no chat is refused without asking. For the others the
// outcome is logged by the reply, so a refusal through timeout or a closed tab is logged as "not
// allowed" too.
QCoro::Task<bool> BrowserAgent::allowsDownload(QString fileName, QUrl url, BrowserItem item)
{
    if (!item.fromChat)
        co_return false;
    QPointer<BrowserAgent> self(this);
    const QString chatID = *item.fromChat;
    Approval approval;
    approval.id = QUuid::createUuid();
    approval.itemID = item.id;
    approval.op = QStringLiteral("download");
    approval.words = chatName(ChatKey{item.serverID, chatID}) + QStringLiteral(" wants to download ") + fileName;
    approval.why = QStringLiteral("saving a file to this computer");
    approval.site = browser::hostAndPort(url);
    approval.asked = Clock::current().now();
    const QUuid itemID = item.id;
    approval.reply = [self, itemID, fileName](bool allow) {
        if (self)
            self->log(QStringLiteral("Download ") + fileName, QStringLiteral("download"),
                      allow ? QStringLiteral("done") : QStringLiteral("not allowed"), itemID);
    };
    co_return co_await askApproval(approval, item, chatID);
}

// Reports a chat as in use, at most once in five seconds. `force` skips only the test for a tab
// being driven, not this limit.
void BrowserAgent::reportActive(const QUuid &itemID, bool force)
{
    if (!force && m_driving.contains(itemID))
        return;
    const auto item = m_host ? m_host->item(itemID) : std::nullopt;
    if (!item || !item->fromChat)
        return;
    const ChatKey chat{item->serverID, *item->fromChat};
    const Date now = Clock::current().now();
    // A dropped use doesn't move the stored time: after a report at 0 s, one at 3 s is dropped and
    // one at 5 s goes through.
    if (const auto last = m_lastUsed.constFind(chat); last != m_lastUsed.cend() && now.secondsSince(*last) < 5)
        return;
    m_lastUsed.insert(chat, now);
    m_host->reportActive(chat.server, chat.chat);
}

// Decides whether a navigation the page makes by itself may go on. Addresses that aren't web
// addresses, or that have no site, pass without a question. For the rest, what the chat may
// already use passes, and a new site needs the person's answer.
QCoro::Task<bool> BrowserAgent::allowsRedirect(QUrl url, BrowserItem item, AgentTab *tab, QString chatID)
{
    if (!browser::isWebAddress(url))
        co_return true;
    const auto site = browser::siteDomain(url);
    if (!site || !tab)
        co_return true;
    const ChatKey chat{item.serverID, chatID};
    if (tab->agentSites().contains(*site) || browser::localPort(url) || m_access->access(chatID, url) >= Access::drive
        || hasOpenGrant(url, chat)) {
        // Remembering the site lets the next redirect to it pass on the first test, even if the
        // access or grant has ended by then.
        tab->addAgentSite(*site);
        co_return true;
    }
    QPointer<BrowserAgent> self(this);
    const QStringList sites = tab->agentSites();
    const QString from = sites.isEmpty() ? QString() : sites.first();
    const QString where = browser::hostAndPort(url);
    if (recentlyDenied(url, chatID)) {
        // The refused host is kept per tab, here and after a fresh no below, so that the refusal
        // can be told apart later.
        m_redirectsRefused.insert(item.id, where);
        co_return false;
    }
    // take() removes the access ask before its reply runs, so the reply doesn't find itself still
    // listed. It's answered with otherSite because the page is leaving for another site.
    if (auto ask = m_accessAsks.take(item.id); ask.reply) {
        Q_EMIT asksChanged();
        ask.reply(AccessAnswer::otherSite);
    }
    AnswerGate<bool> gate;
    if (const auto waiting = m_approvals.constFind(item.id);
        waiting != m_approvals.cend() && waiting->opens && waiting->site == where) {
        // A page the person is being asked to open moves on within its host: one answer for both.
        m_joinedCards[waiting->id].append([gate](bool allow) { gate.answer(allow); });
    } else {
        openApproval(
            QStringLiteral("navigate"), url, item, chat, [gate](bool allow) { gate.answer(allow); },
            from.isEmpty() ? QStringLiteral("a redirect") : QStringLiteral("a redirect from ") + from);
    }
    const bool allowed = co_await std::move(gate);
    if (!self)
        co_return false;
    if (allowed) {
        // The tab is looked up again, since the pointer passed in may be stale after a wait as
        // long as the person takes.
        if (AgentTab *live = m_host ? m_host->tab(item.id) : nullptr)
            live->addAgentSite(*site);
    } else {
        m_redirectsRefused.insert(item.id, where);
    }
    co_return allowed;
}
