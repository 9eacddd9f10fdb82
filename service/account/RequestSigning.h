#pragma once

// How devices sign requests: an Ed25519 signature over the method, the target, the device, a
// counter that never repeats, the account key's number and the body's SHA-256. The service keeps
// each device's highest counter and which of the 63 below it were seen, so a request can neither
// be replayed nor altered, while requests sent side by side may still arrive out of order.
// The signed text's exact form is written down once, in docs/service-protocol.md ("Signed requests").

#include "service/storage/Records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace svc {

std::string requestSigningText(std::string_view method, std::string_view target, std::string_view device, int64_t counter,
                               int64_t epoch, std::string_view body);
// Whether `signature` (Base64) is the Ed25519 signature of `text` by `publicKey` (Base64).
bool signatureValid(std::string_view publicKey, std::string_view text, std::string_view signature);
// Notes `counter` as seen for the device; false (and nothing changes) when it was seen before or
// is older than the window.
bool acceptCounter(DeviceRecord &device, int64_t counter);

} // namespace svc
