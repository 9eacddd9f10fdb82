// "update.get", "update.set" and "update.now": this daemon does not update itself (the app's
// Set Up installs new versions), and says so in the record's last attempt.

#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/store/Settings.h"

namespace {

json::Value updateRecord(const Services &s)
{
    json::Value last = json::Value::object();
    last.set("ok", false);
    last.set("reason", "no_service");
    last.set("message", "This daemon does not update itself: Set Up in the app installs new versions.");
    json::Value record = json::Value::object();
    record.set("auto", s.settings.updateAutomatically());
    record.set("version", s.version);
    record.set("last", std::move(last));
    return record;
}

} // namespace

void registerUpdateMethods(MethodTable &table, Services &s)
{
    table.add("update.get", [&s](const Call &call) { call.reply(updateRecord(s)); });
    table.add("update.set", [&s](const Call &call) {
        const auto automatic = call.optionalFlag("auto");
        if (!automatic)
            Call::wrong("auto");
        if (std::string error; !s.settings.setUpdateAutomatically(*automatic, &error))
            throw notSaved("The setting", error);
        call.reply(updateRecord(s));
    });
    table.add("update.now", [&s](const Call &call) { call.reply(updateRecord(s)); });
}
