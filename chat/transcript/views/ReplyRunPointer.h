#pragma once

// The pointer over one run of reply text (or a table's text), watched from the text edit's own
// events so that selecting by mouse stays the edit's: the hand over links and the I-beam
// elsewhere; a click on a link opens it once the double-click interval has passed (drawn pressed
// until then, see ReplyLinkClicks), so a double click still selects a word; an Alt-click opens it
// beside the chat where it can; a secondary click on a link asks for its menu. It reads the text
// through its filler's blockAt(position) and linkRange(position) (and rangeRects(start, length)
// for the pressed link), so any filler with those functions can use it. Where the text shows comes
// from its own `where`, or else from the edit's `where` property; a link's menu is asked for by
// its menuAsked signal and by the edit's own menuAsked(link, blockKey) signal where it has one.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ReplyLinkClicks;
Q_MOC_INCLUDE("chat/reply/views/ReplyLinkClicks.h")

class ReplyRunPointer : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The TextEdit whose pointer events are watched.
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    // What fills the edit's document: answers blockAt, linkRange and rangeRects.
    Q_PROPERTY(QObject *filler READ filler WRITE setFiller NOTIFY fillerChanged)
    // Where the text shows, for its links (see ReplyLinks.open); empty: the edit's `where`.
    Q_PROPERTY(QVariantMap where MEMBER m_where NOTIFY whereChanged)
    Q_PROPERTY(ReplyLinkClicks *clicks READ clicks CONSTANT)

public:
    explicit ReplyRunPointer(QObject *parent = nullptr);
    ~ReplyRunPointer() override;

    QQuickItem *target() const { return m_target; }
    void setTarget(QQuickItem *target);
    QObject *filler() const { return m_filler; }
    void setFiller(QObject *filler);
    // The timing of clicks on links, made when first needed.
    ReplyLinkClicks *clicks() const;

Q_SIGNALS:
    void targetChanged();
    void fillerChanged();
    void whereChanged();
    // A secondary click on a link: the owner shows its menu.
    void menuAsked(const QString &link, const QString &blockKey);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString linkAt(QPointF point) const;
    int positionAt(QPointF point) const;
    QString blockAt(int position) const;
    void hover(QPointF point);
    void tap(QPointF point, int count, Qt::KeyboardModifiers modifiers);
    void open(const QString &link, const QString &blockKey);
    QVariantMap where() const;
    Q_SLOT void drawPressed();

    QPointer<QQuickItem> m_target;
    QPointer<QObject> m_filler;
    QVariantMap m_where;
    mutable ReplyLinkClicks *m_clicks = nullptr;
    // The hand is shown.
    bool m_overLink = false;
    // A primary press that has not moved past the drag distance, and where it went down.
    bool m_pressed = false;
    QPointF m_pressAt;
    // The last tap: when and where it ended, and how many taps its run had.
    quint64 m_tapTime = 0;
    QPointF m_tapAt;
    int m_tapCount = 0;
    // A secondary press that went down on a link.
    bool m_menuPress = false;
};
