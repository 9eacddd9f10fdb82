/*
 * Runs one unlock attempt at a time against the sync service and turns its result into state a
 * prompt can show. unlock() marks the attempt as running and hands a copy of the password to a
 * task, which writes the outcome back if this object still exists. Each state change is announced
 * through the one changed signal.
 */
#include "account/UnlockAccount.h"

#include "account/SyncService.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "servers/ConnectionErrors.h"

UnlockAccount::UnlockAccount(SyncService &sync, QObject *parent) : QObject(parent), m_sync(&sync) {}

void UnlockAccount::setPassword(const QString &value)
{
    if (value == m_password)
        return;
    m_password = value;
    Q_EMIT changed();
}

void UnlockAccount::unlock()
{
    if (!canUnlock() || !m_sync)
        return;
    m_working = true;
    m_problem.clear();
    Q_EMIT changed();
    QPointer<UnlockAccount> self(this);
    QPointer<SyncService> sync = m_sync;
    // Copied, so typing during the attempt does not alter the password being tried.
    const QString password = m_password;
    startTask("account unlock", [self, sync, password](TaskHandle) -> QCoro::Task<void> {
        QString problem;
        try {
            if (!sync)
                throw UserError(tr("This computer isn't signed in to an account."));
            co_await sync->unlock(password);
        } catch (const CoreError &error) {
            problem = error.kind() == CoreError::Kind::authenticationFailed ? tr("That isn't your master password.")
                                                                            : describeConnectionError(error);
        } catch (const std::exception &error) {
            // The password never goes into the log; the failure's own words do.
            qCInfo(lcSync, "unlocking the account failed: %s", error.what());
            problem = describeConnectionError(error);
        }
        // The prompt may have been destroyed while the unlock was awaited.
        if (!self)
            co_return;
        self->m_working = false;
        self->m_problem = problem;
        // The password goes once it did its work; a refused one stays for correction.
        if (problem.isEmpty())
            self->m_password.clear();
        // Working, problem and password are settled by now, so listeners read the final state
        // before unlocked arrives.
        Q_EMIT self->changed();
        if (problem.isEmpty())
            Q_EMIT self->unlocked();
    });
}
