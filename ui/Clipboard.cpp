/*
 * Gives QML one shared object whose copy requests go through a PasteboardCopy to the system
 * pasteboard held beside it.
 */
#include "ui/Clipboard.h"

#include "ui/SystemPasteboard.h"
#include "ui/model/PasteboardCopy.h"

#include <QCoreApplication>
#include <QJSEngine>

// m_copy is built from *m_pasteboard, so m_pasteboard has to stay declared first in the class:
// members are initialised in declaration order.
Clipboard::Clipboard(QObject *parent)
    : QObject(parent), m_pasteboard(std::make_unique<SystemPasteboard>()), m_copy(std::make_unique<PasteboardCopy>(*m_pasteboard))
{
    // A secret still on the clipboard goes with the app, not a minute after it.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_copy->endSecret(); });
}

Clipboard::~Clipboard() = default;

Clipboard *Clipboard::instance()
{
    static Clipboard *clipboard = new Clipboard(QCoreApplication::instance());
    return clipboard;
}

Clipboard *Clipboard::create(QQmlEngine *, QJSEngine *)
{
    Clipboard *clipboard = instance();
    // Without this the engine would own the returned singleton and could delete the object that
    // instance() still hands out.
    QJSEngine::setObjectOwnership(clipboard, QJSEngine::CppOwnership);
    return clipboard;
}

void Clipboard::copy(const QString &text, bool sensitive)
{
    m_copy->copy(text, sensitive);
}
