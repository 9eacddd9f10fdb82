#pragma once

// The three permission modes as the permissions control shows them, and what choosing one does.

#include "connection/wire/SessionInfo.h"

#include <QList>
#include <QString>

#include <optional>

class PermissionChoices {
public:
    struct Mode {
        Permissions mode = Permissions::ask;
        QString wire;
        QString title;
        QString symbol;
        QString description;
    };
    // What a chosen row leads to.
    enum class Outcome { confirmFullAccess, nothing, send };

    PermissionChoices() = delete;

    // Ask, Auto, Full access, in this order.
    static const QList<Mode> &modes();
    static const Mode &mode(Permissions mode);
    // A chat without a recorded mode counts as Ask.
    static Permissions current(const std::optional<Permissions> &recorded) { return recorded.value_or(Permissions::ask); }
    static QString tooltip(Permissions current);
    // Full access always asks first, also when it is on already; the current mode sends nothing.
    static Outcome choose(Permissions current, Permissions chosen);
};
