#pragma once

// StickyHeader: how far a card's header moves down while the card scrolls past the top of the view
// that scrolls it, worked out when the view scrolls rather than in a binding of every card.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class StickyHeader : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The card whose header slides.
    Q_PROPERTY(QQuickItem *block READ block WRITE setBlock NOTIFY inputsChanged)
    // The view that scrolls the card; the nearest scrolling view among the card's parents when
    // not given.
    Q_PROPERTY(QQuickItem *scrollView READ scrollView WRITE setScrollView NOTIFY inputsChanged)
    // The header's offset from the card's top: 0 while the card's top is in view.
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)

public:
    explicit StickyHeader(QObject *parent = nullptr);

    QQuickItem *block() const { return m_block; }
    void setBlock(QQuickItem *block);
    QQuickItem *scrollView() const { return m_givenView; }
    void setScrollView(QQuickItem *view);
    double offset() const { return m_offset; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void offsetChanged();

private Q_SLOTS:
    void place();

private:
    void follow();

    QPointer<QQuickItem> m_block, m_givenView, m_view;
    QList<QMetaObject::Connection> m_connections;
    double m_offset = 0;
    bool m_complete = false;
};
