#pragma once

// The desktop's clipboard for the copy rules. A concealed text carries the markers by which
// clipboard managers and history tools leave it out.

#include "ui/model/Pasteboard.h"

class SystemPasteboard final : public Pasteboard {
public:
    // The type under which an empty text marks a concealed copy, and the desktop convention
    // (KDE's, followed by other clipboard managers) that marks it as a secret.
    static constexpr const char *concealedType = "org.nspasteboard.ConcealedType";
    static constexpr const char *passwordManagerHint = "x-kde-passwordManagerHint";

    void clearContents() override;
    void writeString(const QString &text, bool concealed) override;
    std::optional<QString> string() const override;
};
