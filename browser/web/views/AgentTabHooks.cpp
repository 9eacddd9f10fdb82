#include "browser/web/views/AgentTabHooks.h"

#include "browser/AgentTab.h"
#include "browser/BrowserAgent.h"
#include "core/TaskHandle.h"

#include <QPointer>

#include <memory>

WebAgentHooks agentTabHooks(BrowserAgent *agent)
{
    QPointer<BrowserAgent> weak(agent);
    WebAgentHooks hooks;
    hooks.acting = [weak](const QUuid &itemID) { return weak && weak->driving().contains(itemID); };
    hooks.lastDriven = [weak](const QUuid &itemID) -> std::optional<QDateTime> {
        if (!weak)
            return std::nullopt;
        const auto last = weak->lastDriven(itemID);
        return last ? std::optional<QDateTime>(last->toQDateTime()) : std::nullopt;
    };
    hooks.allowsDownload = [weak](QString name, QUrl address, BrowserItem item) -> QCoro::Task<bool> {
        if (!weak)
            co_return false;
        co_return co_await weak->allowsDownload(std::move(name), std::move(address), std::move(item));
    };
    hooks.reportActive = [weak](const QUuid &itemID) {
        if (weak)
            weak->reportActive(itemID, false);
    };
    // The engine wants its answer at once. Where the agent knows it at once (a site it drives, one
    // refused a while ago), that is the answer; where the person must be asked, the navigation is
    // held back now and made again once they allow it.
    hooks.allowsRedirect = [weak](const QUrl &address, const BrowserItem &item) {
        if (!weak || !item.fromChat)
            return true;
        AgentTab *tab = weak->tabOf(item.id);
        if (!tab)
            return true;
        const auto answer = std::make_shared<std::optional<bool>>();
        const auto held = std::make_shared<bool>(false);
        const QUuid itemID = item.id;
        startTask("a redirect of the agent's page",
                  [weak, address, item, chat = *item.fromChat, tab, answer, held, itemID](TaskHandle) -> QCoro::Task<void> {
                      const bool allowed = co_await weak->allowsRedirect(address, item, tab, chat);
                      *answer = allowed;
                      if (!*held || !allowed || !weak)
                          co_return;
                      // The tab may have closed while the person was asked.
                      if (AgentTab *live = weak->tabOf(itemID))
                          live->agentNavigate(address);
                  });
        if (answer->has_value())
            return **answer;
        *held = true;
        return false;
    };
    return hooks;
}
