#pragma once

// AgentControlModel: the capsule that floats over a chat's web tab, in one of the tab's bottom
// corners. At rest it names how far the chat's agent may go on the page's site and opens the
// tab's agent access menu; while the agent works in the tab it says what the agent is doing and
// offers Stop. It steps aside while the chat's waiting tray lists asks, unless the agent works in
// this very tab and asks nothing here. The corner, shared by every tab, follows the person's drag
// or fling and is kept in the settings.

#include "browser/AgentAccess.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class AppModel;

class AgentControlModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    Q_PROPERTY(QString itemID READ itemID WRITE setItemID NOTIFY changed)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY changed)
    // The width of the area the control floats in.
    Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY pageChanged)
    // The page belongs to a chat, is not blank, and the control is not stepping aside.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    // At rest: "off", "look", "drive" or "driveAny".
    Q_PROPERTY(QString level READ level NOTIFY changed)
    // The mark before the text at rest.
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    // The text: lead followed by rest ("Fix the build" and " is clicking “Save”").
    Q_PROPERTY(QString label READ label NOTIFY changed)
    // The capsule: "glass" (off), "blue" (look) or "green" (drive, any site, working).
    Q_PROPERTY(QString fill READ fill NOTIFY changed)
    Q_PROPERTY(QString stopTip READ stopTip NOTIFY changed)
    Q_PROPERTY(double maximumWidth READ maximumWidth NOTIFY pageChanged)
    // "leading" or "trailing".
    Q_PROPERTY(QString corner READ corner NOTIFY cornerChanged)

public:
    // The state the capsule shows: at rest with the chat's access on the site, or working.
    struct State {
        bool working = false;
        AgentAccess::Access access = AgentAccess::Access::off;
        QString name;
        QString doing;
        bool operator==(const State &) const = default;
    };

    static constexpr const char *cornerKey = "browser.agentControlCorner";

    explicit AgentControlModel(QObject *parent = nullptr);
    void classBegin() override {}
    void componentComplete() override;
    // The app model (tests; views take it from their engine).
    void setApp(AppModel *app);

    QString itemID() const;
    void setItemID(const QString &id);
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url);
    double areaWidth() const { return m_page; }
    void setAreaWidth(double width);
    bool shown() const;
    bool working() const { return state().working; }
    QString level() const;
    QString symbol() const;
    QString label() const;
    QString fill() const;
    QString stopTip() const;
    double maximumWidth() const { return maximumWidth(m_page); }
    QString corner() const;

    // The end of a drag: its translation and speed across (points, points per second).
    Q_INVOKABLE void settleDrag(double translation, double velocity);
    // Stop: the agent stops in this tab only.
    Q_INVOKABLE void stop();

    // The rules, headless.
    State state() const;
    // Steps aside: the chat has waiting asks, and one waits here or the agent does not work here.
    bool isHidden() const;
    static std::pair<QString, QString> labelParts(const State &state);
    // The page width is kept in 20-point steps; 0 until measured.
    static double pageWidth(double width);
    static double maximumWidth(double page);
    // Where a drag would end with its momentum.
    static double predictedEnd(double translation, double velocity);
    static QString cornerAfterDrag(const QString &corner, double predicted);

Q_SIGNALS:
    void changed();
    void pageChanged();
    void cornerChanged();

private:
    void watch();
    void follow();

    QPointer<AppModel> m_app;
    QUuid m_itemID;
    QUrl m_url;
    QString m_chatID;
    QUuid m_serverID;
    double m_page = 0;
    QList<QMetaObject::Connection> m_watches;
};

// The scrolling of a text too long for its room: still for a second and a half at its start,
// across at 30 points a second, still at its end, and back; the edges fade only where text is
// hidden beyond them.
class MarqueeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double overflow READ overflow WRITE setOverflow NOTIFY changed)
    Q_PROPERTY(double elapsed READ elapsed WRITE setElapsed NOTIFY changed)
    Q_PROPERTY(bool moving READ moving NOTIFY changed)
    Q_PROPERTY(double offset READ offset NOTIFY changed)
    Q_PROPERTY(bool fadeLeading READ fadeLeading NOTIFY changed)
    Q_PROPERTY(bool fadeTrailing READ fadeTrailing NOTIFY changed)

public:
    using QObject::QObject;
    double overflow() const { return m_overflow; }
    void setOverflow(double overflow);
    double elapsed() const { return m_elapsed; }
    void setElapsed(double elapsed);
    bool moving() const { return m_overflow >= 1; }
    double offset() const { return moving() ? scrollOffset(m_overflow, m_elapsed) : 0; }
    bool fadeLeading() const { return offset() > 0.5; }
    bool fadeTrailing() const { return moving() && m_overflow - 0.5 > offset(); }

    static double scrollOffset(double overflow, double elapsed);

Q_SIGNALS:
    void changed();

private:
    double m_overflow = 0;
    double m_elapsed = 0;
};
