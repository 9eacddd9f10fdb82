#pragma once

// View tests: load a QML component offscreen, set its inputs, find items by objectName and read
// what a person would see. Any QML warning (a binding loop, an undefined name, a type error)
// fails the test that caused it.

#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace view_test {
// The QML warnings written since the last call.
QStringList takeWarnings();
// Processes pending events and deferred deletes.
void drain();
// Processes events until the condition holds (work handed to other threads included), at most
// `ms` milliseconds; whether it held.
bool waitFor(const std::function<bool()> &condition, int ms = 5000);
// Every object under `root` whose objectName matches, through both the object tree and the visual
// tree (delegates of views have no object parent), each once.
QList<QObject *> findAll(QObject *root, const QRegularExpression &objectName);
QList<QObject *> findAll(QObject *root, const QString &objectName);
// The choices of a ComboBox too wide for its field in the field's font (drawn cut short).
QStringList cutChoices(QQuickItem *comboBox);
} // namespace view_test

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QQmlEngine &engine() { return *m_engine; }

    // Creates `type` of the QML module `module` ("Vantle.Ui") with initial properties and shows
    // it: a window as it is, an item in a window of `windowSize`. Null (and a test failure) when
    // it cannot be made.
    QObject *load(const QString &module, const QString &type, const QVariantMap &properties = {},
                  const QSize &windowSize = QSize(640, 480));
    // The same for QML source text, for a component made of several.
    QObject *loadSource(const QByteArray &source, const QSize &windowSize = QSize(640, 480));

    QQuickWindow *window() const { return m_window; }
    QObject *root() const { return m_root; }
    // The object with this objectName in the loaded tree (the root included); null when none.
    QObject *find(const QString &objectName) const;
    QQuickItem *item(const QString &objectName) const;
    // What the named item shows as text: its "text" property, else its "title".
    QString text(const QString &objectName) const;
    // Whether the named item is visible on screen (it and every ancestor).
    bool visible(const QString &objectName) const;
    bool enabled(const QString &objectName) const;
    QVariant property(const QString &objectName, const char *name) const;
    // Draws a frame and returns the window's picture.
    QImage grab();
    // A left click at the centre of the named item.
    void click(const QString &objectName);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QObject> m_root;
    QPointer<QQuickWindow> m_window;
    bool m_ownWindow = false;
};
