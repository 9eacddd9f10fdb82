/*
 * Decides whether a downloaded or stored catalogue may be used, and adds an accepted one to a
 * sprite. verdict works from the cheapest trust question inwards: signature over the raw bytes,
 * then JSON, schema, version, decoding, and last clashes with the built-in sprite. The first
 * failed test ends it with a reason, so a catalogue is taken whole or not at all. merge is
 * separate and changes a copy, and it relies on the order that verdict recovered from the bytes.
 */
#include "chat/looks/LooksFile.h"

#include "chat/looks/KeyOrder.h"
#include "core/Errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>

namespace LooksFile {

namespace {

// A JSON number that is exactly an integer; none for any other value.
std::optional<qint64> exactInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 9007199254740992 is 2^53; above it a double cannot hold every integer, so a rounded number
    // could pass for an exact one. 3.0 gives 3, 3.5 gives none.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return qint64(d);
}

// One extended grapheme cluster.
bool oneCharacter(const QString &text)
{
    if (text.isEmpty())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The first boundary after the start is the end of the first cluster. A letter with a
    // combining accent is one cluster and passes; "ab" stops at 1, not 2, and fails.
    return finder.toNextBoundary() == text.size();
}

QJsonObject objectOrEmpty(const QJsonValue &v)
{
    return v.isObject() ? v.toObject() : QJsonObject();
}

} // namespace

Verdict verdict(const QByteArray &catalogue, const QString &signature, const QByteArray &builtIn, std::optional<qint64> inUse,
                qint64 highestSchema, const SignatureTest &test)
{
    // Runs before any parsing, so unsigned bytes never reach the decoder. Trimming lets the
    // signature file end in a newline. Without a test function every catalogue is refused.
    if (!test || !test(catalogue, signature.trimmed()))
        return Ignore{QStringLiteral("signature")};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(catalogue, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Ignore{QStringLiteral("unreadable")};
    const QJsonObject root = document.object();
    const auto schema = exactInteger(root.value(QLatin1String("schema")));
    if (!schema)
        return Ignore{QStringLiteral("no schema")};
    if (*schema > highestSchema)
        return Ignore{QStringLiteral("schema ") + QString::number(*schema)};
    const auto version = exactInteger(root.value(QLatin1String("version")));
    if (!version)
        return Ignore{QStringLiteral("no version")};
    // With version 7 in use, 6 and 7 are ignored and 8 goes on; with none in use any version does.
    if (inUse && *version <= *inUse)
        return Ignore{QStringLiteral("version ") + QString::number(*version)};

    Accepted accepted;
    accepted.version = *version;
    // A DecodeError from any entry drops the partly filled result, so one bad colour or item
    // refuses the whole catalogue.
    try {
        const QJsonValue colors = root.value(QLatin1String("colors"));
        // A missing or null section means nothing to add; any other value that is not an object is
        // an error.
        if (!colors.isUndefined() && !colors.isNull()) {
            if (!colors.isObject())
                throw DecodeError(QStringLiteral("colors"));
            const QJsonObject o = colors.toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!it.value().isString())
                    throw DecodeError(QStringLiteral("a colour"));
                accepted.colors.insert(it.key(), it.value().toString());
            }
        }
        const QJsonValue accessories = root.value(QLatin1String("accessories"));
        if (!accessories.isUndefined() && !accessories.isNull()) {
            if (!accessories.isObject())
                throw DecodeError(QStringLiteral("accessories"));
            const QJsonObject groups = accessories.toObject();
            for (auto g = groups.begin(); g != groups.end(); ++g) {
                if (!g.value().isObject())
                    throw DecodeError(QStringLiteral("a group"));
                const QJsonObject items = g.value().toObject();
                QMap<QString, PixelWren::Item> decoded;
                for (auto i = items.begin(); i != items.end(); ++i)
                    decoded.insert(i.key(), PixelWren::decodeItem(i.value()));
                accepted.accessories.insert(g.key(), decoded);
            }
        }
    } catch (const DecodeError &) {
        return Ignore{QStringLiteral("unreadable")};
    }

    const QJsonObject spriteJson = objectOrEmpty(QJsonDocument::fromJson(builtIn).object());
    // Keys a catalogue may not define: the dot and every key among the built-in colours and roles,
    // so that a new colour cannot change what existing drawings show.
    QSet<QString> reserved{QStringLiteral(".")};
    for (const QString &key : objectOrEmpty(spriteJson.value(QLatin1String("colors"))).keys())
        reserved.insert(key);
    for (const QString &key : objectOrEmpty(spriteJson.value(QLatin1String("roles"))).keys())
        reserved.insert(key);
    // QMap keys come in ascending order.
    for (auto it = accepted.colors.keyBegin(); it != accepted.colors.keyEnd(); ++it)
        if (!oneCharacter(*it) || reserved.contains(*it))
            return Ignore{QStringLiteral("colour ") + *it};

    const QJsonObject builtInGroups = objectOrEmpty(spriteJson.value(QLatin1String("accessories")));
    for (auto g = accepted.accessories.begin(); g != accepted.accessories.end(); ++g) {
        const QJsonValue group = builtInGroups.value(g.key());
        if (builtInGroups.isEmpty() || !group.isObject())
            return Ignore{QStringLiteral("group ") + g.key()};
        const QJsonObject items = group.toObject();
        // One item id that the built-in group already has refuses the catalogue, rather than that
        // item being skipped.
        for (auto i = g->keyBegin(); i != g->keyEnd(); ++i)
            if (items.contains(*i))
                return Ignore{QStringLiteral("look ") + g.key() + QLatin1Char('/') + *i};
    }
    // Read from the bytes again because QJsonObject does not keep the written order. If the
    // scanner gives up, the order is empty and merge falls back to sorted ids.
    accepted.order = KeyOrder::accessoryOrder(catalogue);
    return accepted;
}

PixelWren::Sprite merge(const PixelWren::Sprite &sprite, const QMap<QString, QString> &colors,
                        const QMap<QString, QMap<QString, PixelWren::Item>> &accessories, const QMap<QString, QStringList> &order)
{
    PixelWren::Sprite merged = sprite;
    for (auto it = colors.begin(); it != colors.end(); ++it)
        if (!merged.colors.contains(it.key()))
            merged.colors.insert(it.key(), it.value());
    for (auto g = accessories.begin(); g != accessories.end(); ++g) {
        // A group the sprite lacks is skipped; merging never creates one.
        if (!merged.accessories.contains(g.key()))
            continue;
        QStringList ids = sprite.itemIDs(g.key());
        QMap<QString, PixelWren::Item> &items = merged.accessories[g.key()];
        for (auto i = g->begin(); i != g->end(); ++i)
            if (!items.contains(i.key()))
                items.insert(i.key(), i.value());
        // Existing ids keep their places and new ones follow in file order. With a, b in the
        // sprite and d, c in the file, the result is a, b, d, c. An id listed without an item, or
        // listed already, is passed over.
        for (const QString &id : order.value(g.key()))
            if (g->contains(id) && !ids.contains(id))
                ids << id;
        // Items the order did not name still have to be offered, so they come last, in ascending
        // order.
        for (auto i = g->keyBegin(); i != g->keyEnd(); ++i)
            if (!ids.contains(*i))
                ids << *i;
        merged.order.insert(g.key(), ids);
    }
    return merged;
}

} // namespace LooksFile
