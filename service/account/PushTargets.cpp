/*
 * Replaces or clears the four push fields of a device record; only setting them writes to the
 * store, so whoever calls forget must save the record.
 */
#include "service/account/PushTargets.h"

#include "service/account/RequestFields.h"

namespace svc {

PushTargets::PushTargets(AccountStore &store) : m_store(store) {}

json::Value PushTargets::setPushTarget(const Caller &caller, const json::Value &body)
{
    DeviceRecord d = caller.device;
    // An absent field becomes empty, so each call replaces the whole target.
    d.pushGateway = textField(body, "gateway", 2048, false);
    d.pushTarget = textField(body, "target", 512, false);
    d.pushSecret = textField(body, "secret", 512, false);
    d.pushKey = textField(body, "publicKey", 512, false);
    m_store.updateDevice(d);
    return json::Value::object();
}

void PushTargets::forget(DeviceRecord &device)
{
    device.pushGateway.clear();
    device.pushTarget.clear();
    device.pushSecret.clear();
    device.pushKey.clear();
}

} // namespace svc
