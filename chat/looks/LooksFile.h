#pragma once

// The signed looks catalogue ("looks.json" with its Base64 signature "looks.json.sig"): the verdict
// that accepts a catalogue or says why not (it may only add new one-character colour keys and new
// items to look groups the built-in sprite has), and its merging into a sprite.

#include "chat/looks/PixelWren.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace LooksFile {

struct Accepted {
    qint64 version = 0;
    QMap<QString, QString> colors;
    QMap<QString, QMap<QString, PixelWren::Item>> accessories;
    QMap<QString, QStringList> order;
    bool operator==(const Accepted &) const = default;
};

struct Ignore {
    QString reason;
    bool operator==(const Ignore &) const = default;
};

using Verdict = std::variant<Accepted, Ignore>;

using SignatureTest = std::function<bool(const QByteArray &json, const QString &signature)>;

// The catalogue's bytes and signature text, the built-in sprite's bytes, the version in use (none
// before any), the highest schema accepted and the signature test.
Verdict verdict(const QByteArray &catalogue, const QString &signature, const QByteArray &builtIn, std::optional<qint64> inUse,
                qint64 highestSchema, const SignatureTest &test);

// The sprite with the catalogue's colours and items added; what the sprite has already stays.
PixelWren::Sprite merge(const PixelWren::Sprite &sprite, const QMap<QString, QString> &colors,
                        const QMap<QString, QMap<QString, PixelWren::Item>> &accessories,
                        const QMap<QString, QStringList> &order);

} // namespace LooksFile
