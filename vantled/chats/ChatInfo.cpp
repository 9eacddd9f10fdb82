/*
 * Turns a chat's settings into JSON and back, and applies events to them. toJson makes the record
 * for clients and kept the one for the store; both share writeSettings, and fromKept reads the
 * stored one back. absorb tells its caller whether an event touched the list, the stored settings
 * or both, and ChatHub::emit saves and announces accordingly. A new kept setting has to be both
 * written and read in fromKept, or a restart loses it.
 */
#include "vantled/chats/ChatInfo.h"

#include "vantled/base/Time.h"

bool validPermissions(const std::string &mode)
{
    return mode == "ask" || mode == "auto" || mode == "full";
}

// The settings both records carry under the same names; only the archive date differs in form.
void ChatInfo::writeSettings(json::Value &o, bool isoDates) const
{
    if (context.isObject())
        o.set("context", context);
    if (cost.isObject())
        o.set("cost", cost);
    o.set("permissions", permissions);
    if (goal.isObject())
        o.set("goal", goal);
    if (scheduleId)
        o.set("schedule_id", *scheduleId);
    if (keys.isObject())
        o.set("keys", keys);
    // The stored form must stay an integer: fromKept accepts nothing else, so a chat stored with a
    // text date would come back as not archived.
    if (archivedAt)
        o.set("archived_at", isoDates ? json::Value(isoTime(*archivedAt)) : json::Value(*archivedAt));
    if (forkedFrom)
        o.set("forked_from", *forkedFrom);
    // Tests that there is a value, not that it is true, so a chat that has been read is written
    // with false.
    if (unread)
        o.set("unread", *unread);
    if (readSeq)
        o.set("read_seq", *readSeq);
    if (compactAt)
        o.set("compact_at", *compactAt);
}

json::Value ChatInfo::toJson() const
{
    json::Value o = json::Value::object();
    o.set("id", id);
    o.set("agent", agent);
    if (title)
        o.set("title", *title);
    o.set("cwd", cwd);
    o.set("status", status);
    o.set("created_at", isoTime(createdAt));
    o.set("updated_at", isoTime(updatedAt));
    o.set("last_seq", lastSeq);
    o.set("pending_approvals", pendingApprovals);
    o.set("pending_questions", pendingQuestions);
    o.set("queued_prompts", queuedPrompts);
    o.set("config", config.isArray() ? config : json::Value::array());
    writeSettings(o, true);
    return o;
}

json::Value ChatInfo::kept() const
{
    json::Value o = json::Value::object();
    o.set("agent", agent);
    if (title)
        o.set("title", *title);
    if (titledByAgent)
        o.set("titled_by_agent", true);
    o.set("cwd", cwd);
    o.set("config", config);
    o.set("wanted_config", wantedConfig);
    writeSettings(o, false);
    if (permissionsBeforeGoal)
        o.set("permissions_before_goal", *permissionsBeforeGoal);
    if (closed)
        o.set("closed", true);
    if (working)
        o.set("working", true);
    return o;
}

ChatInfo ChatInfo::fromKept(const std::string &id, int64_t createdAt, const json::Value &k)
{
    ChatInfo info;
    info.id = id;
    info.createdAt = createdAt;
    // Only a starting value; ChatHub::load raises it to the time of the last stored event.
    info.updatedAt = createdAt;
    info.agent = k["agent"].asString();
    if (k["title"].isString())
        info.title = k["title"].asString();
    info.titledByAgent = k["titled_by_agent"].asBool();
    info.cwd = k["cwd"].asString();
    if (k["config"].isArray())
        info.config = k["config"];
    if (k["wanted_config"].isObject())
        info.wantedConfig = k["wanted_config"];
    info.context = k["context"];
    info.cost = k["cost"];
    // An unknown or missing mode falls back to "ask", the default of a new chat.
    info.permissions = validPermissions(k["permissions"].asString()) ? k["permissions"].asString() : "ask";
    info.goal = k["goal"];
    // An unknown mode leaves this unset here, rather than turning into "ask".
    if (validPermissions(k["permissions_before_goal"].asString()))
        info.permissionsBeforeGoal = k["permissions_before_goal"].asString();
    if (k["schedule_id"].isString())
        info.scheduleId = k["schedule_id"].asString();
    info.keys = k["keys"];
    if (k["archived_at"].isInteger())
        info.archivedAt = k["archived_at"].asInt();
    if (k["forked_from"].isString())
        info.forkedFrom = k["forked_from"].asString();
    info.unread = k["unread"].asBool(false);
    if (k["read_seq"].isInteger())
        info.readSeq = k["read_seq"].asInt();
    if (k["compact_at"].isInteger())
        info.compactAt = k["compact_at"].asInt();
    info.closed = k["closed"].asBool();
    info.working = k["working"].asBool();
    // Status itself is not stored but worked out from the two flags, with working ahead of closed
    // as in ChatHub::refreshStatus.
    info.status = info.working ? "working" : info.closed ? "closed" : "idle";
    return info;
}

// An event of another type, or one whose main field has the wrong kind of value, changes nothing
// and returns both flags as false.
ChatInfo::Change ChatInfo::absorb(const json::Value &event)
{
    const std::string &type = event["type"].asString();
    Change change;
    const auto keep = [&] { change.listed = change.kept = true; };
    if (type == "status" && event["status"].isString()) {
        // Compared before it is overwritten, so repeating the same status does not put the chat in
        // the list changes. Nothing is marked as kept, because the status is not stored.
        change.listed = status != event["status"].asString();
        status = event["status"].asString();
    } else if (type == "title" && event["title"].isString()) {
        title = event["title"].asString();
        // Any other `by`, or none, makes the title count as one the agent did not give.
        titledByAgent = event["by"].asString() == "agent";
        keep();
    } else if (type == "config" && event["options"].isArray()) {
        config = event["options"];
        keep();
    } else if (type == "permissions" && validPermissions(event["permissions"].asString())) {
        permissions = event["permissions"].asString();
        keep();
    } else if (type == "keys" && event["keys"].isObject()) {
        keys = event["keys"];
        keep();
    } else if (type == "cwd" && event["cwd"].isString()) {
        cwd = event["cwd"].asString();
        keep();
    } else if (type == "agent" && event["agent"].isString()) {
        agent = event["agent"].asString();
        // Options and keys are replaced only if the event brings them; otherwise those of the
        // previous agent stay.
        if (event["config"].isArray())
            config = event["config"];
        if (event["keys"].isObject())
            keys = event["keys"];
        keep();
    } else if (type == "usage" && event["used"].isInteger() && event["size"].isInteger()) {
        // Only these two fields are taken over. A usage event with used 1200 and size 8000 but no
        // cost replaces the context and leaves the earlier cost standing.
        json::Value used = json::Value::object();
        used.set("used", event["used"]);
        used.set("size", event["size"]);
        context = std::move(used);
        if (event["cost"].isObject())
            cost = event["cost"];
        keep();
    } else if (type == "goal") {
        // The event without its type becomes the whole goal. Nothing is merged with the state
        // before, so a field that a goal event leaves out is gone from the chat.
        json::Value state = event;
        state.erase("type");
        goal = std::move(state);
        keep();
    } else if (type == "compact_at") {
        // An event without an integer is how the setting is cleared.
        if (event["compact_at"].isInteger())
            compactAt = event["compact_at"].asInt();
        else
            compactAt.reset();
        keep();
    }
    return change;
}
