/*
 * Binds the goal control's views to the session, the stored defaults and two flags. changed is the
 * shared signal for the computed properties; it fires when the session reports a change and from
 * the setters whose values feed them. The on and off actions write the flags by property name to
 * the given host or to this model, while stop() starts a task on the session.
 */
#include "chat/controls/GoalControlModel.h"

#include "chat/controls/GoalChoices.h"
#include "chat/session/SessionModel.h"
#include "chat/transcript/DurationTexts.h"
#include "core/Defaults.h"
#include "core/TaskHandle.h"

#include <QVariantMap>

// The Defaults object is held by plain pointer and not owned, so it must outlive this model; null
// selects the shared one.
GoalControlModel::GoalControlModel(SessionModel *model, Defaults *defaults, QObject *parent)
    : QObject(parent), m_model(model), m_defaults(defaults ? defaults : &Defaults::shared())
{
    if (model) {
        connect(model, &SessionModel::infoChanged, this, &GoalControlModel::changed);
        connect(model, &SessionModel::isCreatingChanged, this, &GoalControlModel::changed);
    }
}

void GoalControlModel::setLit(bool value)
{
    if (m_lit == value)
        return;
    m_lit = value;
    Q_EMIT goalLitChanged();
    // appearance depends on m_lit but is announced by changed, so goalLitChanged alone would leave
    // it stale in the views.
    Q_EMIT changed();
}

void GoalControlModel::setShowingOptions(bool value)
{
    if (m_showingOptions == value)
        return;
    m_showingOptions = value;
    Q_EMIT showingGoalOptionsChanged();
}

QString GoalControlModel::appearance() const
{
    switch (GoalChoices::appearance(m_model ? m_model->info().goal : std::nullopt, m_lit)) {
    case GoalChoices::Appearance::running:
        return QStringLiteral("running");
    case GoalChoices::Appearance::lit:
        return QStringLiteral("lit");
    case GoalChoices::Appearance::off:
        break;
    }
    return QStringLiteral("off");
}

bool GoalControlModel::running() const
{
    return m_model && GoalChoices::appearance(m_model->info().goal, false) == GoalChoices::Appearance::running;
}

bool GoalControlModel::offEnabled() const
{
    return !m_model || !m_model->isWorking();
}

int GoalControlModel::minutes() const
{
    return int(GoalChoices::minutes(*m_defaults));
}

void GoalControlModel::setMinutes(int value)
{
    // Compares with the value in effect, stored or default: setting 120 with nothing stored writes
    // nothing and sends no signal.
    if (value == minutes())
        return;
    GoalChoices::setMinutes(*m_defaults, value);
    Q_EMIT changed();
}

QString GoalControlModel::timeText() const
{
    return GoalChoices::timeText(minutes());
}

QVariantList GoalControlModel::timeLimits() const
{
    QVariantList out;
    for (const qint64 limit : GoalChoices::timeLimits())
        out.append(QVariantMap{{"minutes", limit}, {"title", shortDuration(limit)}});
    return out;
}

int GoalControlModel::timeIndex() const
{
    // A stored 120 gives position 3; 45 is not offered and gives -1.
    return int(GoalChoices::timeLimits().indexOf(qint64(minutes())));
}

bool GoalControlModel::switchToAuto() const
{
    return GoalChoices::switchToAuto(*m_defaults);
}

void GoalControlModel::setSwitchToAuto(bool value)
{
    if (value == switchToAuto())
        return;
    GoalChoices::setSwitchToAuto(*m_defaults, value);
    Q_EMIT changed();
}

bool GoalControlModel::offersAuto() const
{
    return GoalChoices::offersAuto(m_model ? m_model->info().permissions : std::nullopt);
}

QString GoalControlModel::autoCaption() const
{
    return GoalChoices::autoCaption(switchToAuto());
}

namespace {

void setFlags(GoalControlModel *self, QObject *host, std::optional<bool> lit, std::optional<bool> showing)
{
    // On this model setProperty() ends in the WRITE setters, so their equality checks and signals
    // still apply. An empty optional leaves its flag untouched.
    QObject *target = host ? host : self;
    if (lit)
        target->setProperty("goalLit", *lit);
    if (showing)
        target->setProperty("showingGoalOptions", *showing);
}

} // namespace

void GoalControlModel::turnOn(QObject *host)
{
    setFlags(this, host, true, true);
}

void GoalControlModel::turnOff(QObject *host)
{
    setFlags(this, host, false, false);
}

void GoalControlModel::toggleOptions(QObject *host)
{
    // Reads the flag from the same object that setFlags() writes; with a host, this model's own
    // flag may hold a different value.
    const bool showing = (host ? host : this)->property("showingGoalOptions").toBool();
    setFlags(this, host, std::nullopt, !showing);
}

void GoalControlModel::stop()
{
    // The task holds the session weakly and does nothing if it is already gone when the task
    // checks.
    QPointer<SessionModel> model = m_model;
    startTask("goal stop", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->stop();
    });
}
