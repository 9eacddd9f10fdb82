// Approvals in the test daemon: a test puts an approval request into a chat, the client answers
// it with "approval.respond", and a signed answer is checked as the daemon checks it (see
// "Signed approval answers" in docs/daemon-protocol.md).

#include "TestDaemon.h"

#include <QDateTime>
#include <QtEndian>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace {

struct Approval {
    QString sessionId;
    QString actionHash;
    bool signatureRequired = false;
};

struct ApprovalBook {
    QHash<QString, Approval> open; // by approval id
    QSet<QString> usedNonces;
    QJsonArray answers; // what test.approvals reports
};

ApprovalBook &book()
{
    static ApprovalBook b;
    return b;
}

void appendField(QByteArray &out, const QByteArray &field)
{
    char length[4];
    qToBigEndian<quint32>(quint32(field.size()), length);
    out.append(length, 4);
    out.append(field);
}

// The message layout of the protocol, written here on its own so that a mistake on either side
// shows as a failed check.
QByteArray signingMessage(const QJsonObject &p, const QString &actionHash)
{
    QByteArray out;
    appendField(out, "vantle-approval-v1");
    appendField(out, p.value("session_id").toString().toUtf8());
    appendField(out, p.value("approval_id").toString().toUtf8());
    appendField(out, p.value("option_id").toString().toUtf8());
    appendField(out, actionHash.toUtf8());
    appendField(out, p.value("nonce").toString().toUtf8());
    char expiry[8];
    qToBigEndian<qint64>(p.value("expires_at").toInteger(), expiry);
    out.append(expiry, 8);
    return out;
}

// The key of an uncompressed X9.63 point on P-256; none when it is not one.
std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> p256Key(const QByteArray &publicX963)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> none(nullptr, EVP_PKEY_free);
    if (publicX963.size() != 65)
        return none;
    // The point inside a SubjectPublicKeyInfo of an id-ecPublicKey on prime256v1.
    const QByteArray spki = QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + publicX963;
    const auto *der = reinterpret_cast<const unsigned char *>(spki.constData());
    return std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>(d2i_PUBKEY(nullptr, &der, long(spki.size())), EVP_PKEY_free);
}

// ECDSA P-256 over SHA-256, DER signature, public key as an uncompressed X9.63 point.
bool verifies(const QByteArray &publicX963, const QByteArray &message, const QByteArray &signatureDer)
{
    const auto key = p256Key(publicX963);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signatureDer.constData()),
                            size_t(signatureDer.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size()))
        == 1;
}

} // namespace

bool isP256PublicKey(const QByteArray &x963)
{
    return p256Key(x963) != nullptr;
}

void registerApprovalMethods(TestDaemon &d)
{
    // test.request_approval {session_id, approval_id, title, action_hash?, signature_required?}:
    // sends the chat an approval request with an allow and a reject option.
    d.addMethod("test.request_approval", [&d](const Call &call) {
        const auto p = call.params();
        const QString sessionId = p.value("session_id").toString();
        const QString approvalId = p.value("approval_id").toString();
        Approval approval{sessionId, p.value("action_hash").toString(), p.value("signature_required").toBool()};
        book().open.insert(approvalId, approval);
        QJsonObject request{{"approval_id", approvalId},
                            {"title", p.value("title").toString("Run a command")},
                            {"options",
                             QJsonArray{QJsonObject{{"id", "allow"}, {"name", "Allow"}, {"kind", "allow_once"}},
                                        QJsonObject{{"id", "reject"}, {"name", "Reject"}, {"kind", "reject_once"}}}}};
        if (p.contains("action_hash"))
            request.insert("action_hash", p.value("action_hash"));
        if (p.contains("signature_required"))
            request.insert("signature_required", p.value("signature_required"));
        request.insert("type", "approval_request");
        const auto envelope = d.nextEvent(sessionId, request);
        for (Connection *c : d.connections())
            if (c->greeted())
                c->notify("event", envelope);
        call.reply(QJsonObject{{"seq", envelope.value("seq")}});
    });

    d.addMethod("approval.respond", [&d](const Call &call) {
        const auto p = call.params();
        const QString approvalId = p.value("approval_id").toString();
        const auto found = book().open.constFind(approvalId);
        if (found == book().open.constEnd() || found->sessionId != p.value("session_id").toString()) {
            call.fail(RpcError::notFound, QStringLiteral("No such approval."));
            return;
        }
        const bool isSigned = p.contains("signature");
        bool verified = false;
        if (isSigned) {
            const auto device = d.devices.value(p.value("device_id").toString());
            const auto publicKey = QByteArray::fromBase64(device.value("public_key").toString().toLatin1());
            const auto nonce = p.value("nonce").toString();
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            const qint64 expires = p.value("expires_at").toInteger();
            verified = !device.isEmpty() && !nonce.isEmpty() && !book().usedNonces.contains(nonce) && expires >= now
                && expires <= now + 600
                && verifies(publicKey, signingMessage(p, found->actionHash),
                            QByteArray::fromBase64(p.value("signature").toString().toLatin1()));
            if (verified)
                book().usedNonces.insert(nonce);
        }
        book().answers.append(QJsonObject{
            {"approval_id", approvalId}, {"option_id", p.value("option_id")}, {"signed", isSigned}, {"verified", verified}});
        if (found->signatureRequired && !verified) {
            call.fail(RpcError::signatureRefused, QStringLiteral("The approval's signature does not check out."));
            return;
        }
        const Approval approval = *found;
        book().open.remove(approvalId);
        call.reply(QJsonObject{});
        QJsonObject resolved{{"type", "approval_resolved"}, {"approval_id", approvalId}, {"option_id", p.value("option_id")}};
        if (isSigned)
            resolved.insert("device_id", p.value("device_id"));
        const auto envelope = d.nextEvent(approval.sessionId, resolved);
        for (Connection *c : d.connections())
            if (c->greeted())
                c->notify("event", envelope);
    });

    // test.approvals: every answer received, with whether it was signed and its signature held.
    d.addMethod("test.approvals", [](const Call &call) { call.reply(QJsonObject{{"answers", book().answers}}); });
}
