/*
 * Builds the text a device signs, checks a signature over it and tracks used counters.
 * acceptCounter changes only the record it is given, so the caller must store it, and should call
 * it after the signature has held, or a forged request could use up counters.
 */
#include "service/account/RequestSigning.h"

#include "common/Base64.h"
#include "common/Digest.h"

#include <sodium.h>

namespace svc {

std::string requestSigningText(std::string_view method, std::string_view target, std::string_view device, int64_t counter,
                               int64_t epoch, std::string_view body)
{
    std::string text = "vantle-request-v1\n";
    text += method;
    text += '\n';
    text += target;
    text += '\n';
    text += device;
    text += '\n';
    text += std::to_string(counter);
    text += '\n';
    text += std::to_string(epoch);
    text += '\n';
    // The body enters as its hash, with no newline after it. Signer and service must build
    // identical bytes.
    text += sha256Hex(body);
    return text;
}

bool signatureValid(std::string_view publicKey, std::string_view text, std::string_view signature)
{
    const auto key = base64Decode(publicKey);
    const auto sig = base64Decode(signature);
    // libsodium reads fixed lengths from these pointers, so wrong sizes must stop here.
    if (!key || !sig || key->size() != crypto_sign_PUBLICKEYBYTES || sig->size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig->data()),
                                       reinterpret_cast<const unsigned char *>(text.data()), text.size(),
                                       reinterpret_cast<const unsigned char *>(key->data()))
        == 0;
}

bool acceptCounter(DeviceRecord &device, int64_t counter)
{
    if (counter <= 0)
        return false;
    auto window = uint64_t(device.window);
    if (counter > device.counter) {
        const int64_t shift = counter - device.counter;
        // Bit i stands for the counter i + 1 below the highest.
        window = shift >= 64 ? 0 : (window << shift);
        // The old highest becomes a seen bit. From counter 10 with 9 seen, 12 shifts by 2: bit 2
        // marks 9, bit 1 marks 10, and 11 is still free at bit 0.
        if (device.counter > 0 && shift <= 63)
            window |= uint64_t(1) << (shift - 1);
        device.counter = counter;
        device.window = int64_t(window);
        return true;
    }
    const int64_t below = device.counter - counter;
    if (below == 0 || below > 63)
        return false;
    const uint64_t bit = uint64_t(1) << (below - 1);
    if (window & bit)
        return false;
    device.window = int64_t(window | bit);
    return true;
}

} // namespace svc
