#pragma once

// Which view a fenced block of a reply gets: a QR code for a "qr" fence with a short enough body,
// else a code block (titled "QR Code", with a note, when a QR body is too long).

#include <QString>

#include <optional>

struct FencedBlock {
    enum class Kind { code, qr, qrTooLong };

    Kind kind = Kind::code;
    // For a QR code: the body without white space and line breaks at its ends.
    QString text;
    std::optional<QString> label;
    // The code block's title: the language as written, "Code" without one, "QR Code" for a body
    // too long to encode.
    QString title;
    // The note under an over-long QR block.
    QString message;

    static FencedBlock choose(const QString &code, const std::optional<QString> &info);

    bool operator==(const FencedBlock &) const = default;
};
