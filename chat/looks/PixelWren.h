#pragma once

// The wren sprite: the JSON document that says how every chat's bird is drawn (its
// grid, colours, body, tail poses, layers, accessory items and their groups, status marks, the
// frames of each state and the changes for dark appearance), its decoding, the built-in one the
// app carries, and the queries other code makes on a sprite. Plain values.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Group id -> chosen item id; a group missing from the map wears nothing.
using ChatLook = QMap<QString, QString>;

namespace PixelWren {

// Bitmap rows, one byte per pixel; "." is transparent.
using Rows = QList<QByteArray>;

// Bounds that decoding holds values to, so that no drawing arithmetic can overflow and no document
// can ask for a huge picture.
inline constexpr qint64 maxSize = 128;
inline constexpr qint64 maxOffset = 4096;
inline constexpr qint64 maxFrameMs = 3600000;
inline constexpr qsizetype maxRows = 4096;
inline constexpr qsizetype maxRowBytes = 4096;

struct RGB {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    bool operator==(const RGB &) const = default;
};
inline size_t qHash(const RGB &c, size_t seed = 0)
{
    return ::qHash((uint(c.red) << 16) | (uint(c.green) << 8) | c.blue, seed);
}

struct Body {
    RGB mid;
    RGB deep;
    bool operator==(const Body &) const = default;
};
inline size_t qHash(const Body &b, size_t seed = 0)
{
    return qHashMulti(seed, b.mid, b.deep);
}

enum class State { idle, working, needsYou, asleep };
QString rawText(State state);

struct Group {
    QString id;
    QString title;
    QStringList derive;
    bool operator==(const Group &) const = default;
};

struct Item {
    QString title;
    qint64 x = 0;
    qint64 y = 0;
    Rows rows;
    bool operator==(const Item &) const = default;
};

struct Layer {
    qint64 x = 0;
    qint64 y = 0;
    Rows rows;
    bool operator==(const Layer &) const = default;
};

struct Frame {
    qint64 ms = 1000;
    std::optional<QStringList> layers;
    std::optional<qint64> dy;
    std::optional<QString> tail;
    bool operator==(const Frame &) const = default;
};

struct Tail {
    Rows body;
    QMap<QString, Layer> poses;
    QString defaultPose;
    bool operator==(const Tail &) const = default;
};

struct Dark {
    struct Edge {
        QMap<QString, double> mix;
        double minContrast = 1;
        bool operator==(const Edge &) const = default;
    };
    std::optional<QMap<QString, QString>> colors;
    std::optional<Edge> edge;
    bool operator==(const Dark &) const = default;
};

struct Sprite {
    qint64 size = 24;
    QMap<QString, QString> colors;
    Rows base;
    QList<Group> groups;
    QStringList drawOrder;
    QMap<QString, QMap<QString, Item>> accessories;
    QMap<QString, Layer> layers;
    QMap<QString, Rows> marks;
    QMap<QString, QList<Frame>> states;
    std::optional<Dark> dark;
    std::optional<Tail> tail;
    // Each accessory group's item ids in the order the document writes them.
    QMap<QString, QStringList> order;

    bool operator==(const Sprite &) const = default;

    // Decodes a document; throws DecodeError when it is not a valid sprite.
    static Sprite decode(const QByteArray &json);
    // The sprite drawing a blank picture, used when the built-in one cannot be read.
    static Sprite fallback();

    // The items of a group: first those its order lists, then the rest sorted.
    QStringList itemIDs(const QString &group) const;
    // The item's title, or its id when the group has no such item.
    QString itemTitle(const QString &group, const QString &item) const;
    // The frames of a state; one 1000 ms frame when it has none.
    QList<Frame> frames(State state) const;

    // Only the choices whose group and item the accessories have.
    ChatLook knownChoices(const ChatLook &choices) const;
    // The groups in order, each with its choices: none (an empty text) and then its items.
    QList<QPair<QString, QStringList>> lookGroups() const;
    // The look a seed selects: its digits, lowest first, are the groups' choices in order, each in
    // the base of its group's choice count.
    static ChatLook pickLook(quint64 seed, const QList<QPair<QString, QStringList>> &groups);
};

// Decodes one accessory item; throws DecodeError.
Item decodeItem(const QJsonValue &value);

// The look a chat wears until one is chosen: from the SHA-256 of its id, one byte per group that
// has a "derive" list.
ChatLook derivedLook(const QString &sessionID, const Sprite &sprite);

// A look's JSON form: one member per known choice, in ascending group order.
QJsonObject encodeLook(const ChatLook &look, const Sprite &sprite);
// Reads every string member and keeps the known choices; a member of another type is skipped.
ChatLook decodeLook(const QJsonValue &value, const Sprite &sprite);

// The bytes of the built-in resource (empty when it is missing), read once.
const QByteArray &builtInBytes();
// The built-in sprite, decoded once; the fallback when it does not decode.
const Sprite &builtInSprite();

} // namespace PixelWren
