#pragma once

// A web page's request for a JavaScript alert, confirmation or prompt (or the question whether to
// leave a page that asks to be kept), the buttons and field the
// alert shows for it, what each answer hands back to the page, and the name of the page's origin
// that titles the alert.

#include <QString>
#include <QStringList>

#include <optional>

struct PageDialog {
    // `leave`: the page asks before it is left or closed ("Leave", "Stay").
    enum class Kind { alert, confirm, prompt, leave };

    Kind kind = Kind::alert;
    // A prompt's text to start from (empty when the page gave none).
    QString defaultText;
    // The alert's bold first line and its informative text.
    QString title;
    QString message;

    // The field a prompt shows, in points; plain (never a secure field), one line.
    static constexpr int fieldWidth = 260;
    static constexpr int fieldHeight = 24;

    // "OK", then "Cancel" for a confirmation or a prompt; "Leave", "Stay" for leaving.
    QStringList buttons() const;
    bool hasField() const { return kind == Kind::prompt; }
    // The answer to the page: with OK, the field's text for a prompt (empty when emptied) and the
    // empty text otherwise; none with Cancel or when the alert went away unanswered.
    std::optional<QString> answer(bool ok, const QString &fieldText) const;

    bool operator==(const PageDialog &) const = default;
};

// The security origin of the frame that asked: its host (possibly empty) and port (0 for none).
struct PageOrigin {
    QString host;
    int port = 0;
};

// "This page" without a host; else the host (in brackets when it holds ":", as an IPv6 address
// does), then ":" and the port when there is one.
QString pageOriginName(const PageOrigin &origin);
