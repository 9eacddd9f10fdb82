#pragma once

// Reading the members of a request's JSON body, with the refusals the account routes share.

#include "service/base/ServiceError.h"
#include "common/Json.h"
#include "service/storage/Records.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace svc {

// The largest sealed item body, decoded, and the most items one pull hands out.
constexpr size_t largestItemBody = 256 * 1024;
constexpr size_t largestPage = 2000;

// A text member of at most `longest` bytes without control characters.
std::string textField(const json::Value &body, const char *name, size_t longest, bool required = true);
// A Base64 member whose bytes number exactly `size` (or at most `longest` when size is 0); the
// Base64 text is given back as it came.
std::string keyField(const json::Value &body, const char *name, size_t size, size_t longest = 0);
int64_t intField(const json::Value &body, const char *name, int64_t lowest, int64_t highest);
// The "email" member, in lower case.
std::string normalEmail(const json::Value &body);
// Texts compared in time that does not depend on where they differ.
bool sameText(const std::string &a, const std::string &b);
// A new device of `account` as a request's "device" member describes it, added at `now`.
DeviceRecord newDeviceOf(const json::Value &device, int64_t account, int64_t now);

ServiceError notAccepted(const std::string &message);
ServiceError signedOut(const std::string &message);

} // namespace svc
