#pragma once

// The main window's one tag filter (the app model's), for the filter menu, the banner and the chip
// bar: the chosen tag (none: every server shows), the tags to choose from, and whether a server
// passes.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class AppModel;

class TagFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool active READ active NOTIFY filterChanged)
    // The chosen tag; empty while none is.
    Q_PROPERTY(QString tag READ tag NOTIFY filterChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY tagsChanged)

public:
    explicit TagFilter(AppModel *app, QObject *parent = nullptr);
    static TagFilter *create(QQmlEngine *engine, QJSEngine *);

    bool active() const;
    QString tag() const;
    QStringList tags() const;

    // Chooses a tag; none clears the filter.
    Q_INVOKABLE void choose(const QString &tag);
    Q_INVOKABLE void clear();
    // A chip of the bar pressed: the filter goes when it was that very tag, else it becomes it.
    Q_INVOKABLE void toggle(const QString &tag);
    // Whether a saved server shows: no filter, or one of its tags equals it ignoring case.
    Q_INVOKABLE bool passes(const QString &serverID) const;

Q_SIGNALS:
    void filterChanged();
    void tagsChanged();

private:
    AppModel *m_app;
};
