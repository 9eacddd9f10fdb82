#pragma once

// What the view of a folded stretch of agent work shows: its id, the header line (the now line
// while live, else the summary with its red failure tail), the duration, the pictures of its tool
// calls and the items of its steps.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TranscriptRowList;
Q_MOC_INCLUDE("chat/transcript/TranscriptRowList.h")

class WorkStretchData : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // A WorkStretch, as the row list hands it out.
    Q_PROPERTY(QVariant stretch READ stretch WRITE setStretch NOTIFY stretchChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY stretchChanged)
    Q_PROPERTY(QString stretchId READ stretchId NOTIFY changed)
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(QString failureTail READ failureTail NOTIFY changed)
    // Empty while live or without a duration.
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(QVariantList images READ images NOTIFY changed)
    // The stretch's steps as item rows, kept by id as the stretch grows.
    Q_PROPERTY(TranscriptRowList *steps READ steps CONSTANT)
    Q_PROPERTY(QStringList itemIds READ itemIds NOTIFY changed)

public:
    explicit WorkStretchData(QObject *parent = nullptr);

    QVariant stretch() const { return m_stretch; }
    void setStretch(const QVariant &stretch);
    bool live() const { return m_live; }
    void setLive(bool live);
    QString stretchId() const { return m_id; }
    QString headerText() const { return m_header; }
    QString failureTail() const { return m_tail; }
    QString duration() const { return m_duration; }
    QVariantList images() const { return m_images; }
    TranscriptRowList *steps() const { return m_steps; }
    QStringList itemIds() const { return m_itemIds; }

    // "Hides the steps" or "Shows each step".
    Q_INVOKABLE QString hint(bool open) const;

Q_SIGNALS:
    void stretchChanged();
    void changed();

private:
    void rebuild();

    QVariant m_stretch;
    bool m_live = false;
    QString m_id, m_header, m_tail, m_duration;
    QVariantList m_images;
    TranscriptRowList *m_steps;
    QStringList m_itemIds;
};
