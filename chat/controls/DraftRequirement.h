#pragma once

// What a draft chat still needs before its first message can go, and the banner's words for it.

#include "chat/controls/ControlsServer.h"

#include <QString>

#include <optional>

class SessionModel;

class DraftRequirement {
public:
    enum class Kind { unreachable, credential, notReady, unsupported, aiOff, connecting, setUp };

    Kind kind = Kind::setUp;
    QString text;         // unreachable: the failure text; notReady: the text to show
    QString agent;        // credential: the agent's id
    bool signsIn = false; // credential: the agent offers a plan sign-in

    // Nothing when the draft may send. Reads only; first match wins.
    static std::optional<DraftRequirement> check(const ControlsServer &server, const SessionModel &draft);
    // The same over plain values, for callers that hold them apart.
    static std::optional<DraftRequirement> check(const ControlsServer &server, bool isDraft, const SessionInfo &info);

    // The banner: its symbol, its message for server name `name`, and its button title (empty
    // without a button). Never asked for `credential`, which has a card of its own.
    QString symbol() const;
    QString message(const QString &name) const;
    QString button(bool needsLogin) const;

    bool operator==(const DraftRequirement &) const = default;
};
