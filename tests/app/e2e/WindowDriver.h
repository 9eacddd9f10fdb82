#pragma once

// Drives a window of the app as a person does: finds what it shows by objectName, clicks at the
// centre of an item with the mouse, types into a field with the keyboard, and reads texts.

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

class WindowDriver {
public:
    explicit WindowDriver(QQuickWindow *window = nullptr) : m_window(window) {}
    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    // Every item with this objectName that is on screen (it and every ancestor visible), in tree order.
    QList<QQuickItem *> shown(const QString &objectName) const;
    // The first such item; null when none.
    QQuickItem *item(const QString &objectName) const;
    // The first shown item with this objectName under `parent`; null when none.
    static QQuickItem *within(QQuickItem *parent, const QString &objectName);
    // The first shown item with this objectName whose text (or title) is `text`.
    QQuickItem *itemWithText(const QString &objectName, const QString &text) const;
    // Waits (processing events, up to `ms`) until an item with this objectName shows.
    QQuickItem *waitFor(const QString &objectName, int ms = 15000) const;
    bool isShown(const QString &objectName) const { return item(objectName) != nullptr; }

    // A left click at the item's centre (right click with `button`); false when it is not shown.
    bool click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton) const;
    bool click(const QString &objectName) const { return click(item(objectName)); }
    // Clicks the field (a FormField's own text field when the item is one), selects what it
    // holds and types `text` with the keyboard.
    bool type(const QString &objectName, const QString &text) const { return typeInto(item(objectName), text); }
    bool typeInto(QQuickItem *target, const QString &text) const;
    // Drops files on the item as a file manager does (a drag that enters, moves and drops).
    bool dropFiles(QQuickItem *target, const QList<QUrl> &files) const;
    // Draws a frame: popups lay themselves out on their first one.
    void frame() const;
    // Presses one key in the window (to the focused item).
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;

    // Adds a server with the wizard as a person does (from the sidebar's add button): its
    // details, its identity, the login's password to install this device's key and "Use with
    // AI", up to the Set Up sheet that follows. Why it failed, or success. `continuing` runs just before "Continue to Set Up" is
    // clicked.
    ::testing::AssertionResult addServerUpToSetUp(const QString &name, const QString &host, quint16 port, const QString &user,
                                                  const QString &password, const std::function<void()> &continuing = {}) const;
    // The same, then the Set Up sheet closed with its own Cancel.
    ::testing::AssertionResult addServerWithWizard(const QString &name, const QString &host, quint16 port, const QString &user,
                                                   const QString &password) const;

    // What an item shows: its "text" property, else its "title".
    static QString textOf(const QObject *item);
    // Every text shown under `item` (its own and its descendants'), joined by newlines.
    static QString allText(const QQuickItem *item);

private:
    QPointer<QQuickWindow> m_window;
};
