#pragma once

// Saving colours picked continuously (a colour well or panel dragged): each server's colour is
// written 0.3 s after its last change, so a drag saves once. The wait is kept per server: a pick
// for one server never cancels another server's pending save.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include "core/TaskHandle.h"

class AppModel;

class ServerColorSaves : public QObject {
    Q_OBJECT

public:
    // How long a colour rests before it is saved.
    static constexpr double restSeconds = 0.3;

    explicit ServerColorSaves(AppModel &app);
    ~ServerColorSaves() override;

    // The one instance of the app model (made on first use, owned by the model).
    static ServerColorSaves &of(AppModel &app);

    // The colour given as sRGB components (clamped to 0…1), "#" and six lower-case hex digits.
    static QString colorText(double red, double green, double blue);

    // Saves `color` for the server once it has rested; a later pick for the same server replaces
    // it. A server removed meanwhile gets nothing.
    void pick(const QUuid &serverID, const QString &color);
    // Whether a save for the server is waiting.
    bool pending(const QUuid &serverID) const { return m_saving.contains(serverID); }

private:
    QPointer<AppModel> m_app;
    QHash<QUuid, TaskHandle> m_saving;
};
