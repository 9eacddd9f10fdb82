#pragma once

// The rows the service keeps. Keys, salts, wrapped keys, sealed boxes and item bodies are opaque
// Base64 texts made by devices: the service holds no key that opens any of them.

#include <cstdint>
#include <optional>
#include <string>

namespace svc {

struct AccountRecord {
    int64_t id = 0;
    std::string email; // lower case
    // How devices turn the master password into keys (Argon2id salt and costs).
    std::string salt;
    int64_t opsLimit = 0;
    int64_t memLimit = 0;
    std::string authHash;   // SHA-256 (hex) of the sign-in key devices derive from the password
    std::string wrappedKey; // the account key sealed with the password's wrapping key
    int64_t epoch = 1;      // the account key's number; grows when a device is removed
    int64_t cursor = 0;     // the number of the latest item change
    bool confirmed = false;
    std::string confirmToken;
    std::string recoveryAuthHash; // SHA-256 (hex) of the recovery code's sign-in key; empty when none
    std::string recoveryPublic;   // the recovery code's public box key
    std::string recoverySealed;   // the account key sealed to it
    bool recoveryUsed = false;
    int64_t created = 0;
    bool deleted = false;
};

struct DeviceRecord {
    std::string id;
    int64_t account = 0;
    std::string name;
    std::string platform;
    std::string publicKey; // Ed25519, Base64
    int64_t added = 0;     // milliseconds since 1970
    int64_t lastSeen = 0;
    int64_t counter = 0; // the highest request counter seen
    int64_t window = 0;  // bits of the 63 counters below it that were seen
    // "active"; "signed_out" (it signed out), "removed" (another device removed it),
    // "account_deleted".
    std::string status = "active";
    std::string pushGateway;
    std::string pushTarget;
    std::string pushSecret;
    std::string pushKey;
};

struct ItemRecord {
    std::string kind;
    std::string id;
    std::optional<std::string> body; // none: deleted
    int64_t seq = 0;
};

struct OfferRecord {
    std::string id;
    std::string boxKey;    // the new device's X25519 public key for this offer, Base64
    std::string deviceKey; // its Ed25519 signing key, Base64
    std::string name;
    std::string platform;
    int64_t expires = 0;
    // Filled by the approval.
    int64_t account = 0;
    std::string device;
    std::string sealed;
    std::string status = "open"; // "open", "approved", "taken"
};

struct KeyRequestRecord {
    std::string id;
    int64_t account = 0;
    std::string device; // the asking device
    std::string fingerprint;
    std::string signature; // the asking device's signature over id and fingerprint
    int64_t created = 0;
    std::string status = "pending"; // "pending", "declined", "answered", "cancelled"
    std::string answer;             // the private key sealed to the asking device
    std::string answeredBy;
};

} // namespace svc
