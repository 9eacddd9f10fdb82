// The looks catalogue's signature: the build's key signs it (tools/looks-sign), the app checks it
// with the public half compiled in, and refuses a changed catalogue or signature.

#include "core/looks/LooksSignature.h"

#include <QFile>

#include <sodium.h>

#include <gtest/gtest.h>

namespace {

// Signs a small catalogue with the key file from the build's key folder and hands the Base64
// signature to the app's own check, first as it is and then with one thing wrong at a time. The
// helper returns a value, so it can use only EXPECT, not ASSERT, and a missing key shows up as
// failed expectations. libsodium must be initialised before the helper runs.
QByteArray signWithBuildKey(const QByteArray &message)
{
    QFile file(QStringLiteral(VANTLE_LOOKS_KEY_DIR "/signing.key"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray secret = file.readAll();
    EXPECT_EQ(secret.size(), qsizetype(crypto_sign_SECRETKEYBYTES));
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length pointer may be null because a detached signature has the fixed size the buffer
    // was given.
    crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char *>(secret.constData()));
    return signature.toBase64();
}

} // namespace

TEST(LooksSignature, TheBuildsKeySignsTheCatalogueAndAnyChangeIsRefused)
{
    // The result is 0 at the first call and 1 when libsodium is already set up; only a negative
    // one is a failure.
    ASSERT_GE(sodium_init(), 0);
    const QByteArray catalogue = R"({"schema":1,"version":3,"colors":{"q":"#112233"}})";
    const QByteArray signature = signWithBuildKey(catalogue);
    EXPECT_TRUE(LooksSignature::verify(catalogue, QString::fromLatin1(signature)));
    EXPECT_TRUE(LooksSignature::verify(catalogue, QStringLiteral("\n  ") + QString::fromLatin1(signature) + QStringLiteral("\r\n")))
        << "white space around the signature";

    QByteArray changed = catalogue;
    // Changes each 3, so version 3 becomes 4 and #112233 becomes #112244. The text stays valid
    // JSON, so the refusal comes from the signature.
    changed.replace("3", "4");
    QByteArray flipped = QByteArray::fromBase64(signature);
    // One bit is flipped in the decoded bytes, so the text encoded again is still Base64 of the
    // right length.
    flipped[5] = char(flipped[5] ^ 1);
    std::array<unsigned char, 32> otherKey{};
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherKey.data(), otherSecret);
    struct Case {
        const char *what;
        bool verified;
    };
    // The signature cut to 40 characters decodes to 30 of its 64 bytes.
    const Case cases[] = {
        {"a changed catalogue", LooksSignature::verify(changed, QString::fromLatin1(signature))},
        {"a changed signature", LooksSignature::verify(catalogue, QString::fromLatin1(flipped.toBase64()))},
        {"a signature cut short", LooksSignature::verify(catalogue, QString::fromLatin1(signature.left(40)))},
        {"no signature", LooksSignature::verify(catalogue, QString())},
        {"not Base64", LooksSignature::verify(catalogue, QStringLiteral("!!!"))},
        {"another key", LooksSignature::verify(catalogue, QString::fromLatin1(signature), otherKey)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(c.verified) << c.what;
}
