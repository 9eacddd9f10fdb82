#pragma once

// ChatToolbarModel: what a chat's toolbar shows and does: the title and subtitle (or a draft's),
// how wide the title may be and whether the anchor folds for the chat area's width, the entries
// of the "More for this chat" menu, the rename an inline edit sends, and the measuring of the
// anchor that keeps the shared toolbar widths true.

#include "chat/session/SessionModel.h"
#include "chat/window/ChatToolbarSizes.h"
#include "core/Clock.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QStringList>
#include <QtQml/qqmlregistration.h>


class ChatToolbarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SessionModel *session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QString serverID MEMBER m_serverID NOTIFY changed)
    Q_PROPERTY(QString serverName MEMBER m_serverName NOTIFY changed)
    // The chat area's width; below 0 while there is none.
    Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY changed)
    Q_PROPERTY(bool buttonsAtStart READ buttonsAtStart WRITE setButtonsAtStart NOTIFY changed)
    // The header wren's full slot (negative while it has none) and the foot wren's in-sight flags.
    Q_PROPERTY(double wrenSlot MEMBER m_wrenSlot NOTIFY wrenChanged)
    Q_PROPERTY(bool footWrenInSight MEMBER m_footWrenInSight NOTIFY wrenChanged)
    Q_PROPERTY(bool footWrenInSightForRoom MEMBER m_footWrenInSightForRoom NOTIFY wrenChanged)
    // The widest area width at which the toolbar overflowed; below 0 while it never did.
    Q_PROPERTY(double crowdedAt MEMBER m_crowdedAt NOTIFY changed)

    Q_PROPERTY(bool isDraft READ isDraft NOTIFY changed)
    // The chat's id on its daemon; empty for a draft.
    Q_PROPERTY(QString chatID READ chatID NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(double titleMaximum READ titleMaximum NOTIFY changed)
    Q_PROPERTY(bool anchorFolded READ anchorFolded NOTIFY changed)
    // "rename", "newBrowserTab", "chatSettings".
    Q_PROPERTY(QStringList menuEntries READ menuEntries NOTIFY changed)

public:
    explicit ChatToolbarModel(QObject *parent = nullptr);
    ~ChatToolbarModel() override;

    SessionModel *session() const { return m_session; }
    void setSession(SessionModel *session);
    double areaWidth() const { return m_areaWidth; }
    void setAreaWidth(double width);
    bool buttonsAtStart() const { return m_buttonsAtStart; }
    void setButtonsAtStart(bool atStart);
    AnchorWren anchorWren() const;

    bool isDraft() const;
    QString chatID() const;
    QString title() const;
    QString subtitle() const { return m_serverName; }
    double titleMaximum() const;
    bool anchorFolded() const;
    QStringList menuEntries() const;

    // Commits an inline edit: sends the trimmed title when it is new and not empty; true when sent.
    Q_INVOKABLE bool rename(const QString &draft);
    // Opens a new browser page beside the chat (nothing for a draft).
    Q_INVOKABLE void newBrowserTab();
    // One reading of the laid-out anchor: its width, its title and subtitle texts' widths, and its
    // left edge from the chat area's. A reading far from the stored one asks for another 0.3 s
    // later (recheck), at most four times after each change of the area.
    Q_INVOKABLE void measureAnchor(double anchor, double title, double subtitle, double leading);

    // One fitting of the trailing side, after a layout: `items` are its items in order, each
    // {part ("tray", "layouts" or ""), width, x}, with `room` points left beside the anchor and
    // the toolbar `width` wide. Gives which items go into the overflow menu. An overflow marks the
    // area crowded at its width (the title steps down); otherwise the parts' real widths are noted
    // for the fitting rules.
    Q_INVOKABLE QVariantList fitTrailing(double room, const QVariantList &items, double width);

    static constexpr double recheckDelay = 0.3;
    static constexpr double overflowButton = 28;

Q_SIGNALS:
    void wrenChanged();
    void changed();
    void recheck();

private:
    std::optional<ChatArea> area() const;
    ChatToolbarSizes::Values values() const;

    QPointer<SessionModel> m_session;
    QList<QMetaObject::Connection> m_sessionConnections;
    QString m_serverName;
    double m_wrenSlot = -1;
    bool m_footWrenInSight = true;
    bool m_footWrenInSightForRoom = true;
    QString m_serverID;
    double m_areaWidth = -1;
    bool m_buttonsAtStart = false;
    double m_crowdedAt = -1;
    int m_again = 0;
    ClockTimer m_recheck;
};
