#pragma once

// This device's push registration as the app model holds it: the push target saved at the push
// gateway, loaded at start, and the last problem of registering. Registering a new device token
// with the gateway is the push registration's own work.

#include "core/push/PushTarget.h"

#include <QObject>

#include <optional>

class PushRegistrar : public QObject {
    Q_OBJECT
public:
    explicit PushRegistrar(std::optional<PushTarget> target, QObject *parent = nullptr)
        : QObject(parent), m_target(std::move(target))
    {
    }

    // (target, targetChanged)
    const std::optional<PushTarget> &target() const { return m_target; }
    void setTarget(std::optional<PushTarget> target)
    {
        if (target == m_target)
            return;
        m_target = std::move(target);
        Q_EMIT targetChanged();
    }

Q_SIGNALS:
    void targetChanged();

private:
    std::optional<PushTarget> m_target;
};
