#pragma once

// AgentPointerModel: where the chat's agent acts on a web tab's page, for the pointer drawn over
// it: a green arrow whose tip stands on the element's point (fractions of the page's width and
// height) with the chat's wren beside it. It shows while the agent works in the tab and has a
// point there; it never takes the page's clicks or keys.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppModel;

class AgentPointerModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString itemID READ itemID WRITE setItemID NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // The point, as fractions from 0 to 1 of the page's width (x) and height (y).
    Q_PROPERTY(double x READ x NOTIFY changed)
    Q_PROPERTY(double y READ y NOTIFY changed)
    // The chat whose agent acts, and its server.
    Q_PROPERTY(QString chatID READ chatID NOTIFY changed)
    Q_PROPERTY(QString serverID READ serverID NOTIFY changed)
    // The arrow's outline in its 14 by 21 point frame: [{x, y}, ...], from its tip.
    Q_PROPERTY(QVariantList arrow READ arrow CONSTANT)

public:
    explicit AgentPointerModel(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;
    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);

    QString itemID() const;
    void setItemID(const QString &id);
    bool shown() const;
    double x() const { return point().x(); }
    double y() const { return point().y(); }
    QString chatID() const;
    QString serverID() const;
    QVariantList arrow() const;

    // Device pixels per sprite pixel: the wren about 20 points wide at any display scale.
    Q_INVOKABLE static int devicePixels(double displayScale, int spriteSize);
    // The arrow's outline fitted to a rectangle of the given size, from the tip at its origin.
    static QList<QPointF> arrowOutline(double width, double height);

Q_SIGNALS:
    void changed();

private:
    void watch();
    QPointF point() const;

    QPointer<AppModel> m_app;
    QUuid m_itemID;
    QList<QMetaObject::Connection> m_watches;
};
