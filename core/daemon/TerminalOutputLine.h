#pragma once

// A terminal's output read straight from the params the daemon writes it with
// ({"terminal_id":…,"offset":…,"data":"<Base64>"}, or "text":"<the bytes as a JSON string>" in
// place of "data" for a client that asked for it in its hello; in that order, no spaces), its
// bytes decoded in one pass: the bulk of what a session carries never goes through a JSON
// parser or text.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

struct TerminalOutputLine {
    QString terminalId;
    qint64 offset = 0;
    QByteArray bytes;

    // The output, when `params` is exactly in the daemon's form and its data is standard Base64
    // (or its text a well-formed JSON string); anything else (another order, escapes in the id,
    // bad Base64) is left to the JSON reader.
    static std::optional<TerminalOutputLine> read(QByteArrayView params);
    // The params in that same form.
    static QByteArray write(const QString &terminalId, qint64 offset, const QByteArray &bytes);
};

namespace base64 {
// Standard Base64 with its padding into `out` (sized to fit); false for anything else.
bool decode(QByteArrayView text, QByteArray &out);
} // namespace base64

namespace json_string {
// The body of a JSON string (between its quotes) as the bytes it stands for (\u escapes as
// UTF-8) into `out`; false for a bare control character or quote, an unknown escape or a lone
// surrogate.
bool decode(QByteArrayView body, QByteArray &out);
} // namespace json_string
