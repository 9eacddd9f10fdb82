#pragma once

// The service's TLS certificate and key: the operator's own (signed by a CA), or a self-signed
// one made at first start in the data folder. Apps pin the certificate by its SHA-256.

#include <optional>
#include <string>

namespace svc {

struct TlsIdentity {
    std::string certificatePem;
    std::string privateKeyPem;
    // "sha256:" and the hex SHA-256 of the certificate's DER form.
    std::string pin;

    // "tls.crt" and "tls.key" in `folder`, made (P-256, self-signed, ten years) when missing.
    // Nothing on failure, with the reason in `error`.
    static std::optional<TlsIdentity> loadOrCreate(const std::string &folder, std::string *error);
    // From the operator's files.
    static std::optional<TlsIdentity> load(const std::string &certificatePath, const std::string &keyPath, std::string *error);
};

} // namespace svc
