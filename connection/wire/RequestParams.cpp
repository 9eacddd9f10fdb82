/*
 * Builds the JSON bodies of several daemon requests. Each toJson fills a fresh DaemonObjectWriter
 * in one chain and returns its object, so the records hold plain data and keep no writer between
 * calls. CompactChoice differs: it adds its entry to a writer the caller already has, since one of
 * its states must leave the key out.
 */
#include "connection/wire/RequestParams.h"

QJsonObject Watch::toJson() const
{
    return DaemonObjectWriter().put("watch", watch).object();
}

QJsonObject SessionParams::toJson() const
{
    return DaemonObjectWriter().put("sessionId", sessionId).object();
}

QJsonObject Setting::toJson() const
{
    return DaemonObjectWriter().put("sessionId", sessionId).put("optionId", optionId).put("value", value).object();
}

QJsonObject DevicePush::toJson() const
{
    return DaemonObjectWriter()
        .put("gateway", gateway)
        .put("targetId", targetId)
        .put("secret", secret)
        .put("publicKey", publicKey)
        .put("server", server)
        .object();
}

QJsonObject DeviceWithoutPush::toJson() const
{
    return DaemonObjectWriter().put("deviceId", deviceId).put("name", name).put("publicKey", publicKey).object();
}

QJsonObject BrowserActiveParams::toJson() const
{
    return DaemonObjectWriter().put("sessionId", sessionId).object();
}

// Null and a missing key mean different things here: at(80) puts 80, off() puts null and
// unchanged() leaves the writer untouched.
void CompactChoice::write(DaemonObjectWriter &writer) const
{
    // Unchanged passes both tests, so neither branch runs for it.
    if (const auto *at = std::get_if<At>(&value))
        writer.put("compactAt", at->percent);
    else if (std::holds_alternative<Off>(value))
        writer.putNull("compactAt");
}

QJsonObject ScheduleParams::toJson() const
{
    return DaemonObjectWriter()
        .put("scheduleId", scheduleId)
        .put("name", name)
        .put("agent", agent)
        .put("cwd", cwd)
        .put("prompt", prompt)
        .put("every", every)
        .put("timeZone", timeZone)
        .put("permissions", permissions)
        .put("config", config)
        .put("goal", goal)
        .put("freshSession", freshSession)
        .put("enabled", enabled)
        .put("keys", keys)
        .object();
}
