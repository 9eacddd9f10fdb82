#pragma once

// Tells the person's devices when a chat needs them while none of that device's clients is
// connected: an approval or a question asked, a turn ended with an error, a goal finished or
// stopped short. Each push is sealed to the device's push key and handed to its gateway (through
// PushSender, which keeps what a gateway could not take) once the turn's writes are stored.

#include "vantled/push/PushPost.h"
#include "vantled/push/PushSender.h"
#include "vantled/push/PushSeal.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Chat;
class ClientHub;
class DeviceStore;

namespace json {
class Value;
}

class PushNotifier {
public:
    PushNotifier(ClientHub &clients, DeviceStore &devices, std::string hostname, PushSender &sender);

    // A chat event (every one the chat hub emits).
    void observe(const Chat &chat, const json::Value &event);
    // Sends what the turn queued (an idle step after the store's commit).
    void flush();

    // The message an event gives, none for events that need nobody. Pure.
    static std::optional<PushMessage> messageFor(const Chat &chat, const json::Value &event, const std::string &hostname);

    // The message as one device gets it: a device that named this server when it registered its
    // push target (its "server", its own id of the server) finds that name in `server`, so that
    // two servers on one host are told apart; else the host name stays. Pure.
    static PushMessage forDevice(PushMessage message, const json::Value &push);

    // Where a sealed push goes (tests replace it); by default the sender.
    std::function<void(PushDelivery)> deliver;

    // The longest body a push carries (the gateway takes at most 4 KB of sealed Base64).
    static constexpr size_t longestBody = 600;
    static constexpr size_t longestTitle = 200;
    // The longest name of a server a device may give.
    static constexpr size_t longestServerName = 100;

private:
    ClientHub &m_clients;
    DeviceStore &m_devices;
    std::string m_hostname;
    std::vector<PushDelivery> m_queued;
};
