#pragma once

// A terminal's output read straight from the params the daemon writes it with
// ({"terminal_id":…,"offset":…,"data":"<Base64>"}, in that order, no spaces), its bytes decoded
// in one pass: the bulk of what a session carries never goes through a JSON parser or text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct TerminalOutputLine {
    QString terminalId;
    qint64 offset = 0;
    QByteArray bytes;

    // The output, when `params` is exactly in the daemon's form and its data is standard Base64;
    // anything else (another order, escapes in the id, bad Base64) is left to the JSON reader.
    static std::optional<TerminalOutputLine> read(QByteArrayView params);
    // The params in that same form.
    static QByteArray write(const QString &terminalId, qint64 offset, const QByteArray &bytes);
};

namespace base64 {
// Standard Base64 with its padding into `out` (sized to fit); false for anything else.
bool decode(QByteArrayView text, QByteArray &out);
} // namespace base64
