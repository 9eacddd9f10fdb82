/*
 * Checks that a target's id and secret fit into a request as they are, then posts the sealed push
 * as JSON through serviceExchange and gives back the status.
 */
#include "vantled/push/PushPost.h"

#include "common/Json.h"
#include "vantled/push/ServiceHttp.h"

#include <algorithm>
#include <cctype>

namespace {

bool plainToken(const std::string &text)
{
    // These characters need no escaping in the path or the header.
    return !text.empty() && text.size() <= 512 && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

} // namespace

bool pushSendable(const PushDelivery &delivery)
{
    return plainToken(delivery.targetId) && plainToken(delivery.secret);
}

int postPush(const PushDelivery &delivery, std::string *error)
{
    if (!pushSendable(delivery)) {
        *error = "the push target's id or secret can't be sent";
        // PushOutbox::worthAnotherTry counts 0 as worth a retry, so PushSender::send turns such
        // targets away before they get here.
        return 0;
    }
    json::Value body = json::Value::object();
    body.set("sealed", delivery.sealed);
    const ServiceAnswer answer = serviceExchange(
        delivery.gateway, "POST", "v1/push/targets/" + delivery.targetId + "/pushes",
        {{"Authorization", "Bearer " + delivery.secret}, {"Content-Type", "application/json"}}, json::write(body), error);
    return answer.status;
}
