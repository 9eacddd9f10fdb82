#pragma once

// The effort control of one chat: present only for an effort option with choices; its label in
// the tone of the current choice, the picker's dots and rows, and sending a choice.

#include "chat/controls/EffortPicker.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class SessionModel;


class EffortControlModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    // "neutral", "level" or "top".
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    // {light, dark} colour texts of the label's tone; empty for neutral.
    Q_PROPERTY(QVariantMap toneColor READ toneColor NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(int dotCount READ dotCount NOTIFY changed)
    // The current level's dot, or -1.
    Q_PROPERTY(int selectedDot READ selectedDot NOTIFY changed)
    Q_PROPERTY(QString dotsValue READ dotsValue NOTIFY changed)
    // {title, detail, selected, tone, light, dark} per choice.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The six palette colours as {light, dark}, for the top tone's gradient.
    Q_PROPERTY(QVariantList palette READ palette CONSTANT)

public:
    explicit EffortControlModel(SessionModel *model, QObject *parent = nullptr);
    ~EffortControlModel() override;

    bool present() const;
    QString name() const;
    QString heading() const;
    QString tone() const;
    QVariantMap toneColor() const;
    QString tooltip() const;
    int dotCount() const;
    int selectedDot() const;
    QString dotsValue() const;
    QVariantList rows() const;
    QVariantList palette() const;

    // The dots of the staircase on a canvas `width` by `height` showing `shown` (-1 for none):
    // {x, y, d, color, opacity}, colours resolved for the appearance; `red`, `green` and `blue` are
    // the secondary colour's.
    Q_INVOKABLE QVariantList dots(double width, double height, int shown, bool dark, double red, double green, double blue) const;
    // The level under a pointer; the levels the arrow keys pick.
    Q_INVOKABLE int indexAt(double x, double width) const;
    Q_INVOKABLE int stepUp() const;
    Q_INVOKABLE int stepDown() const;

    // Sends a choice unless it is the current one; the popover stays open.
    Q_INVOKABLE void choose(const QString &value);
    Q_INVOKABLE void chooseDot(int position);
    Q_INVOKABLE void chooseRow(int index);

Q_SIGNALS:
    void changed();

private:
    std::optional<EffortPicker> picker() const;

    QPointer<SessionModel> m_model;
};
