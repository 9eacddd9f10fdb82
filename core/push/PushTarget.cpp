/*
 * Keeps this device's push registration as one JSON item in a vault and builds the gateway's
 * address from it. load() checks what it reads and returns none for an item it cannot use, so
 * callers handle a damaged target like a missing one. save() writes the same fields that load()
 * reads.
 */
#include "core/push/PushTarget.h"

#include "core/Errors.h"
#include "core/Log.h"
#include "core/vault/Vaults.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const SecretVault &vault()
{
    // Created on first use and then shared by load, save and forget.
    static const SecretVault pushVault(QStringLiteral("Vantle push"));
    return pushVault;
}
const QString itemName = QStringLiteral("target");
} // namespace

std::optional<PushTarget> PushTarget::load()
{
    std::optional<QByteArray> data;
    try {
        data = vault().read(itemName);
    } catch (const std::exception &error) {
        // Without a readable target the device registers without push until the next start.
        qCWarning(lcPush, "the push target couldn't be read: %s", qUtf8Printable(errorText(error)));
        return std::nullopt;
    }
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    const QJsonObject o = document.object();
    const QUrl gateway(o.value(QStringLiteral("gateway")).toString());
    // The gateway must be an absolute URL, and the id and secret must be text. The token and
    // environment may be missing and then read as empty.
    if (!document.isObject() || !gateway.isValid() || gateway.isRelative() || !o.value(QStringLiteral("targetID")).isString()
        || !o.value(QStringLiteral("secret")).isString()) {
        qCWarning(lcPush, "the saved push target is unreadable; pushes wait for a new registration");
        return std::nullopt;
    }
    // A target saved before pins were kept has none; one whose pin does not read is not used, so
    // that nothing goes to the gateway unchecked.
    const QByteArray pinHex = o.value(QStringLiteral("pin")).toString().toLatin1();
    const QByteArray pin = QByteArray::fromHex(pinHex);
    // fromHex skips characters that are not hex digits, so the size alone proves little: "zz"
    // before 64 good digits still decodes to 32 bytes. Encoding again and comparing catches that.
    // Lowering the case lets upper-case pins through.
    if (!pinHex.isEmpty() && (pin.size() != 32 || pin.toHex() != pinHex.toLower())) {
        qCWarning(lcPush, "the saved push target's pin is unreadable; pushes wait for a new registration");
        return std::nullopt;
    }
    return PushTarget{gateway,
                      o.value(QStringLiteral("targetID")).toString(),
                      o.value(QStringLiteral("secret")).toString(),
                      o.value(QStringLiteral("token")).toString(),
                      o.value(QStringLiteral("environment")).toString(),
                      pin};
}

void PushTarget::save() const
{
    const QJsonObject o{{QStringLiteral("gateway"), gateway.toString(QUrl::FullyEncoded)},
                        {QStringLiteral("targetID"), targetID},
                        {QStringLiteral("secret"), secret},
                        {QStringLiteral("token"), token},
                        {QStringLiteral("environment"), environment},
                        {QStringLiteral("pin"), QString::fromLatin1(pin.toHex())}};
    // Nothing is caught here, unlike in load(), so an exception from the vault reaches the caller.
    vault().store(QJsonDocument(o).toJson(QJsonDocument::Compact), itemName);
}

QString PushTarget::gatewayAddress() const
{
    const QString address = gateway.toString(QUrl::FullyEncoded);
    return pin.isEmpty() ? address : address + QStringLiteral("#sha256:") + QString::fromLatin1(pin.toHex());
}

void PushTarget::forget()
{
    vault().remove(itemName);
}
