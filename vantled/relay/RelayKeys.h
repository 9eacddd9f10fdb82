#pragma once

// This daemon's relay keys, announced in its hello: "seal" (X25519), to which other daemons seal
// the messages of linked chats they leave at the relay, and "sign" (Ed25519), with which it signs
// what it leaves and its collections (its mailbox at the relay is named by it). Kept in the data
// folder ("relay-keys.json", 0600); made on first use.

#include <memory>
#include <optional>
#include <string>

class RelayKeys {
public:
    // The keys of that file, made and stored when there are none; nothing when they can be
    // neither read nor made (the reason in `error`).
    static std::unique_ptr<RelayKeys> loadOrCreate(const std::string &path, std::string *error);
    // Fresh keys kept nowhere (tests).
    static std::unique_ptr<RelayKeys> generate();
    ~RelayKeys();

    // The public halves, in Base64.
    const std::string &sealKey() const { return m_sealPublic; }
    const std::string &signKey() const { return m_signPublic; }

    // Ed25519 over `text`, in Base64.
    std::string sign(const std::string &text) const;
    // Opens a message sealed to this daemon's seal key; nothing when it does not open.
    std::optional<std::string> open(const std::string &sealedBase64) const;

    // Seals `plain` to another daemon's seal key (Base64); nothing for a key that is not one.
    static std::optional<std::string> seal(const std::string &plain, const std::string &sealKeyBase64);
    // Whether `signatureBase64` is the Ed25519 signature of `text` by `signKeyBase64`.
    static bool verify(const std::string &signKeyBase64, const std::string &signatureBase64, const std::string &text);

private:
    RelayKeys();
    struct Private;
    std::unique_ptr<Private> d;
    std::string m_sealPublic, m_signPublic;
};
