#include "app/window/views/MenuBarSettler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

MenuBarSettler::MenuBarSettler(QObject *parent) : QObject(parent) {}

void MenuBarSettler::setMenuBar(QQuickItem *menuBar)
{
    if (m_menuBar == menuBar)
        return;
    if (m_menuBar)
        disconnect(m_menuBar, nullptr, this, nullptr);
    m_menuBar = menuBar;
    if (m_menuBar)
        connect(m_menuBar, &QQuickItem::windowChanged, this, &MenuBarSettler::watchWindow);
    watchWindow();
    Q_EMIT menuBarChanged();
}

void MenuBarSettler::watchWindow()
{
    QQuickWindow *window = m_menuBar ? m_menuBar->window() : nullptr;
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool MenuBarSettler::eventFilter(QObject *watched, QEvent *event)
{
    // Escape reaches the open menu after this; the bar is looked at once the menu has closed.
    if (watched == m_window && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && menuOpen())
        QTimer::singleShot(0, this, &MenuBarSettler::settle);
    return false;
}

bool MenuBarSettler::menuOpen() const
{
    if (!m_menuBar)
        return false;
    for (QQuickItem *title : m_menuBar->findChildren<QQuickItem *>()) {
        if (!title->inherits("QQuickMenuBarItem"))
            continue;
        const QObject *menu = title->property("menu").value<QObject *>();
        if (menu && menu->property("visible").toBool())
            return true;
    }
    return false;
}

void MenuBarSettler::settle()
{
    // Escape that closed only a submenu leaves its menu open, and the bar as it is.
    if (!m_menuBar || !m_window || menuOpen())
        return;
    // Up leaves the bar's open-on-hover mode with the title highlighted, Escape then lets go of the
    // title: the bar's own keys, which only a bar at rest or a title still highlighted meets.
    QPointer<QQuickItem> focused = m_window->activeFocusItem();
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(m_menuBar, &up);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(m_menuBar, &escape);
    // The keys take the focus to the bar and away again: it goes back where the menu left it.
    if (focused && m_window->activeFocusItem() != focused)
        focused->forceActiveFocus();
}
