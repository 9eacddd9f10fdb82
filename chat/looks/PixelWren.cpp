/*
 * Decodes the sprite's JSON into a Sprite value and works out which accessories a chat wears.
 * Sprite::decode walks the document section by section through small typed readers that end in
 * fail() on a wrong type, so one DecodeError ends the whole decode, except inside a single mark.
 * Numbers used as coordinates and durations are clamped on the way in, and later drawing code
 * relies on those bounds. Looks are plain maps from group to item: pickLook and derivedLook
 * compute them from a number or an id, while encodeLook and decodeLook pass them through
 * knownChoices. The built-in bytes and sprite are function-local statics, created on first use and
 * shared from then on.
 */
#include "chat/looks/PixelWren.h"

#include "chat/looks/KeyOrder.h"
#include "core/Errors.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace PixelWren {

QString rawText(State state)
{
    switch (state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::working:
        return QStringLiteral("working");
    case State::needsYou:
        return QStringLiteral("needs_you");
    case State::asleep:
        return QStringLiteral("asleep");
    }
    return QStringLiteral("idle");
}

namespace {

// Being noreturn, it lets the readers below check and then convert without an else branch.
[[noreturn]] void fail(const QString &what)
{
    throw DecodeError(QStringLiteral("wren sprite: ") + what);
}

QJsonObject object(const QJsonValue &v, const QString &what)
{
    if (!v.isObject())
        fail(what + QStringLiteral(" is not an object"));
    return v.toObject();
}

QString text(const QJsonValue &v, const QString &what)
{
    if (!v.isString())
        fail(what + QStringLiteral(" is not a text"));
    return v.toString();
}

// An integer, held to [-limit, limit]: a document cannot make drawing arithmetic overflow.
qint64 integer(const QJsonValue &v, const QString &what, qint64 low, qint64 high)
{
    if (!v.isDouble())
        fail(what + QStringLiteral(" is not a number"));
    const double d = v.toDouble();
    // NaN fails the comparison with its own floor, but an infinity equals its floor and needs the
    // isfinite test.
    if (d != std::floor(d) || !std::isfinite(d))
        fail(what + QStringLiteral(" is not an integer"));
    // A whole number out of range is moved to the nearest bound, not refused: an x of 5000 becomes
    // 4096. Clamping comes before the cast because converting a double that qint64 cannot hold is
    // undefined.
    return qint64(std::clamp(d, double(low), double(high)));
}

double number(const QJsonValue &v, const QString &what)
{
    if (!v.isDouble())
        fail(what + QStringLiteral(" is not a number"));
    return v.toDouble();
}

// Rows may differ in length and the list may be empty; the drawing code copes with both. Lengths
// are counted in UTF-8 bytes, so a character outside ASCII takes up several columns.
Rows rows(const QJsonValue &v, const QString &what)
{
    if (!v.isArray())
        fail(what + QStringLiteral(" is not a list of rows"));
    const QJsonArray a = v.toArray();
    // Checked before reserve(), so an oversized list is refused before room is set aside for it.
    if (a.size() > maxRows)
        fail(what + QStringLiteral(" has too many rows"));
    Rows out;
    out.reserve(a.size());
    for (const QJsonValue &row : a) {
        const QByteArray bytes = text(row, what).toUtf8();
        if (bytes.size() > maxRowBytes)
            fail(what + QStringLiteral(" has a row too long"));
        out << bytes;
    }
    return out;
}

QStringList texts(const QJsonValue &v, const QString &what)
{
    if (!v.isArray())
        fail(what + QStringLiteral(" is not a list"));
    QStringList out;
    for (const QJsonValue &item : v.toArray())
        out << text(item, what);
    return out;
}

// Only checks that the values are texts. A text that is no colour passes here and is skipped
// later, when addColors builds a palette.
QMap<QString, QString> colorTable(const QJsonValue &v, const QString &what)
{
    QMap<QString, QString> out;
    const QJsonObject o = object(v, what);
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), text(it.value(), what));
    return out;
}

// An explicit null counts as absent, so an optional member can be written as null without failing
// its typed reader.
bool present(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

// Unlike present(), this accepts an explicit null; the typed reader that gets the value then
// refuses it with its own message.
QJsonValue need(const QJsonObject &o, const char *key)
{
    if (!o.contains(QLatin1String(key)))
        fail(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    return o.value(QLatin1String(key));
}

Layer layer(const QJsonValue &v, const QString &what)
{
    const QJsonObject o = object(v, what);
    return Layer{integer(need(o, "x"), what, -maxOffset, maxOffset), integer(need(o, "y"), what, -maxOffset, maxOffset),
                 rows(need(o, "rows"), what)};
}

// Only ms is required. The other members stay empty when absent, which grid() tells apart from a
// given value: no tail, for instance, means the sprite's default pose.
Frame frame(const QJsonValue &v)
{
    const QJsonObject o = object(v, QStringLiteral("a frame"));
    Frame f;
    // Zero and negative durations are kept as written; WrenLoop counts them as 1 ms.
    f.ms = integer(need(o, "ms"), QStringLiteral("a frame's ms"), -maxFrameMs, maxFrameMs);
    if (present(o, "layers"))
        f.layers = texts(o.value(QLatin1String("layers")), QStringLiteral("a frame's layers"));
    if (present(o, "dy"))
        f.dy = integer(o.value(QLatin1String("dy")), QStringLiteral("a frame's dy"), -maxOffset, maxOffset);
    if (present(o, "tail"))
        f.tail = text(o.value(QLatin1String("tail")), QStringLiteral("a frame's tail"));
    return f;
}

} // namespace

Item decodeItem(const QJsonValue &v)
{
    const QJsonObject o = object(v, QStringLiteral("an item"));
    return Item{text(need(o, "title"), QStringLiteral("an item's title")),
                integer(need(o, "x"), QStringLiteral("an item's x"), -maxOffset, maxOffset),
                integer(need(o, "y"), QStringLiteral("an item's y"), -maxOffset, maxOffset),
                rows(need(o, "rows"), QStringLiteral("an item's rows"))};
}

Sprite Sprite::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        fail(QStringLiteral("the document is not an object"));
    const QJsonObject root = document.object();
    Sprite sprite;
    // The upper bound is one past maxSize so that a size too large stays recognisable: 500 becomes
    // 129 and is refused below, where a clamp to 128 would have accepted it. In the same way -5
    // becomes 0 and is refused.
    sprite.size = integer(need(root, "size"), QStringLiteral("size"), 0, maxSize + 1);
    if (sprite.size < 1 || sprite.size > maxSize)
        fail(QStringLiteral("size is out of range"));
    sprite.colors = colorTable(need(root, "colors"), QStringLiteral("colors"));
    sprite.base = rows(need(root, "base"), QStringLiteral("base"));
    if (present(root, "groups")) {
        const QJsonValue groups = root.value(QLatin1String("groups"));
        if (!groups.isArray())
            fail(QStringLiteral("groups is not a list"));
        for (const QJsonValue &g : groups.toArray()) {
            const QJsonObject o = object(g, QStringLiteral("a group"));
            Group group;
            group.id = text(need(o, "id"), QStringLiteral("a group's id"));
            group.title = present(o, "title") ? text(o.value(QLatin1String("title")), QStringLiteral("a group's title"))
                                              : group.id;
            if (present(o, "derive"))
                group.derive = texts(o.value(QLatin1String("derive")), QStringLiteral("a group's derive"));
            sprite.groups << group;
        }
    }
    if (present(root, "draw_order")) {
        sprite.drawOrder = texts(root.value(QLatin1String("draw_order")), QStringLiteral("draw_order"));
    } else {
        // Without a draw order the groups are drawn last to first, so the first group listed is
        // stamped last and ends up on top. Groups a, b, c give the order c, b, a.
        for (auto it = sprite.groups.crbegin(); it != sprite.groups.crend(); ++it)
            sprite.drawOrder << it->id;
    }
    if (present(root, "accessories")) {
        // Group names here are not matched against the groups list; an accessory group that is not
        // listed there is still kept.
        const QJsonObject groups = object(root.value(QLatin1String("accessories")), QStringLiteral("accessories"));
        for (auto g = groups.begin(); g != groups.end(); ++g) {
            const QJsonObject items = object(g.value(), QStringLiteral("an accessory group"));
            QMap<QString, Item> decoded;
            for (auto i = items.begin(); i != items.end(); ++i)
                decoded.insert(i.key(), decodeItem(i.value()));
            sprite.accessories.insert(g.key(), decoded);
        }
    }
    {
        // Required, though it may be an empty object. Frames refer to these layers by name, and
        // grid() skips a name it does not find.
        const QJsonObject layers = object(need(root, "layers"), QStringLiteral("layers"));
        for (auto it = layers.begin(); it != layers.end(); ++it)
            sprite.layers.insert(it.key(), layer(it.value(), QStringLiteral("a layer")));
    }
    if (present(root, "marks")) {
        // A mark of another type is dropped alone.
        const QJsonValue marks = root.value(QLatin1String("marks"));
        if (!marks.isObject())
            fail(QStringLiteral("marks is not an object"));
        const QJsonObject o = marks.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // rows() reports too many rows or a row too long with the same exception, so such a
            // mark is dropped as well.
            try {
                sprite.marks.insert(it.key(), rows(it.value(), QStringLiteral("a mark")));
            } catch (const DecodeError &) {
                continue;
            }
        }
    }
    {
        const QJsonObject states = object(need(root, "states"), QStringLiteral("states"));
        for (auto it = states.begin(); it != states.end(); ++it) {
            // State names are not checked against State; an unknown one is stored but frames()
            // does not ask for it. An empty list is accepted too, and frames() puts a default
            // frame in its place.
            if (!it.value().isArray())
                fail(QStringLiteral("a state is not a list of frames"));
            QList<Frame> frames;
            for (const QJsonValue &f : it.value().toArray())
                frames << frame(f);
            sprite.states.insert(it.key(), frames);
        }
    }
    if (present(root, "dark")) {
        const QJsonObject o = object(root.value(QLatin1String("dark")), QStringLiteral("dark"));
        Dark dark;
        if (present(o, "colors"))
            dark.colors = colorTable(o.value(QLatin1String("colors")), QStringLiteral("dark colors"));
        if (present(o, "edge")) {
            const QJsonObject e = object(o.value(QLatin1String("edge")), QStringLiteral("dark edge"));
            Dark::Edge edge;
            const QJsonObject mix = object(need(e, "mix"), QStringLiteral("edge mix"));
            for (auto it = mix.begin(); it != mix.end(); ++it)
                edge.mix.insert(it.key(), std::clamp(number(it.value(), QStringLiteral("a mix amount")), 0.0, 1.0));
            // 21 is the highest ratio contrast() can give, white on black: (1 + 0.05) / (0 +
            // 0.05).
            edge.minContrast = std::clamp(number(need(e, "min_contrast"), QStringLiteral("min_contrast")), 0.0, 21.0);
            dark.edge = edge;
        }
        sprite.dark = dark;
    }
    if (present(root, "tail")) {
        const QJsonObject o = object(root.value(QLatin1String("tail")), QStringLiteral("tail"));
        Tail tail;
        tail.body = rows(need(o, "body"), QStringLiteral("the tail's body"));
        const QJsonObject poses = object(need(o, "poses"), QStringLiteral("tail poses"));
        for (auto it = poses.begin(); it != poses.end(); ++it)
            tail.poses.insert(it.key(), layer(it.value(), QStringLiteral("a tail pose")));
        // The name is not checked against the poses. If it matches none, grid() draws the body
        // without a tail.
        tail.defaultPose = text(need(o, "default"), QStringLiteral("the tail's default"));
        sprite.tail = tail;
    }
    // The order member is still empty here; builtInSprite() fills it in separately.
    return sprite;
}

Sprite Sprite::fallback()
{
    Sprite sprite;
    sprite.size = 24;
    // Each cell is ".", which drawing skips, so the picture is fully transparent but keeps its
    // normal size.
    for (int r = 0; r < 24; ++r)
        sprite.base << QByteArray(24, '.');
    return sprite;
}

// With order b, a, x, b and items a, b, c the result is b, a, c: x is no item, the second b is a
// repeat, and c is added at the end. An unknown group gives an empty list.
QStringList Sprite::itemIDs(const QString &group) const
{
    const QMap<QString, Item> items = accessories.value(group);
    QStringList out;
    for (const QString &id : order.value(group))
        if (items.contains(id) && !out.contains(id))
            out << id;
    // QMap keys are already in ascending order.
    for (auto it = items.keyBegin(); it != items.keyEnd(); ++it)
        if (!out.contains(*it))
            out << *it;
    return out;
}

QString Sprite::itemTitle(const QString &group, const QString &item) const
{
    const auto g = accessories.constFind(group);
    if (g == accessories.cend())
        return item;
    const auto i = g->constFind(item);
    return i == g->cend() ? item : i->title;
}

// The result has at least one frame, which drawFrame needs when it clamps a frame index to size()
// - 1.
QList<Frame> Sprite::frames(State state) const
{
    const QList<Frame> found = states.value(rawText(state));
    return found.isEmpty() ? QList<Frame>{Frame{}} : found;
}

// A choice made with another sprite may name a group or item that this one lacks; such entries are
// dropped singly and the rest survive.
ChatLook Sprite::knownChoices(const ChatLook &choices) const
{
    ChatLook out;
    for (auto it = choices.begin(); it != choices.end(); ++it) {
        const auto g = accessories.constFind(it.key());
        if (g != accessories.cend() && g->contains(it.value()))
            out.insert(it.key(), it.value());
    }
    return out;
}

QList<QPair<QString, QStringList>> Sprite::lookGroups() const
{
    QList<QPair<QString, QStringList>> out;
    // The empty text at index 0 stands for wearing nothing, so a group without items still has one
    // choice.
    for (const Group &group : groups)
        out.append({group.id, QStringList{QString()} + itemIDs(group.id)});
    return out;
}

// With groups of 3 and 4 choices, seed 7 picks index 7 % 3 = 1 in the first; 7 / 3 = 2 is left,
// which picks index 2 in the second. Seeds repeat after the product of the counts, so 19 gives the
// same look as 7.
ChatLook Sprite::pickLook(quint64 seed, const QList<QPair<QString, QStringList>> &groups)
{
    ChatLook look;
    for (const auto &[id, choices] : groups) {
        // An empty choice list counts as one choice, which avoids a division by zero and leaves
        // the seed unchanged for the next group.
        const quint64 n = std::max<quint64>(1, quint64(choices.size()));
        const quint64 pick = seed % n;
        seed /= n;
        const QString choice = pick < quint64(choices.size()) ? choices.at(qsizetype(pick)) : QString();
        // Removing matters when an id occurs twice in the list: the last occurrence decides.
        if (choice.isEmpty())
            look.remove(id);
        else
            look.insert(id, choice);
    }
    return look;
}

// The same id and the same derive lists give the same look every time, so nothing has to be
// stored. Reordering or resizing a derive list changes what existing chats wear.
ChatLook derivedLook(const QString &sessionID, const Sprite &sprite)
{
    const QByteArray digest = QCryptographicHash::hash(sessionID.toUtf8(), QCryptographicHash::Sha256);
    ChatLook look;
    int k = 0;
    for (const Group &group : sprite.groups) {
        // Such a group uses up no digest byte, so adding one does not disturb the picks of the
        // groups after it.
        if (group.derive.isEmpty())
            continue;
        // A SHA-256 digest has 32 bytes; groups beyond the 32nd with a derive list get no entry.
        if (k >= 32)
            break;
        const qsizetype n = 1 + group.derive.size();
        // The cast to quint8 matters because char may be signed and a negative remainder would be
        // no valid option. With three items n is 4, so a byte of 10 gives option 2, the second
        // item; option 0 is wearing nothing.
        const qsizetype option = quint8(digest.at(k)) % n;
        if (option == 0)
            look.remove(group.id);
        else
            look.insert(group.id, group.derive.at(option - 1));
        ++k;
    }
    return look;
}

QJsonObject encodeLook(const ChatLook &look, const Sprite &sprite)
{
    QJsonObject out;
    const ChatLook known = sprite.knownChoices(look);
    for (auto it = known.begin(); it != known.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

ChatLook decodeLook(const QJsonValue &value, const Sprite &sprite)
{
    ChatLook look;
    // toObject() gives an empty object for a value of another type, so such input ends as an empty
    // look, not an exception.
    const QJsonObject o = value.toObject();
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.value().isString())
            look.insert(it.key(), it.value().toString());
    return sprite.knownChoices(look);
}

const QByteArray &builtInBytes()
{
    // The result of the first call is kept for the life of the process, including the empty array
    // left by a failed open.
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(":/wren/wren.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

const Sprite &builtInSprite()
{
    static const Sprite sprite = [] {
        try {
            Sprite decoded = Sprite::decode(builtInBytes());
            // QJsonObject sorts its members by key, so the order in which the document writes its
            // items is lost in decoding and has to come from the raw bytes.
            decoded.order = KeyOrder::accessoryOrder(builtInBytes());
            return decoded;
        } catch (const DecodeError &) {
            // The drawing is blank and every state shows its default frame.
            return Sprite::fallback();
        }
    }();
    return sprite;
}

} // namespace PixelWren
