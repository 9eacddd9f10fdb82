// The questions the agent puts to the person: access asks, page-open approvals, how each is
// posted in its tab, answered once, held off after a refusal, and ended by its watcher.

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

// Shared by the access ask and the page-open question. Both send it as a failure rather than a
// denial, because the person never refused anything.
const QString askedNewer = QStringLiteral(
    "The person was asked something newer in this tab, in place of this. It wasn't answered.");

// An address as a question shows it: at most 240 characters.
QString shownAddress(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    // The cut leaves room for the ellipsis: 240 characters pass whole, while 241 become 239 plus
    // one, again 240.
    return text.size() >= 241 ? text.left(239) + QStringLiteral("…") : text;
}

// Two hosts are one site when equal or of one registrable domain; a missing host is no site.
bool sameAskSite(const QString &a, const QString &b)
{
    // Without this check two addresses that both lack a host would compare equal and count as one
    // site.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || browser::registrableDomain(a) == browser::registrableDomain(b);
}

} // namespace

// What a page-open question's answer needs: answered once, then handed to its waiter.
struct BrowserAgent::OpenAnswer {
    // Set before any callback runs. The reply, the "only here" choice and the watcher share this
    // object, so whichever answers first wins and later answers do nothing.
    bool done = false;
    QUuid itemID;
    // Compared with the tab's current approval, so that a late answer can't remove a newer
    // question that took its place.
    QUuid approvalID;
    ChatKey chat;
    QUrl url;
    QString op;
    // Runs once with the answer, before the callbacks that joined the same question.
    std::function<void(bool)> waiter;
};

// Checks the arguments, leaves the question itself to requestAccess, and then reports the tab as
// it stands after the wait. Any refusal thrown there passes straight through.
QCoro::Task<QJsonObject> BrowserAgent::askAccess(QJsonObject args, ChatKey chat, Tab tab)
{
    QPointer<BrowserAgent> self(this);
    const QJsonValue asked = args.value(QStringLiteral("access"));
    // A missing or non-string "access" becomes no level, so it gets the same refusal as an unknown
    // word.
    const auto level = asked.isString() ? AgentAccess::accessFromRaw(asked.toString()) : std::nullopt;
    if (!level || (*level != Access::look && *level != Access::drive))
        throw Refusal(Kind::failed, QStringLiteral("ask_access needs access: \"look\" or \"drive\"."));
    const QJsonValue why = args.value(QStringLiteral("why"));
    const QString reason = agent_wording::cleanWhy(why.isString() ? std::optional<QString>(why.toString()) : std::nullopt);
    co_await requestAccess(*level, reason, tab, chat);
    // The agent can be destroyed while this coroutine is suspended, so members may be touched only
    // after this check.
    if (!self)
        throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
    // Read again rather than remembered, since the page may have moved within its site while the
    // person was deciding.
    const auto url = addressOf(tab);
    co_return QJsonObject{{"url", url ? url->toString(QUrl::FullyEncoded) : QString()},
                          {"title", tab.tab->pageTitle()},
                          {"access", AgentAccess::rawValue(m_access->access(chat.chat, url))}};
}

// Returns normally only when the chat already has the level or the person grants it; every other
// ending is thrown as a refusal. One AnswerGate joins the three parties: the reply run by the
// views, the watcher that ends a stale ask, and this coroutine, which waits on the gate and then
// records the outcome.
QCoro::Task<void> BrowserAgent::requestAccess(Access level, QString why, Tab tab, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    const auto url = addressOf(tab);
    // Refusals are stored by chat and this origin, so a page without one can't be asked about.
    const auto siteKey = browser::origin(url);
    if (!siteKey)
        throw Refusal(Kind::failed, QStringLiteral("The tab has no page yet."));
    // Levels are ordered, so a chat that already has drive is not asked again for look. This comes
    // before the hold-off check, so access already held still works after a recent refusal.
    if (m_access->access(chat.chat, url) >= level)
        co_return;
    const Date now = Clock::current().now();
    // The refusal is kept without its level, so refusing look also holds off drive. With the
    // 600-second limit, an ask 599 seconds after the refusal is turned away and one at 600 goes
    // through. Being turned away here doesn't restart the period.
    if (const auto denied = m_access->deniedAt(chat.chat, *siteKey); denied && now.secondsSince(*denied) < holdOffSeconds)
        throw Refusal(Kind::denied, QStringLiteral("The person didn't allow it a few minutes ago. Don't ask again yet."));

    const QUuid itemID = tab.item.id;
    const QString name = chatName(chat);
    const QString site = browser::hostAndPort(*url);
    const bool drives = level == Access::drive;
    const QString logWords = (drives ? QStringLiteral("Asked to use ") : QStringLiteral("Asked to read ")) + site;
    if (const auto current = currentRequest(chat))
        m_working.insert(itemID, *current);
    // A Stop pressed during earlier work in this tab doesn't carry over to the new ask.
    m_stopped.remove(itemID);
    const Activity activity{name, (drives ? QStringLiteral("Asking to use ") : QStringLiteral("Asking to read ")) + site,
                            QUuid::createUuid()};
    setActivity(itemID, activity);

    AnswerGate<AccessAnswer> gate;
    const auto existing = m_accessAsks.find(itemID);
    QUuid askID;
    if (existing != m_accessAsks.end() && existing->access == level && existing->site == site) {
        // The same question already waits in the tab: one answer ends both waits.
        askID = existing->id;
        auto earlier = existing->reply;
        // The earlier reply runs first and clears the tab's entry, then this wait's gate is
        // answered. The first question stays as it was shown, so the newer "why" is not displayed.
        existing->reply = [earlier, gate](AccessAnswer answer) {
            if (earlier)
                earlier(answer);
            gate.answer(answer);
        };
    } else {
        // Must come before the insert, or it would end the new ask itself. It also removes entries
        // from the hash, so the iterator found above must not be used after it.
        endWaiting(itemID);
        AccessAsk ask;
        ask.id = askID = QUuid::createUuid();
        ask.itemID = itemID;
        ask.chatName = name;
        ask.access = level;
        ask.why = why;
        ask.site = site;
        ask.asked = now;
        ask.words = name + QStringLiteral(" wants to ") + (drives ? QStringLiteral("use") : QStringLiteral("read"))
            + QLatin1Char(' ') + site;
        // The entry is removed only while it is still this ask. If the watcher or endWaiting has
        // already taken it, the lookup gives a null id, nothing is removed or signalled twice, and
        // only the gate is answered. The gate is answered even when the agent is gone, so the
        // waiting coroutine can finish.
        ask.reply = [self, itemID, id = ask.id, gate](AccessAnswer answer) {
            if (self && self->m_accessAsks.value(itemID).id == id) {
                self->m_accessAsks.remove(itemID);
                Q_EMIT self->asksChanged();
            }
            gate.answer(answer);
        };
        m_accessAsks.insert(itemID, ask);
        Q_EMIT asksChanged();
        revealAsk(chat.chat, tab.item);
    }

    // The watcher: the page leaving the asked site, or nobody answering, ends the ask.
    const QString askedHost = url->host(QUrl::FullyDecoded).toLower();
    // Taken from the stored entry, so a joined wait keeps the first ask's deadline: one that joins
    // after 200 seconds has 110 left of the 310.
    const Date asked = m_accessAsks.value(itemID).asked;
    const TaskHandle watcher = startTask(
        "watching an access ask", [self, itemID, askID, askedHost, asked](TaskHandle handle) -> QCoro::Task<void> {
            for (;;) {
                if (handle.isCancelled())
                    co_return;
                try {
                    co_await sleep(250ms, handle);
                } catch (const TaskCancelled &) {
                    if (handle.isCancelled())
                        co_return;
                }
                if (!self)
                    co_return;
                const auto it = self->m_accessAsks.constFind(itemID);
                // Someone else has answered or replaced the ask, so there is nothing left to end.
                // A joined ask has a watcher for each wait, and this is also how the second one
                // stops after the first has acted.
                if (it == self->m_accessAsks.cend() || it->id != askID)
                    co_return;
                std::optional<AccessAnswer> end;
                if (const auto item = self->m_host ? self->m_host->item(itemID) : std::nullopt; item && item->kind.isWeb()) {
                    // Moving between hosts of one registrable domain keeps the ask, as from
                    // mail.example.com to docs.example.com. Going to example.org ends it, and so
                    // does an address with no host.
                    if (!sameAskSite(item->kind.url->host(QUrl::FullyDecoded).toLower(), askedHost))
                        end = AccessAnswer::otherSite;
                }
                // Leaving the site takes precedence over running out of time when both hold at the
                // same check.
                if (!end && Clock::current().now().secondsSince(asked) > askLimitSeconds)
                    end = AccessAnswer::expired;
                if (end) {
                    // Taken out before the reply runs, so the reply finds no matching entry and
                    // doesn't signal the change again.
                    AccessAsk ask = self->m_accessAsks.take(itemID);
                    Q_EMIT self->asksChanged();
                    if (ask.reply)
                        ask.reply(*end);
                    co_return;
                }
            }
        });

    const AccessAnswer answer = co_await std::move(gate);
    watcher.cancel();
    if (!self)
        throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
    clearActivityLater(itemID, activity.token);
    m_working.remove(itemID);
    switch (answer) {
    case AccessAnswer::allowed: {
        // Access may have risen during the wait; taking the higher level keeps a look answer from
        // lowering drive to look.
        const Access granted = std::max(level, m_access->access(chat.chat, url));
        m_access->setAccess(granted, *url, chat.chat, AgentAccess::AccessSource::person, true);
        // The page may have moved to another origin while the question waited. The grant is then
        // recorded for that origin too, or the agent would have to ask again at once.
        if (const auto current = addressOf(tab); current && browser::origin(current) != siteKey)
            m_access->setAccess(std::max(level, m_access->access(chat.chat, current)), *current, chat.chat,
                                AgentAccess::AccessSource::person, true);
        // Page-open questions read the same refusal record, so allowing access also ends their
        // hold-off for this origin.
        m_access->clearDenied(chat.chat, *siteKey);
        log(logWords, QStringLiteral("ask"), QStringLiteral("allowed"), itemID);
        co_return;
    }
    case AccessAnswer::denied:
        // The only ending here that starts the hold-off, counted from the answer rather than from
        // when the question was put.
        m_access->noteDenied(chat.chat, *siteKey, Clock::current().now());
        log(logWords, QStringLiteral("ask"), QStringLiteral("not allowed"), itemID);
        throw Refusal(Kind::denied, QStringLiteral("The person didn't allow it."));
    case AccessAnswer::stopped:
        log(logWords, QStringLiteral("ask"), QStringLiteral("stopped"), itemID);
        throw Refusal(Kind::stopped, QStringLiteral("The person pressed Stop."));
    case AccessAnswer::otherSite:
        log(logWords, QStringLiteral("ask"), QStringLiteral("not allowed"), itemID);
        throw Refusal(Kind::denied, QStringLiteral("The page went to another site."));
    case AccessAnswer::cancelled:
        log(logWords, QStringLiteral("ask"), QStringLiteral("cancelled"), itemID);
        throw Refusal(Kind::failed, QStringLiteral("Cancelled before it was answered."));
    case AccessAnswer::expired:
        log(logWords, QStringLiteral("ask"), QStringLiteral("cancelled"), itemID);
        throw Refusal(Kind::failed, QStringLiteral("No answer from the person in 5 minutes."));
    case AccessAnswer::replaced:
        log(logWords, QStringLiteral("ask"), QStringLiteral("cancelled"), itemID);
        throw Refusal(Kind::failed, askedNewer);
    }
}

// Gets the person's consent for the page a navigate or a step back leads to, then hands over to
// act. An earlier "only here" grant for the site skips the question, and is looked at before the
// hold-off, so it also outweighs a recent refusal.
QCoro::Task<QJsonObject> BrowserAgent::openWithAsk(QString op, QJsonObject args, Tab tab, ChatKey chat)
{
    QPointer<BrowserAgent> self(this);
    std::optional<QUrl> target;
    if (op == QLatin1String("navigate")) {
        target = navigationTarget(args);
    } else {
        // May be empty when there is nothing to go back to; no question is put then and act
        // handles the request.
        target = tab.tab->backAddress();
    }
    const QUuid itemID = tab.item.id;
    m_stopped.remove(itemID);
    if (target && !hasOpenGrant(*target, chat)) {
        const QString site = browser::hostAndPort(*target);
        if (recentlyDenied(*target, chat.chat))
            throw Refusal(Kind::denied,
                          QStringLiteral("The person didn't allow opening ") + site
                              + QStringLiteral(" a few minutes ago. Don't ask again yet."));
        if (const auto current = currentRequest(chat))
            m_working.insert(itemID, *current);
        // Shared rather than local, because the approval's callback holds it and may outlive this
        // coroutine.
        auto allowed = std::make_shared<bool>(false);
        const Approval approval = openApproval(op, *target, tab.item, chat, [allowed](bool allow) { *allowed = allow; });
        // Ten seconds longer than the watcher's 310-second limit, so an unanswered question is
        // normally ended by its watcher before this wait gives up.
        co_await waitForAnswer(itemID, approval.id, 320s);
        if (!self)
            throw Refusal(Kind::failed, QStringLiteral("Vantle is closing."));
        try {
            checkStillWanted(itemID, chat);
        } catch (...) {
            m_working.remove(itemID);
            throw;
        }
        m_working.remove(itemID);
        // A replaced question was also answered with false, so this has to be tested before the
        // flag or the agent would be told the person refused. Removing the id also keeps the set
        // from growing.
        if (m_replacedApprovals.remove(approval.id))
            throw Refusal(Kind::failed, askedNewer);
        if (!*allowed)
            throw Refusal(Kind::denied, QStringLiteral("The person didn't allow opening ") + site + QLatin1Char('.'));
    }
    // For a step back the address served only for the question; act gets no target and uses the
    // tab's own history.
    const std::optional<QUrl> to = op == QLatin1String("navigate") ? target : std::nullopt;
    co_return co_await act(op, args, tab, chat, to, agent_wording::actionWords(op, args, std::nullopt), std::nullopt);
}

// Clears the tab for a newer question. Each entry is taken out before its reply runs, so the reply
// can't find it and remove it again.
void BrowserAgent::endWaiting(const QUuid &itemID)
{
    if (auto ask = m_accessAsks.take(itemID); ask.reply) {
        Q_EMIT asksChanged();
        ask.reply(AccessAnswer::replaced);
    }
    if (auto approval = m_approvals.take(itemID); approval.reply) {
        Q_EMIT asksChanged();
        // Marked before the reply, because answerOpenApproval looks for this mark to avoid
        // recording the replacement as the person's refusal.
        m_replacedApprovals.insert(approval.id);
        approval.reply(false);
    }
}

void BrowserAgent::postApproval(const Approval &approval, const BrowserItem &item, const QString &chatID)
{
    endWaiting(item.id);
    m_approvals.insert(item.id, approval);
    Q_EMIT asksChanged();
    revealAsk(chatID, item);
}

// Builds the question, posts it in the tab and starts its watcher before returning. The returned
// approval is a copy, useful for its id; the answer arrives through `answered`.
BrowserAgent::Approval BrowserAgent::openApproval(const QString &op, const QUrl &url, const BrowserItem &item,
                                                  const ChatKey &chat, std::function<void(bool)> answered,
                                                  std::optional<QString> why, bool watchBlank)
{
    QPointer<BrowserAgent> self(this);
    auto open = std::make_shared<OpenAnswer>();
    open->itemID = item.id;
    open->approvalID = QUuid::createUuid();
    open->chat = chat;
    open->url = url;
    open->op = op;
    open->waiter = std::move(answered);

    const QString name = chatName(chat);
    Approval approval;
    approval.id = open->approvalID;
    approval.itemID = item.id;
    approval.op = op;
    approval.why = std::move(why);
    approval.words = agent_wording::openQuestion(op, shownAddress(url), name);
    approval.site = browser::hostAndPort(url);
    approval.asked = Clock::current().now();
    // Offered only where the address has a site domain, since the grant is stored by that domain.
    if (const auto domain = browser::siteDomain(url))
        approval.onlyHere = [self, open, domain = *domain] {
            if (!self)
                return;
            // Stored before answering, so whatever the answer sets going already finds the grant.
            self->m_openGrants[open->itemID].insert(domain);
            self->answerOpenApproval(open, true, true);
        };
    approval.opens = true;
    approval.address = std::make_pair(agent_wording::openQuestion(op, QString(), name).trimmed(), url);
    // Judged on the full address, not on the shortened one in the question's words.
    approval.money = m_rails.isPaymentAction(url.toString(QUrl::FullyEncoded));
    approval.reply = [self, open](bool allow) {
        if (self)
            self->answerOpenApproval(open, allow, true);
    };
    // Posting has to come first: the watcher stops as soon as the tab's entry isn't this approval.
    postApproval(approval, item, chat.chat);
    watchOpenApproval(item.id, approval.id, watchBlank, approval.asked, open);
    return approval;
}

// The single way a page-open question ends, whether by the person, a replacement or the watcher.
// `viaReply` is false only for the watcher, whose endings are not the person's decision.
void BrowserAgent::answerOpenApproval(const std::shared_ptr<OpenAnswer> &open, bool allow, bool viaReply)
{
    if (open->done)
        return;
    open->done = true;
    if (m_approvals.value(open->itemID).id == open->approvalID) {
        m_approvals.remove(open->itemID);
        Q_EMIT asksChanged();
    }
    const auto current = currentRequest(open->chat);
    const auto siteKey = browser::origin(open->url);
    // Only a real "no" starts the hold-off. A Stop, a withdrawn request, a replacement and the
    // watcher's timeout all arrive as false too, and none of them should block the next question
    // for ten minutes.
    if (viaReply && !allow && !m_stopped.contains(open->itemID) && !(current && m_cancelled.contains(*current))
        && !m_replacedApprovals.contains(open->approvalID) && siteKey)
        m_access->noteDenied(open->chat.chat, *siteKey, Clock::current().now());
    if (!allow)
        log(QStringLiteral("Open ") + browser::hostAndPort(open->url), open->op, QStringLiteral("not allowed"), open->itemID);
    if (open->waiter)
        open->waiter(allow);
    // Taken out of the map before they run, so a callback that changes the map can't disturb this
    // loop.
    const auto joined = m_joinedCards.take(open->approvalID);
    for (const auto &callback : joined)
        callback(allow);
}

void BrowserAgent::watchOpenApproval(QUuid itemID, QUuid approvalID, bool watchBlank, Date asked,
                                     std::shared_ptr<OpenAnswer> open)
{
    QPointer<BrowserAgent> self(this);
    startTask("watching a page-open question",
              [self, itemID, approvalID, watchBlank, asked, open](TaskHandle) -> QCoro::Task<void> {
                  for (;;) {
                      if (!self)
                          co_return;
                      // Answered or replaced elsewhere. This is how the watcher normally ends, as
                      // nothing keeps its handle to cancel it.
                      if (self->m_approvals.value(itemID).id != approvalID)
                          co_return;
                      const auto item = self->m_host ? self->m_host->item(itemID) : std::nullopt;
                      const bool gone = !item;
                      // For a tab still on about:blank while its first page is being asked about:
                      // once it shows anything else, the question no longer fits.
                      const bool left = watchBlank
                          && (!item || !item->kind.isWeb() || *item->kind.url != QUrl(QStringLiteral("about:blank")));
                      if (gone || left || Clock::current().now().secondsSince(asked) > askLimitSeconds) {
                          self->answerOpenApproval(open, false, false);
                          co_return;
                      }
                      try {
                          co_await sleep(250ms);
                      } catch (const TaskCancelled &) {
                          // The app clock is going: nobody will answer now.
                          if (Clock::current().isClosing())
                              co_return;
                      }
                  }
              });
}

bool BrowserAgent::hasOpenGrant(const QUrl &url, const ChatKey &chat)
{
    // A grant lasts as long as the tab it was given in. Entries of closed tabs are dropped here,
    // at the next lookup, and without a host all of them go.
    m_openGrants.removeIf([&](const auto &entry) { return !m_host || !m_host->item(entry.key()); });
    const auto domain = browser::siteDomain(url);
    if (!domain || !m_host)
        return false;
    for (auto it = m_openGrants.cbegin(); it != m_openGrants.cend(); ++it) {
        if (!it->contains(*domain))
            continue;
        const auto item = m_host->item(it.key());
        // The grant counts in the chat's other tabs as well, but the server must match too,
        // because chat ids are each server's own.
        if (item && item->fromChat == chat.chat && item->serverID == chat.server)
            return true;
    }
    return false;
}

// Refusals are matched by origin, whereas grants are matched by the wider site domain. An address
// without an origin is never held off.
bool BrowserAgent::recentlyDenied(const QUrl &url, const QString &chatID) const
{
    const auto siteKey = browser::origin(url);
    if (!siteKey)
        return false;
    const auto denied = m_access->deniedAt(chatID, *siteKey);
    return denied && Clock::current().now().secondsSince(*denied) < holdOffSeconds;
}
