#pragma once

// What a server makes of the mode a file is created with, as an upload learns it. The file
// service's umask, or a folder's default ACL, may take bits off; a file whose mode came through
// whole needs no request to set it afterwards. Learnt per deciding folder and per mode, from the
// first file created so: a folder the upload made itself creates files as the folder it was made
// in does, while one that was there already may differ.
//
// Only what was seen counts: a mode comes through whole when a file created with it in the same
// deciding folder came out with exactly that mode.

#include <QHash>
#include <QPair>
#include <QString>

#include <optional>

class CreationModes {
public:
    enum class Keeps { yes, no, unknown };

    // The upload made `folder` inside `parent`.
    void made(const QString &folder, const QString &parent);
    // Whether a file created in `folder` with `mode` gets that mode.
    Keeps keeps(const QString &folder, quint32 mode) const;
    // True the first time a file is created in `folder` with a `mode` not known yet: the caller
    // asks what the file came out with and tells learnt().
    bool startLearning(const QString &folder, quint32 mode);
    // What the file created in `folder` with `mode` came out with (nothing when the server
    // would not say: that mode is then always set afterwards).
    void learnt(const QString &folder, quint32 mode, std::optional<quint32> got);

    // The folder holding `path` ("/" for what is at the top).
    static QString folderOf(const QString &path);

private:
    QString deciding(const QString &folder) const;

    QHash<QString, QString> m_decidedBy;           // folders the upload made -> the folder deciding for them
    QHash<QPair<QString, quint32>, Keeps> m_known; // unknown while being learnt
};
