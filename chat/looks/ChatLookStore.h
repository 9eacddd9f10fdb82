#pragma once

// The looks chosen for chats (one item per look group of the looks catalogue), keyed by
// "<server UUID>:<chat id>", in memory (main thread) and in chat-looks.json. A chat without a saved
// look wears one derived from its id. Local changes are reported through onChange; looks from the
// account are applied without a report.

#include "chat/looks/PixelWren.h"
#include "core/PersistedFile.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

// The groups of the looks catalogue in use, each with its items in catalogue order.
using LookCatalogue = QList<QPair<QString, QStringList>>;

// The look groups of a sprite, each with its items in offering order.
LookCatalogue lookCatalogue(const PixelWren::Sprite &sprite);

struct ChatLookChange {
    enum class Kind { saved, removed };
    Kind kind = Kind::saved;
    QString key;
    ChatLook look; // saved
    bool operator==(const ChatLookChange &) const = default;
};

class ChatLookStore : public QObject {
    Q_OBJECT
public:
    // Reads the file; a file that does not decode as a whole gives no looks (and is kept aside
    // before the first write). Keys are rewritten in canonical form; the first of two equal keys wins.
    explicit ChatLookStore(QString url, QObject *parent = nullptr);

    static QString defaultUrl();
    static QString key(const QUuid &serverID, const QString &chatID);
    // "<UUID>:<chat id>" split at the first colon; none when the UUID does not parse or the chat
    // id is empty.
    static std::optional<QPair<QUuid, QString>> parseKey(const QString &key);

    // Observed (looks, looksChanged). Setting replaces every look without a report or a write.
    const QHash<QString, ChatLook> &looks() const { return m_looks; }
    void setLooks(QHash<QString, ChatLook> looks);
    // The catalogue looks are picked from; empty until a catalogue is in use.
    LookCatalogue catalogue;

    // The saved look, else the one derived from the chat id under the sprite in use.
    ChatLook look(const QUuid &serverID, const QString &chatID) const;
    ChatLook derived(const QString &chatID) const;
    // A look of the catalogue not in `taken`, as far as one exists: up to 64 random draws, then a
    // walk through every look from a random start; when all are taken, the start's look.
    ChatLook pickLook(const QList<ChatLook> &taken) const;
    // The number of looks the catalogue offers: the product over its groups of their choices (no
    // item, then each item); 1 without groups. Saturates at the largest 64-bit number.
    static quint64 lookCount(const LookCatalogue &catalogue);
    // The look a seed selects: the seed's digits, lowest first, are the choices of the groups in
    // order, each in the base of its group's choice count; choice 0 leaves the group out.
    static ChatLook lookForSeed(quint64 seed, const LookCatalogue &catalogue);
    // Draws uniformly from 0 to bound - 1 (the system's random source; tests replace it).
    std::function<quint64(quint64 bound)> draw;
    // Saves a look, writes and reports it; nothing when it is saved already.
    void setLook(const ChatLook &look, const QUuid &serverID, const QString &chatID);
    // Forgets the chat's saved look (the chat was deleted), writes and reports it; nothing when
    // none is saved.
    void removeLook(const QUuid &serverID, const QString &chatID);
    // Picks a look for the chat that none of the other listed chats wears and saves it; none
    // (and nothing saved) while no catalogue is in use.
    std::optional<ChatLook> fillMissingLooks(const QUuid &serverID, const QString &chatID, const QStringList &chatIDs);
    // The looks of the old server's chats now belong to the new server (a server record replaced
    // another): each moves unless the new key has a look, and the change is reported.
    void moveServer(const QUuid &from, const QUuid &to);
    // A look the account sync received or kept, under a key it normalises as loading does: stored
    // and written when it differs from the saved one, never reported.
    void applySynced(const QString &key, const ChatLook &look);
    // A removal account sync decided: written when a look was saved, never reported.
    void removeSynced(const QString &key);
    // Writes the file; a failure leaves the file as it was.
    void save();

    std::function<void(const ChatLookChange &)> onChange;

Q_SIGNALS:
    void looksChanged();

private:
    PersistedFile m_file;
    QHash<QString, ChatLook> m_looks;
};
