/*
 * Turns chat events into push messages, seals them for the registered devices that have no
 * connected client, and holds them until flush. observe gets the message from messageFor, adapts
 * it with forDevice and queues the sealed result; flush hands the queue to deliver. A push leaves
 * with the first flush after its observe.
 */
#include "vantled/push/PushNotifier.h"

#include "common/Base64.h"
#include "common/Log.h"
#include "vantled/chats/Chat.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/store/DeviceStore.h"

#include <set>

namespace {

// Cut to at most `most` bytes without splitting a UTF-8 character, with "…" when cut.
std::string cut(const std::string &text, size_t most)
{
    if (text.size() <= most)
        return text;
    // Leaves room for the three bytes of the ellipsis, so `most` must be at least 3. With 600 and
    // a longer text, end starts at 597 and moves back over continuation bytes (10xxxxxx); the
    // result is at most 600 bytes.
    size_t end = most - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "\xE2\x80\xA6";
}

} // namespace

PushNotifier::PushNotifier(ClientHub &clients, DeviceStore &devices, std::string hostname, PushSender &sender)
    : m_clients(clients), m_devices(devices), m_hostname(std::move(hostname))
{
    // Keeps a reference, so the sender must outlive the notifier.
    deliver = [&sender](PushDelivery delivery) { sender.send(std::move(delivery)); };
}

std::optional<PushMessage> PushNotifier::messageFor(const Chat &chat, const json::Value &event, const std::string &hostname)
{
    const std::string &type = event["type"].asString();
    std::string body;
    std::string kind;
    if (type == "approval_request") {
        kind = "approval";
        body = "Asks for approval: " + (event["title"].isString() ? event["title"].asString() : std::string("an action"));
    } else if (type == "question") {
        kind = "question";
        const json::Value &text = event["message"];
        body = text.isString() && !text.asString().empty() ? "Asks: " + text.asString() : std::string("Asks you a question.");
    } else if (type == "turn_end" && event["stop_reason"].asString() == "error") {
        kind = "error";
        body = "The turn ended with an error.";
    } else if (type == "goal" && event["state"].asString() != "running" && event["state"].asString() != "stopped") {
        kind = "goal";
        const std::string &state = event["state"].asString();
        // A state other than complete gives the event's own message when it has one; running and
        // stopped were ruled out above.
        body = state == "complete"        ? "Finished the goal."
            : event["message"].isString() ? event["message"].asString()
                                          : "The goal stopped.";
    } else {
        return std::nullopt;
    }
    const std::string title = chat.info.title && !chat.info.title->empty() ? *chat.info.title : std::string("New chat");
    // The title names the server by host name; the device puts its own name for it in its place.
    PushMessage message;
    message.title = cut(hostname + ": " + title, longestTitle);
    message.body = cut(body, longestBody);
    message.sessionId = chat.info.id;
    message.server = hostname;
    message.kind = kind;
    return message;
}

PushMessage PushNotifier::forDevice(PushMessage message, const json::Value &push)
{
    // A name of 100 bytes is taken; an empty or longer one leaves the host name in place.
    const json::Value &server = push["server"];
    if (server.isString() && !server.asString().empty() && server.asString().size() <= longestServerName)
        message.server = server.asString();
    return message;
}

void PushNotifier::observe(const Chat &chat, const json::Value &event)
{
    auto message = messageFor(chat, event, m_hostname);
    if (!message)
        return;
    // Devices with a greeted, open client get no push, whichever chats that client follows.
    std::set<std::string> connected;
    m_clients.forEachGreeted([&connected](Client &client) {
        if (client.isOpen() && !client.deviceId.empty())
            connected.insert(client.deviceId);
    });
    for (const auto &[deviceId, push] : m_devices.pushTargets()) {
        if (connected.count(deviceId))
            continue;
        const auto key = base64Decode(push["public_key"].asString());
        // Sealed per device, since both the key and the server name can differ. A bad key skips
        // this device and the loop goes on to the rest.
        const auto sealed = key ? sealPush(forDevice(*message, push), *key) : std::nullopt;
        if (!sealed) {
            VLOG_WARN("a device's push key is not a P-256 key; it gets no pushes");
            continue;
        }
        m_queued.push_back(
            {push["gateway"].asString(), push["target_id"].asString(), push["secret"].asString(), *sealed, chat.info.id});
    }
}

void PushNotifier::flush()
{
    auto queued = std::move(m_queued);
    // A moved-from vector has no guaranteed content, so it is emptied; pushes queued while deliver
    // runs then wait for the next flush.
    m_queued.clear();
    for (PushDelivery &delivery : queued)
        deliver(std::move(delivery));
}
