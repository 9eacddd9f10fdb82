#include "ui/ReadOnlyTextKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QVariant>

bool ReadOnlyTextKeys::keeps(const QKeyEvent &key)
{
    return key.matches(QKeySequence::Copy) || key.matches(QKeySequence::SelectAll);
}

bool ReadOnlyTextKeys::eventFilter(QObject *watched, QEvent *event)
{
    // Offered to the text before any shortcut runs: left unaccepted, the shortcut takes the key.
    if (event->type() == QEvent::ShortcutOverride && watched->inherits("QQuickTextEdit") && watched->property("readOnly").toBool()
        && !keeps(*static_cast<QKeyEvent *>(event)))
        event->ignore();
    return QObject::eventFilter(watched, event);
}
