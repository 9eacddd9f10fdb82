#include "files/views/PaneDrag.h"

#include "files/views/PaneCommands.h"
#include "files/views/PaneDragMime.h"

#include <QDrag>
#include <QPointer>
#include <QQuickItem>

bool PaneDrag::start(QQuickItem *source, PaneCommands *commands, const QString &rowID)
{
    if (!source || !commands)
        return false;
    std::unique_ptr<PaneDragMime> mime = commands->dragMime(rowID);
    if (!mime)
        return false;
    // A small server file is copied while the pointer travels; the drop waits for what is left.
    mime->dragStarted();
    QPointer<PaneDragMime> carried = mime.get();
    QPointer<QDrag> drag = new QDrag(source);
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (carried)
        carried->dragEnded();
    if (drag)
        drag->deleteLater();
    return true;
}
