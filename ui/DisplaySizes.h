#pragma once

// The stored chat text size and sidebar size as the views apply them.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class DisplaySizes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Raw values kept in "chat.textSize" and "sidebar.size".
    Q_PROPERTY(QString chatTextSize READ chatTextSize WRITE setChatTextSize NOTIFY chatTextChanged)
    // Whether the chat text is sized (any step but standard), its font size and factor.
    Q_PROPERTY(bool chatTextSized READ chatTextSized NOTIFY chatTextChanged)
    Q_PROPERTY(int chatFontSize READ chatFontSize NOTIFY chatTextChanged)
    Q_PROPERTY(double chatTextFactor READ chatTextFactor NOTIFY chatTextChanged)
    Q_PROPERTY(QString sidebarSize READ sidebarSize WRITE setSidebarSize NOTIFY sidebarChanged)
    // "small", "medium" or "large": the sidebar's rows; and whether that sets a scale, and which.
    Q_PROPERTY(QString sidebarRowSize READ sidebarRowSize NOTIFY sidebarChanged)
    Q_PROPERTY(bool sidebarScaled READ sidebarScaled NOTIFY sidebarChanged)
    Q_PROPERTY(double sidebarScale READ sidebarScale NOTIFY sidebarChanged)
    Q_PROPERTY(double systemFontSize READ systemFontSize CONSTANT)

public:
    // The system font size in points that the chat text sizes scale; the body text style's.
    static constexpr double defaultSystemFontSize = 13;

    static DisplaySizes *instance();
    static DisplaySizes *create(QQmlEngine *, QJSEngine *);

    QString chatTextSize() const;
    void setChatTextSize(const QString &raw);
    bool chatTextSized() const;
    int chatFontSize() const;
    double chatTextFactor() const;
    QString sidebarSize() const;
    void setSidebarSize(const QString &raw);
    QString sidebarRowSize() const;
    bool sidebarScaled() const;
    double sidebarScale() const;
    double systemFontSize() const { return defaultSystemFontSize; }

Q_SIGNALS:
    void chatTextChanged();
    void sidebarChanged();

private:
    explicit DisplaySizes(QObject *parent = nullptr);
};
