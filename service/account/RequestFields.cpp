/*
 * Reads and checks single members of a request body and throws a bad request at the first that
 * does not fit, so callers can use the returned values directly. Keys, emails and device
 * descriptions all pass through textField and so share its limits on length and control
 * characters.
 */
#include "service/account/RequestFields.h"

#include "common/Base64.h"
#include "common/Random.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace svc {

std::string textField(const json::Value &body, const char *name, size_t longest, bool required)
{
    const json::Value *value = body.find(name);
    // An explicit null counts as absent.
    if (!value || value->isNull()) {
        if (required)
            throw ServiceError::badRequest(std::string("The request lacks \"") + name + "\".");
        return {};
    }
    if (!value->isString())
        throw ServiceError::badRequest(std::string("\"") + name + "\" must be a text.");
    const std::string &text = value->asString();
    if (text.size() > longest)
        throw ServiceError::badRequest(std::string("\"") + name + "\" is too long.");
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values and refused as
    // control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            throw ServiceError::badRequest(std::string("\"") + name + "\" holds a control character.");
    if (required && text.empty())
        throw ServiceError::badRequest(std::string("\"") + name + "\" is empty.");
    return text;
}

std::string keyField(const json::Value &body, const char *name, size_t size, size_t longest)
{
    // A generous bound on the text before decoding; the decoded size decides. For 32 bytes it
    // allows 72 characters where padded Base64 needs 44.
    std::string text = textField(body, name, size ? size * 2 + 8 : longest * 4 / 3 + 8);
    const auto bytes = base64Decode(text);
    if (!bytes || (size && bytes->size() != size) || (!size && (bytes->empty() || bytes->size() > longest)))
        throw ServiceError::badRequest(std::string("\"") + name + "\" is not a valid key.");
    return text;
}

// Both bounds are inclusive, and an absent member is refused, as there is no default.
int64_t intField(const json::Value &body, const char *name, int64_t lowest, int64_t highest)
{
    const json::Value *value = body.find(name);
    if (!value || !value->isInteger())
        throw ServiceError::badRequest(std::string("\"") + name + "\" must be a whole number.");
    const int64_t n = value->asInt();
    if (n < lowest || n > highest)
        throw ServiceError::badRequest(std::string("\"") + name + "\" is out of range.");
    return n;
}

std::string normalEmail(const json::Value &body)
{
    std::string email = textField(body, "email", 254);
    // tolower is undefined for negative values, hence the unsigned char.
    std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t at = email.find('@');
    // Something must stand on both sides of the first @: "a@" has it at 1 with size 2 and is
    // refused.
    if (at == std::string::npos || at == 0 || at + 1 == email.size() || email.find(' ') != std::string::npos)
        throw ServiceError::badRequest("That is not an email address.");
    return email;
}

bool sameText(const std::string &a, const std::string &b)
{
    // Sizes go first because sodium_memcmp reads a.size() bytes from both texts.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Returns the error for the caller to throw. It shares status 401 with signedOut, so the code is
// what tells them apart.
ServiceError notAccepted(const std::string &message)
{
    return ServiceError(401, "not_accepted", message);
}

ServiceError signedOut(const std::string &message)
{
    return ServiceError(401, "signed_out", message);
}

// Only builds the record; storing it is left to the caller. The key's length is checked here, as
// signatureValid fails for any other.
DeviceRecord newDeviceOf(const json::Value &device, int64_t account, int64_t now)
{
    if (!device.isObject())
        throw ServiceError::badRequest("\"device\" must be an object.");
    DeviceRecord d;
    d.id = randomHex(16);
    d.account = account;
    d.name = textField(device, "name", 200);
    d.platform = textField(device, "platform", 32);
    d.publicKey = keyField(device, "publicKey", crypto_sign_PUBLICKEYBYTES);
    d.added = d.lastSeen = now;
    return d;
}

} // namespace svc
