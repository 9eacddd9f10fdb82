/*
 * Feeds the bound properties of the context control from a chat's session info and runs its two
 * compacting actions. Getters build a fresh gauge on each read, so usage is never cached; what is
 * kept here is the estimate, the forking flag and the last seen status. Signals from the session
 * and the server all end in the changed signal, which makes bindings read again. The actions and
 * the estimate run as coroutines with guarded pointers, because the session, the server or this
 * object may be gone when they resume.
 */
#include "chat/controls/ContextControlModel.h"

#include "chat/controls/ContextGauge.h"
#include "chat/controls/ControlsServer.h"
#include "chat/session/SessionModel.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Accepts a null model or an absent context and then returns a gauge with its default usage, so
// the getters need no check of their own.
ContextGauge gaugeOf(const SessionModel *model)
{
    ContextGauge gauge;
    if (model && model->info().context)
        gauge.usage = *model->info().context;
    return gauge;
}

} // namespace

ContextControlModel::ContextControlModel(SessionModel *model, ControlsServer *server, QObject *parent)
    : QObject(parent), m_model(model), m_server(server)
{
    if (model) {
        connect(model, &SessionModel::infoChanged, this, [this] {
            Q_EMIT changed();
            const int status = m_model ? int(m_model->info().status) : -1;
            // The stored status is written by refreshEstimate, not here, so one status change asks
            // for one estimate and later info changes with the same status ask for none.
            if (status != m_lastStatus)
                refreshEstimate();
        });
        connect(model, &SessionModel::commandsChanged, this, &ContextControlModel::changed);
        connect(model, &SessionModel::isCreatingChanged, this, &ContextControlModel::changed);
        connect(model, &SessionModel::isDraftChanged, this, &ContextControlModel::changed);
    }
    if (server)
        connect(server, &ControlsServer::changed, this, &ContextControlModel::changed);
}

ContextControlModel::~ContextControlModel() = default;

bool ContextControlModel::present() const
{
    return m_model && m_model->info().context.has_value();
}

int ContextControlModel::percent() const
{
    return gaugeOf(m_model).percent();
}

double ContextControlModel::arc() const
{
    // A use of 1% gives 0.01 and is raised to 0.03; a use of 50% stays 0.5.
    return std::max(gaugeOf(m_model).arc(), ContextGauge::minimumArc);
}

QString ContextControlModel::tone() const
{
    switch (gaugeOf(m_model).tone()) {
    case ContextGauge::Tone::orange:
        return QStringLiteral("orange");
    case ContextGauge::Tone::red:
        return QStringLiteral("red");
    case ContextGauge::Tone::secondary:
        break;
    }
    return QStringLiteral("secondary");
}

QString ContextControlModel::costNote() const
{
    // Uses the last finished estimate, which stays in place while a newer request runs or after
    // one is cancelled.
    return ContextGauge::costNote(m_estimate, m_model ? m_model->info().cost : std::nullopt);
}

QString ContextControlModel::tooltip() const
{
    return gaugeOf(m_model).tooltip(costNote());
}

QString ContextControlModel::accessibleName() const
{
    return gaugeOf(m_model).accessibilityLabel();
}

QString ContextControlModel::headline() const
{
    return gaugeOf(m_model).headline();
}

QString ContextControlModel::numbers() const
{
    return gaugeOf(m_model).numbers(costNote());
}

bool ContextControlModel::showsHint() const
{
    return gaugeOf(m_model).isLarge();
}

QString ContextControlModel::hint() const
{
    return ContextGauge::hint();
}

bool ContextControlModel::canCompact() const
{
    return m_model && m_model->canCompact();
}

bool ContextControlModel::buttonsEnabled() const
{
    return m_model && !m_model->isWorking() && !m_forking;
}

bool ContextControlModel::offersNewChat() const
{
    if (!m_model)
        return false;
    const bool connected = m_model->connection && m_server;
    // Without a server the version is none, which alone is enough for the gauge to refuse the
    // offer.
    return gaugeOf(m_model).offersNewChat(m_model->canCompact(), m_model->isDraft(), connected,
                                          m_server ? m_server->daemonVersion() : std::nullopt);
}

QString ContextControlModel::newChatTitle() const
{
    return m_forking ? QCoreApplication::translate("ContextControl", "Compacting…")
                     : QCoreApplication::translate("ContextControl", "New Chat with a Summary");
}

QString ContextControlModel::compactNote() const
{
    return ContextGauge::compactNote();
}

void ContextControlModel::setForking(bool value)
{
    if (m_forking == value)
        return;
    m_forking = value;
    Q_EMIT changed();
}

void ContextControlModel::compact()
{
    Q_EMIT closePopover();
    QPointer<SessionModel> model = m_model;
    // The task captures the session and not this object, so its body touches nothing of the
    // control.
    startTask("compact", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->sendText(QStringLiteral("/compact"));
    });
}

void ContextControlModel::newChatWithSummary()
{
    // The forking flag is tested here and set before the task starts, so a second call during a
    // running fork does nothing.
    if (!m_model || !m_model->connection || m_forking)
        return;
    setForking(true);
    QPointer<ContextControlModel> self(this);
    QPointer<SessionModel> model = m_model;
    QPointer<ControlsServer> server = m_server;
    startTask("new chat with a summary", [self, model, server](TaskHandle) -> QCoro::Task<void> {
        std::optional<SessionInfo> fork;
        std::exception_ptr failure;
        try {
            if (model)
                fork = co_await model->compact();
        } catch (...) {
            // The failure is held instead of leaving the coroutine, so control still reaches the
            // end, where the forking flag is cleared.
            failure = std::current_exception();
        }
        if (failure && model)
            model->setProblem(describeConnectionError(failure));
        // A failure or an empty answer leaves the popover open; only a real fork closes it and
        // opens the new chat.
        if (fork && self) {
            Q_EMIT self->closePopover();
            if (server)
                server->openChat(fork->id);
        }
        // Reached after success and failure alike; without it the buttons would stay disabled and
        // the title would keep reading "Compacting…".
        if (self)
            self->setForking(false);
    });
}

void ContextControlModel::refreshEstimate()
{
    if (!m_model)
        return;
    const SessionInfo &info = m_model->info();
    // Stored before the early return below, so a draft or working chat also counts as seen.
    // Otherwise each info change during a working turn would come back here.
    m_lastStatus = int(info.status);
    QPointer<ContextControlModel> self(this);
    QPointer<ControlsServer> server = m_server;
    // Copied out because info refers to the session's own data, which may change or vanish while
    // the task waits.
    const QString chatID = info.id;
    // No estimate is asked for in the middle of a turn; the status change that ends it leads back
    // here. Until then the earlier figure stays.
    if (m_model->isDraft() || info.status == SessionStatus::working || !m_model->connection || !server) {
        m_estimateTask.cancel();
        return;
    }
    m_estimateTask.cancel();
    m_estimateTask.restart(m_lastStatus, "chat usage estimate", [self, server, chatID](TaskHandle handle) -> QCoro::Task<void> {
        std::optional<double> estimate;
        if (server) {
            QCoro::Task<std::optional<double>> request = server->chatEstimate(chatID);
            estimate = co_await std::move(request);
        }
        // Checked after the wait, since this object may have been destroyed or a later refresh may
        // have cancelled this one, whose old answer must not replace a newer one.
        if (!self || handle.isCancelled())
            co_return;
        // An empty answer is stored too, and the cost note then falls back to the cost in the
        // session info.
        self->m_estimate = estimate;
        Q_EMIT self->changed();
    });
}
