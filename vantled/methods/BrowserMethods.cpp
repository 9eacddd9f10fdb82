// The in-app browser: "browser.active" (which chat a device's browser follows) and
// "browser.answer" (a device's answer to a "browser.request").

#include "vantled/browser/BrowserBroker.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"

void registerBrowserMethods(MethodTable &table, Services &s)
{
    table.add("browser.active", [&s](const Call &call) {
        const std::string chatId = call.text("session_id");
        if (!s.chats.find(chatId))
            throw RpcFailure(rpc::notFound, "No such chat.", chatId);
        if (const auto client = call.client())
            call.reply(s.browser->reportActive(*client, chatId));
    });
    table.add("browser.answer", [&s](const Call &call) { s.browser->answer(call); });
}
