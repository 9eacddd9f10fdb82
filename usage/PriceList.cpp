/*
 * Reads a price catalogue from JSON and finds a model's price in it. Decoding first rewrites the
 * keys at every depth of the document to camelCase and then picks out the known fields; a value of
 * the wrong type is thrown as a private exception, which makes the whole text count as no
 * catalogue. The built-in catalogue passes through the same decoding once per process. A lookup
 * tries shorter and shorter forms of the model id until one is a key of the table.
 */
#include "usage/PriceList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// Underscores at either end are set aside and put back, so only the part between them is
// converted: "_cache_read_" has start 1 and end 11, its inner part "cache_read" becomes
// "cacheRead", and the result is "_cacheRead_".
QString priceKeyFromSnakeCase(const QString &key)
{
    qsizetype start = 0;
    while (start < key.size() && key[start] == QLatin1Char('_'))
        ++start;
    qsizetype end = key.size();
    // The bound is start, not 0: in a key made of underscores alone both indexes meet at the end,
    // the inner part is empty and the key comes back unchanged.
    while (end > start && key[end - 1] == QLatin1Char('_'))
        --end;
    const QString inner = key.mid(start, end - start);
    // A key without an inner underscore keeps its capitals. Past this point each word's tail is
    // lower-cased, so "cacheRead" stays while "cache_READ" turns into "cacheRead".
    if (!inner.contains(QLatin1Char('_')))
        return key;
    // Skipping empty parts makes a run of underscores count as one: "a__b" gives "aB".
    const QStringList parts = inner.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QString out = key.left(start);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == 0)
            out += parts[i].toLower();
        else
            out += parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
    }
    return out + key.mid(end);
}

namespace {
// Every key converted; of two keys that convert alike, the first one read wins.
QJsonValue converted(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(converted(item));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        const QString key = priceKeyFromSnakeCase(it.key());
        // QJsonObject iterates in key order and "R" sorts before "_", so if an object holds both
        // "cacheRead" and "cache_read", the camelCase one is kept.
        if (!out.contains(key))
            out.insert(key, converted(it.value()));
    }
    return out;
}

// Thrown by the two readers below and caught in decode, which spares every field its own check.
struct Unreadable {};

// A missing key and a null both give none; any other value that is no number throws. A model
// without "input" is thus kept, but "input": "3" costs the whole catalogue.
std::optional<double> optionalNumber(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        throw Unreadable{};
    return v.toDouble();
}

std::optional<QString> optionalText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw Unreadable{};
    return v.toString();
}
} // namespace

std::optional<PriceList> PriceList::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = converted(document.object()).toObject();
    try {
        PriceList list;
        list.source = optionalText(o, "source");
        list.fetchedAt = optionalNumber(o, "fetchedAt");
        const auto currency = optionalText(o, "currency");
        const auto perTokens = optionalNumber(o, "perTokens");
        const QJsonValue models = o.value(QStringLiteral("models"));
        // These three are required; source and fetchedAt may be missing.
        if (!currency || !perTokens || !models.isObject())
            return std::nullopt;
        list.currency = *currency;
        list.perTokens = *perTokens;
        const QJsonObject entries = models.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!it.value().isObject())
                return std::nullopt;
            const QJsonObject m = it.value().toObject();
            list.models.insert(it.key(),
                               ModelPrice{optionalText(m, "provider"), optionalNumber(m, "input"), optionalNumber(m, "output"),
                                          optionalNumber(m, "cacheRead"), optionalNumber(m, "cacheWrite")});
        }
        return list;
    } catch (const Unreadable &) {
        // A value of the wrong type: the catalogue is not used at all.
        return std::nullopt;
    }
}

const std::optional<PriceList> &PriceList::builtIn()
{
    // Read once, on first use (a function-local static is initialised once, also across threads).
    static const std::optional<PriceList> list = []() -> std::optional<PriceList> {
        QFile file(QStringLiteral(":/prices.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // A failed read is kept as well: none stays the answer until the process ends.
        return decode(file.readAll());
    }();
    return list;
}

// Traced for "vendor/Model-A-20250514[1m]": lower-cased and looked up whole, then cut to
// "model-a-20250514", then to "model-a". The longest form comes first, so an entry for one
// provider's or one release's id wins over the general one.
std::optional<PriceList::ModelPrice> PriceList::price(const QString &model) const
{
    QString key = model.toLower();
    if (const auto found = models.constFind(key); found != models.constEnd())
        return *found;
    if (const qsizetype slash = key.lastIndexOf(QLatin1Char('/')); slash >= 0)
        key = key.mid(slash + 1);
    // The bracket has to go before the date is looked for, because that pattern matches only at
    // the end of the key.
    if (const qsizetype bracket = key.indexOf(QLatin1Char('[')); bracket >= 0)
        key = key.left(bracket);
    if (const auto found = models.constFind(key); found != models.constEnd())
        return *found;
    static const QRegularExpression releaseDate(QStringLiteral("-[0-9]{8}$"));
    const QRegularExpressionMatch dated = releaseDate.match(key);
    if (dated.hasMatch()) {
        // The match is nine characters long, the hyphen and eight digits.
        key.chop(dated.capturedLength());
        if (const auto found = models.constFind(key); found != models.constEnd())
            return *found;
    }
    return std::nullopt;
}
