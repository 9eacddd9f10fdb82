/*
 * Gives a TLS server its certificate, private key and a pin, the SHA-256 of the certificate, all
 * held in memory as text. An identity is either read from two PEM files or, when the folder has no
 * readable certificate, generated as a self-signed P-256 one and stored there for later starts.
 * Both paths compute the pin from the certificate's PEM text, so a stored identity keeps its pin
 * across restarts.
 */
#include "service/http/TlsIdentity.h"

#include "common/Digest.h"
#include "common/Files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

namespace svc {

namespace {

template <class T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Copies the bytes out, since the pointer refers to memory the BIO owns and dies with it.
std::string bioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, size_t(size));
}

// The hash covers the whole DER certificate, not just its public key, so reissuing one for the
// same key changes the pin. Of several certificates in the text, the first counts.
std::optional<std::string> pinOf(const std::string &certificatePem)
{
    Bio in(BIO_new_mem_buf(certificatePem.data(), int(certificatePem.size())));
    Cert cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return std::nullopt;
    // Starting from null makes i2d_X509 allocate the buffer, which OPENSSL_free must release.
    unsigned char *der = nullptr;
    const int size = i2d_X509(cert.get(), &der);
    if (size <= 0)
        return std::nullopt;
    const std::string digest = sha256Hex(std::string_view(reinterpret_cast<char *>(der), size_t(size)));
    OPENSSL_free(der);
    return "sha256:" + digest;
}

bool make(std::string &certificatePem, std::string &keyPem)
{
    Key key(EVP_EC_gen("P-256"));
    Cert cert(X509_new());
    if (!key || !cert)
        return false;
    // X.509 versions count from zero, so 2 means v3.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial positive: a first byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour back lets peers with slightly slow clocks accept a new certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 60 * 60);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("vantle-service"), -1, -1, 0);
    // Issuer equals subject, as self-signing needs; the signature covers these fields, so set them
    // all before it.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        return false;
    Bio certOut(BIO_new(BIO_s_mem())), keyOut(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_X509(certOut.get(), cert.get())
        || !PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return false;
    certificatePem = bioText(certOut.get());
    keyPem = bioText(keyOut.get());
    return true;
}

} // namespace

std::optional<TlsIdentity> TlsIdentity::load(const std::string &certificatePath, const std::string &keyPath, std::string *error)
{
    auto cert = readFile(certificatePath);
    auto key = readFile(keyPath);
    // If both reads fail, the error names the certificate.
    if (!cert || !key) {
        *error = "cannot read " + (cert ? keyPath : certificatePath);
        return std::nullopt;
    }
    auto pin = pinOf(*cert);
    if (!pin) {
        *error = certificatePath + " holds no PEM certificate";
        return std::nullopt;
    }
    return TlsIdentity{std::move(*cert), std::move(*key), std::move(*pin)};
}

std::optional<TlsIdentity> TlsIdentity::loadOrCreate(const std::string &folder, std::string *error)
{
    const std::string certPath = folder + "/tls.crt", keyPath = folder + "/tls.key";
    // An existing certificate is never replaced: if its key is unreadable, load fails instead.
    if (readFile(certPath))
        return load(certPath, keyPath, error);
    TlsIdentity made;
    if (!make(made.certificatePem, made.privateKeyPem)) {
        *error = "cannot make a TLS certificate";
        return std::nullopt;
    }
    // The key first: a certificate without its key would be loaded at the next start.
    if (!writeFileAtomically(keyPath, made.privateKeyPem, 0600, error)
        || !writeFileAtomically(certPath, made.certificatePem, 0644, error))
        return std::nullopt;
    made.pin = *pinOf(made.certificatePem);
    return made;
}

} // namespace svc
