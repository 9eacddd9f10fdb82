/*
 * Gives account sheets a shared way to reach the sync service and to run an asynchronous call with
 * progress and failure state. run() resets that state, awaits the body in a task and records the
 * outcome if the form still exists. The service is looked up through the app each time, so without
 * an app the notice reads empty and dismissing it does nothing.
 */
#include "account/screens/AccountForm.h"

#include "account/SyncService.h"
#include "account/screens/AccountTexts.h"
#include "app/model/AppModel.h"
#include "core/TaskHandle.h"

AccountForm::AccountForm(QObject *parent) : QObject(parent) {}

void AccountForm::setApp(AppModel *app)
{
    if (app == m_app)
        return;
    m_app = app;
    if (SyncService *service = sync())
        connect(service, &SyncService::removedNoticeChanged, this, &AccountForm::changed);
    // The hook runs with the new app in place but before the signals, so a subclass is ready when
    // listeners look.
    appSet();
    Q_EMIT appChanged();
    Q_EMIT changed();
}

SyncService *AccountForm::sync() const
{
    return m_app ? &m_app->sync() : nullptr;
}

QString AccountForm::removedNotice() const
{
    return sync() ? sync()->removedNotice().value_or(QString()) : QString();
}

void AccountForm::dismissRemovedNotice()
{
    if (SyncService *service = sync())
        service->setRemovedNotice(std::nullopt);
}

void AccountForm::setProblem(const QString &problem)
{
    m_problem = problem;
    Q_EMIT changed();
}

void AccountForm::run(const char *what, Body body, std::function<QString(const std::exception_ptr &)> wording)
{
    m_working = true;
    m_problem.clear();
    Q_EMIT changed();
    QPointer<AccountForm> self(this);
    startTask(what, [self, body = std::move(body), wording = std::move(wording)](TaskHandle) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            co_await body(self);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // The wording function is called only once the form is known to live.
        if (failure && !isCancellation(failure))
            self->m_problem = wording(failure);
        self->m_working = false;
        Q_EMIT self->changed();
    });
}

AppModel *AccountForm::app() const
{
    return m_app;
}
