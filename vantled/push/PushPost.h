#pragma once

// Hands a sealed push to a device's push gateway: POST "v1/push/targets/<id>/pushes" under the
// gateway's address, with the target's secret as bearer credential (through serviceExchange: over
// HTTPS, or plain HTTP on loopback only). Blocking; the daemon runs it on a thread of its own.

#include <string>

struct PushDelivery {
    std::string gateway; // the service's base address, as the device gave it
    std::string targetId;
    std::string secret;
    std::string sealed;
    std::string chatId; // the chat it tells of (not sent)
};

// Whether the target's id and secret can go into a request at all (else no try ever will).
bool pushSendable(const PushDelivery &delivery);

// The HTTP status the gateway answered (0 when none came, with why in `error`).
int postPush(const PushDelivery &delivery, std::string *error);
