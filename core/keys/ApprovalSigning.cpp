#include "core/keys/ApprovalSigning.h"

#include <QRandomGenerator>
#include <QtEndian>

namespace {
void appendField(QByteArray &out, const QByteArray &field)
{
    char length[4];
    qToBigEndian<quint32>(quint32(field.size()), length);
    out.append(length, 4);
    out.append(field);
}
} // namespace

QByteArray approvalSigningMessage(const QString &sessionId, const QString &approvalId, const QString &optionId,
                                  const QString &actionHash, const QString &nonce, qint64 expiresAt)
{
    QByteArray out;
    appendField(out, QByteArrayLiteral("vantle-approval-v1"));
    for (const auto *text : {&sessionId, &approvalId, &optionId, &actionHash, &nonce})
        appendField(out, text->toUtf8());
    char expiry[8];
    qToBigEndian<qint64>(expiresAt, expiry);
    out.append(expiry, 8);
    return out;
}

QString newApprovalNonce()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}
