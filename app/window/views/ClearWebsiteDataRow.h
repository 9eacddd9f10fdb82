#pragma once

// The device settings' "Clear Website Data…" row: its label, its question, and the clearing of
// every site's data from the web tabs' store. Once cleared the row reads "Website Data Cleared"
// and cannot be pressed again for as long as it lives.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ClearWebsiteDataRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool cleared READ cleared NOTIFY clearedChanged)
    Q_PROPERTY(QString label READ label NOTIFY clearedChanged)
    Q_PROPERTY(QString questionTitle READ questionTitle CONSTANT)
    Q_PROPERTY(QString questionMessage READ questionMessage CONSTANT)

public:
    explicit ClearWebsiteDataRow(QObject *parent = nullptr);

    bool cleared() const { return m_cleared; }
    QString label() const;
    static QString questionTitle();
    static QString questionMessage();

    // The question's "Clear Website Data": clears once.
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void clearedChanged();

private:
    bool m_cleared = false;
};
