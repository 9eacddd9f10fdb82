/*
 * Plain value records told apart by id. Equality compares every field, so the same bytes under
 * another id are unequal, and nothing here derives lines or size from text.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// What waits in a chat's composer besides its text.
struct ImageAttachment {
    QUuid id;
    QString mimeType;
    QByteArray data;
    bool operator==(const ImageAttachment &) const = default;
};

struct FileAttachment {
    QUuid id;
    QString name;
    QString mimeType;
    QByteArray data;
    bool operator==(const FileAttachment &) const = default;
};

struct PastedText {
    QUuid id;
    QString text;
    qint64 lines = 0;
    qint64 size = 0;
    bool operator==(const PastedText &) const = default;
};
