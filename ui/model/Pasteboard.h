#pragma once

// The general clipboard as the copy rules see it. The views supply the system's.

#include <QString>

#include <optional>

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clearContents() = 0;
    // Puts `text` on the clipboard as plain text; `concealed` also marks it for clipboard managers
    // and history tools as a secret to leave out.
    virtual void writeString(const QString &text, bool concealed) = 0;
    // The plain text on the clipboard; none when it holds no text.
    virtual std::optional<QString> string() const = 0;
};
