#pragma once

// Keeps the app's keyboard shortcuts working while a read-only text has the keyboard (a reply's
// text after a click in it): such a text takes the key of a shortcut only where it is its own,
// copying or selecting all. Qt Quick's read-only TextEdit otherwise leaves every shortcut key it is
// offered taken, and the menus' Ctrl+F, Ctrl+N, … did nothing after a click in the transcript.

#include <QObject>

class QKeyEvent;

class ReadOnlyTextKeys : public QObject {
    Q_OBJECT

public:
    explicit ReadOnlyTextKeys(QObject *parent = nullptr) : QObject(parent) {}

    // Whether a read-only text keeps this key from the shortcuts: copying and selecting all.
    static bool keeps(const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
