#pragma once

// Puts a window's menu bar back at rest when Escape closes one of its menus, as a desktop menu bar
// is: no title left highlighted and no menu waiting to open under the pointer, so that the next
// click on any title opens that title's menu. Qt's bar, when Escape closes a menu while the
// pointer is still on its title, stays in the mode where titles open their menus on hover: the
// pointer's move to another title opens that menu and the click then closes it again.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

class MenuBarSettler : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The MenuBar to look after.
    Q_PROPERTY(QQuickItem *menuBar READ menuBar WRITE setMenuBar NOTIFY menuBarChanged)

public:
    explicit MenuBarSettler(QObject *parent = nullptr);

    QQuickItem *menuBar() const { return m_menuBar; }
    void setMenuBar(QQuickItem *menuBar);

Q_SIGNALS:
    void menuBarChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    bool menuOpen() const;
    void settle();

    QPointer<QQuickItem> m_menuBar;
    QPointer<QQuickWindow> m_window;
};
