// The schedules: "schedules.list" (with watching), "schedules.create", "schedules.update",
// "schedules.delete" and "schedules.run_now". A chat's repeat is a schedule made with the chat's
// "session_id": its prompt goes to that chat, and a chat has one repeat (making another changes
// it). The schedule editor's schedules name their agent, folder and settings themselves.

#include "vantled/base/HostInfo.h"
#include "vantled/chats/ChatHub.h"
#include "vantled/methods/SessionParams.h"
#include "vantled/methods/Services.h"
#include "vantled/protocol/Call.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/MethodTable.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/schedules/ScheduleTimes.h"
#include "vantled/schedules/Scheduler.h"

#include <algorithm>

namespace {

// Lets clients list, watch, make, change, delete and start schedules, all kept by the Scheduler.
// scheduleFields checks the members of a request and gathers them in an object, which create and
// update pass on. A chat's repeat takes its agent and folder from the chat and first looks for a
// schedule with the same "chat_id" to change, while the editor's request must bring these members
// itself. The handlers capture the scheduler by reference, so it must be set before registration.
constexpr size_t longestPrompt = 256 * 1024;

// The first words of a prompt, as a name, cut between characters.
std::string promptName(const std::string &prompt)
{
    // UTF-8 bytes of the form 10xxxxxx continue a character, so the cut steps back to where that
    // character starts. With a three-byte character at bytes 58 to 60, the end goes from 60 to 58
    // and the character is left out whole. A prompt of 60 bytes or fewer is used as it is.
    size_t end = std::min<size_t>(prompt.size(), 60);
    while (end > 0 && end < prompt.size() && (static_cast<unsigned char>(prompt[end]) & 0xC0) == 0x80)
        --end;
    return prompt.substr(0, end);
}

json::Value scheduleReply(const json::Value &schedule)
{
    json::Value reply = json::Value::object();
    reply.set("schedule", schedule);
    return reply;
}

// The members of a schedule the request gives, checked; with `whole`, the editor's required ones
// must all be there.
json::Value scheduleFields(const Call &call, Services &s, bool whole)
{
    json::Value fields = json::Value::object();
    // With `whole` the reader of each required member runs even when the member is absent. Without
    // it a null counts as not given, so an update cannot clear a member by sending null.
    const auto given = [&](const char *key) { return whole || !call.value(key).isNull(); };
    if (given("name"))
        fields.set("name", call.text("name"));
    if (given("agent"))
        fields.set("agent", agentId(call, "agent"));
    if (given("cwd"))
        fields.set("cwd", folder(call, "cwd", s.host.home, s.host.home));
    if (given("prompt")) {
        const std::string prompt = call.text("prompt");
        // The bound counts bytes: 262144 are accepted, one more is refused.
        if (prompt.empty() || prompt.size() > longestPrompt)
            Call::wrong("prompt");
        fields.set("prompt", prompt);
    }
    if (given("every")) {
        // The reading serves only as a test; what is stored is the client's own value.
        if (!ScheduleRepeat::read(call.value("every")))
            throw RpcFailure(rpc::invalidParams, "This repeat is not one the server runs.", call.value("every"));
        fields.set("every", call.value("every"));
    }
    if (given("time_zone"))
        fields.set("time_zone", checkedTimeZone(call.text("time_zone")));
    // From here on the members are optional for the editor too, so they are tested for null
    // whatever `whole` says.
    if (!call.value("permissions").isNull()) {
        const std::string mode = call.text("permissions");
        if (!validPermissions(mode))
            throw RpcFailure(rpc::invalidParams, "No such permission mode.", mode);
        fields.set("permissions", mode);
    }
    if (!call.value("config").isNull())
        fields.set("config", call.objectMember("config", false));
    if (!call.value("keys").isNull())
        fields.set("keys", textMap(call, "keys"));
    // An absent flag is left out, not set to false. An update then does not touch it, and
    // "schedules.create" can tell it from a given false.
    for (const char *flag : {"goal", "fresh_session", "enabled"})
        if (const auto value = call.optionalFlag(flag))
            fields.set(flag, *value);
    return fields;
}

} // namespace

void registerScheduleMethods(MethodTable &table, Services &s)
{
    Scheduler &scheduler = *s.schedules;

    table.add("schedules.list", [&scheduler](const Call &call) {
        const auto watch = call.optionalFlag("watch");
        if (const auto client = call.client(); client && watch)
            client->setWatching("schedules", *watch);
        json::Value reply = json::Value::object();
        reply.set("schedules", scheduler.list());
        // Echoed only when the request carried the flag; a plain listing neither changes the watch
        // nor mentions it.
        if (watch)
            reply.set("watching", *watch);
        call.reply(reply);
    });

    table.add("schedules.create", [&s, &scheduler](const Call &call) {
        if (const auto chatId = call.optionalText("session_id")) {
            // A chat's repeat.
            const Chat &chat = s.chats.require(*chatId);
            json::Value fields = scheduleFields(call, s, false);
            // scheduleFields was called without `whole`, so the two members a repeat cannot do
            // without are required here. This comes before the search below, so changing a repeat
            // needs them as well.
            for (const char *key : {"prompt", "every"})
                if (fields[key].isNull())
                    Call::wrong(key);
            if (fields["time_zone"].isNull())
                fields.set("time_zone", "UTC");
            // Kept in a local value because the loop refers into it.
            const json::Value schedules = scheduler.list();
            for (const json::Value &existing : schedules.asArray())
                if (existing["chat_id"].asString() == *chatId) {
                    // Making the repeat again turns a paused one back on, even if the request said
                    // "enabled" false.
                    fields.set("enabled", true);
                    // The result is used without a test because the id was just read from the
                    // scheduler's own list.
                    call.reply(scheduleReply(*scheduler.update(existing["id"].asString(), fields)));
                    return;
                }
            json::Value record = json::Value::object();
            const std::string prompt = fields["prompt"].asString();
            // The chat's title names the repeat; a chat without one lends the start of the prompt.
            record.set("name", chat.info.title.value_or(promptName(prompt)));
            record.set("agent", chat.info.agent);
            record.set("cwd", chat.info.cwd);
            record.set("prompt", prompt);
            record.set("every", fields["every"]);
            record.set("time_zone", fields["time_zone"]);
            record.set("goal", fields["goal"].asBool(false));
            // A repeat carries on in its own chat, so a fresh session is never asked for here.
            record.set("fresh_session", false);
            record.set("enabled", true);
            record.set("chat_id", *chatId);
            call.reply(scheduleReply(scheduler.create(std::move(record))));
            return;
        }
        json::Value fields = scheduleFields(call, s, true);
        // An editor's request that names none of the flags is stored with "goal" false,
        // "fresh_session" true and "enabled" true. A given flag, false included, is not null and
        // stays.
        for (const auto &[flag, fallback] : {std::pair{"goal", false}, {"fresh_session", true}, {"enabled", true}})
            if (fields[flag].isNull())
                fields.set(flag, fallback);
        call.reply(scheduleReply(scheduler.create(std::move(fields))));
    });

    table.add("schedules.update", [&s, &scheduler](const Call &call) {
        const std::string id = call.text("schedule_id");
        // Tested before the fields are read, so an unknown id is reported as such even if the
        // other members are wrong too. The use of the update's result below relies on it.
        if (!scheduler.find(id))
            throw RpcFailure(rpc::notFound, "No such schedule.", id);
        const auto updated = scheduler.update(id, scheduleFields(call, s, false));
        call.reply(scheduleReply(*updated));
    });

    table.add("schedules.delete", [&scheduler](const Call &call) {
        const std::string id = call.text("schedule_id");
        if (!scheduler.remove(id))
            throw RpcFailure(rpc::notFound, "No such schedule.", id);
        call.reply(json::Value::object());
    });

    table.add("schedules.run_now", [&scheduler](const Call &call) {
        const std::string id = call.text("schedule_id");
        const auto outcome = scheduler.runNow(id);
        if (!outcome)
            throw RpcFailure(rpc::notFound, "No such schedule.", id);
        json::Value reply = json::Value::object();
        // No outcome at all means an unknown schedule. An outcome without a chat is still a
        // success, answered with an empty object.
        if (outcome->chatId)
            reply.set("session_id", *outcome->chatId);
        call.reply(reply);
    });
}
