#pragma once

// The time text of a chat row: how long ago the chat changed, written again every 30 seconds on
// the app clock while the row exists.

#include "core/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class RowTime : public QObject {
    Q_OBJECT
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY dateChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    static constexpr Duration period = 30s;

    explicit RowTime(QObject *parent = nullptr);
    ~RowTime() override;

    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date);
    QString text() const { return m_text; }

Q_SIGNALS:
    void dateChanged();
    void textChanged();

private:
    void tick();
    void schedule();

    QDateTime m_date;
    QString m_text;
    ClockTimer m_timer;
    bool m_scheduled = false;
};
