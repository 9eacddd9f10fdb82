/*
 * Puts one key on the ticked servers or takes it off them, and keeps an outcome for each server it
 * tried. Candidates are worked out from the library and the store on every reading, while ticks
 * and outcomes live in the form. runNow copies what it needs into a Work and handles the servers
 * one after another; removals go through removeFrom, which removeAnywayNow also uses for the
 * forced retry. Outcomes come back through record, which drops them once the form is gone, and
 * deletionCheck follows each removal attempt.
 */
#include "servers/screens/keys/KeyServersForm.h"

#include "core/LocaleText.h"
#include "core/TaskHandle.h"
#include "core/ssh/KeyLockout.h"
#include "core/Json.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"

#include <QVariantMap>

#include <algorithm>

namespace {
QList<Server> byName(QList<Server> servers)
{
    // Stable, so servers that compare equal by name stay in the store's order.
    std::stable_sort(servers.begin(), servers.end(),
                     [](const Server &a, const Server &b) { return LocaleText::standardCompare(a.name, b.name) < 0; });
    return servers;
}

QString outcomeWord(KeyServersForm::Outcome::Kind kind)
{
    switch (kind) {
    case KeyServersForm::Outcome::Kind::done:
        return QStringLiteral("done");
    case KeyServersForm::Outcome::Kind::failed:
        return QStringLiteral("failed");
    case KeyServersForm::Outcome::Kind::lockout:
        return QStringLiteral("lockout");
    }
    return {};
}
} // namespace

// deleteAfter counts only for removals: with install it is stored as false, so deletionCheck
// returns at once. The members must be set before the body runs, because candidates() reads the
// library, store, key and mode from them.
KeyServersForm::KeyServersForm(SshKeyLibrary *library, ServerStore *store, KeyActions actions, ManagedKey key, Mode mode,
                               bool deleteAfter, std::function<void()> onDeleted, QObject *parent)
    : QObject(parent),
      m_library(library),
      m_store(store),
      m_actions(std::move(actions)),
      m_key(std::move(key)),
      m_mode(mode),
      m_deleteAfter(deleteAfter && mode == Mode::remove),
      m_onDeleted(std::move(onDeleted))
{
    if (library)
        connect(library, &SshKeyLibrary::accessChanged, this, &KeyServersForm::changed);
    if (store)
        connect(store, &ServerStore::serversChanged, this, &KeyServersForm::changed);
    // Removing starts with every server that lists the key ticked.
    if (mode == Mode::remove)
        for (const auto &server : candidates())
            m_chosen.insert(server.id);
}

QString KeyServersForm::title() const
{
    return (m_mode == Mode::install ? tr("Install ") : tr("Remove ")) + m_key.name;
}

QString KeyServersForm::confirmTitle() const
{
    return m_mode == Mode::install ? tr("Install") : tr("Remove");
}

QString KeyServersForm::cancelTitle() const
{
    // A single outcome is enough to turn Cancel into Done, even while the run is still going.
    return m_results.isEmpty() ? tr("Cancel") : tr("Done");
}

QList<Server> KeyServersForm::candidates() const
{
    if (!m_library || !m_store)
        return {};
    const QList<QUuid> listing = m_library->serversWithKey(m_key.fingerprint);
    QList<Server> out;
    // One comparison serves both modes. With servers A and B saved and only A listing the key,
    // remove keeps A (true == true) and install keeps B (false == false).
    for (const auto &server : m_store->servers())
        if (listing.contains(server.id) == (m_mode == Mode::remove))
            out.append(server);
    return byName(std::move(out));
}

QVariantList KeyServersForm::rows() const
{
    QList<Server> shown = candidates();
    // A run can use up the candidates, since a changed server no longer passes the mode's test.
    // The servers with an outcome are shown then, so that the results stay readable.
    if (shown.isEmpty() && m_store)
        for (const auto &server : m_store->servers())
            if (m_results.contains(server.id))
                shown.append(server);
    QVariantList out;
    for (const auto &server : shown) {
        const auto outcome = m_results.constFind(server.id);
        out.append(QVariantMap{
            {QStringLiteral("id"), uuidText(server.id)},
            {QStringLiteral("name"), server.name},
            {QStringLiteral("address"), server.address()},
            {QStringLiteral("chosen"), m_chosen.contains(server.id)},
            {QStringLiteral("outcome"), outcome == m_results.cend() ? QString() : outcomeWord(outcome->kind)},
            {QStringLiteral("text"), outcome == m_results.cend() ? QString() : outcome->text},
        });
    }
    return out;
}

QString KeyServersForm::emptyText() const
{
    if (!candidates().isEmpty() || !m_results.isEmpty())
        return {};
    return m_mode == Mode::install ? tr("Every server already has it.") : tr("No server has it.");
}

QString KeyServersForm::footer() const
{
    return m_mode == Mode::install
        ? tr("Vantle adds the key's line to each server's authorized keys (~/.ssh/authorized_keys; on Windows, the "
             "user's or the administrators' file), keeping a backup, then reads the file back.")
        : tr("Removing the key you log in with, or a login's last key, could lock you out. Vantle asks first.");
}

void KeyServersForm::setChosen(const QString &serverID, bool on)
{
    const QUuid id = QUuid::fromString(serverID);
    // Ticks are frozen during a run. A text that is no UUID, or a tick already in the wanted
    // state, ends here without a signal.
    if (m_working || id.isNull() || m_chosen.contains(id) == on)
        return;
    if (on)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
    Q_EMIT changed();
}

KeyServersForm::Work KeyServersForm::work()
{
    return Work{this, m_library, m_store, m_actions, m_key, m_deleteAfter, m_onDeleted};
}

void KeyServersForm::record(const Work &work, const QUuid &serverID, Outcome outcome)
{
    if (!work.form)
        return;
    // Replaces an earlier outcome: a forced retry overwrites the lockout entry, unlike which a
    // done or failed one can't be forced again.
    work.form->m_results.insert(serverID, std::move(outcome));
    Q_EMIT work.form->changed();
}

void KeyServersForm::deletionCheck(const Work &work)
{
    // Any server still listing the key keeps it, ticked or not. If three list it and two drop off,
    // one entry is left and nothing is deleted.
    if (!work.deleteAfter || !work.library || !work.library->serversWithKey(work.key.fingerprint).isEmpty())
        return;
    if (!work.library->key(work.key.fingerprint))
        return; // deleted already, by an earlier check
    work.library->remove(work.key);
    if (work.form)
        Q_EMIT work.form->finished();
    if (work.onDeleted)
        work.onDeleted();
}

// Static, with its arguments by value: the coroutine owns them across the wait, so the form may be
// destroyed meanwhile.
QCoro::Task<void> KeyServersForm::removeFrom(Work work, Server server, bool force)
{
    try {
        co_await work.actions.removeKey(server.id, work.key.publicLine, force);
        record(work, server.id, {Outcome::Kind::done, tr("Removed")});
    } catch (const KeyLockout &refusal) {
        // A refusal despite force is recorded as failed, so the same retry isn't offered in a
        // loop.
        record(work, server.id, {force ? Outcome::Kind::failed : Outcome::Kind::lockout, refusal.message()});
    } catch (const std::exception &error) {
        record(work, server.id, {Outcome::Kind::failed, describeConnectionError(error, server.name)});
    }
    deletionCheck(work);
}

QCoro::Task<void> KeyServersForm::runNow()
{
    if (!canRun())
        co_return;
    // Taken before the first co_await, because the form can be destroyed during any wait. After
    // that, its members are reached only through work.form.
    const Work work = this->work();
    const Mode mode = m_mode;
    QList<QUuid> ids(m_chosen.begin(), m_chosen.end());
    // A QSet has no dependable order; sorting by the id's text gives the same sequence for the
    // same ticks.
    std::sort(ids.begin(), ids.end(), [](const QUuid &a, const QUuid &b) { return uuidText(a) < uuidText(b); });
    m_working = true;
    Q_EMIT changed();

    for (const QUuid &id : ids) {
        // Looked up at its turn, as the server may have been edited or deleted while earlier ones
        // were waited for.
        const auto server = work.store ? work.store->server(id) : std::nullopt;
        if (!server)
            continue; // no longer saved: no outcome
        if (mode == Mode::remove) {
            co_await removeFrom(work, *server, false);
            continue;
        }
        try {
            const AuthorizedKeyChange change = co_await work.actions.addKey(id, work.key.publicLine);
            record(work, id, {Outcome::Kind::done, change.status == u"already_present" ? tr("Already there") : tr("Installed")});
        } catch (const std::exception &error) {
            record(work, id, {Outcome::Kind::failed, describeConnectionError(error, server->name)});
        }
    }
    if (work.form) {
        work.form->m_chosen.clear();
        Q_EMIT work.form->changed();
    }
    // Usually a repeat of removeFrom's check, which then finds the key gone and stops. The form is
    // tested again afterwards, since handlers of the deletion may have destroyed it.
    deletionCheck(work);
    if (work.form) {
        work.form->m_working = false;
        Q_EMIT work.form->changed();
    }
}

void KeyServersForm::run()
{
    QPointer<KeyServersForm> self(this);
    startTask("changing a key on servers", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->runNow();
    });
}

QCoro::Task<void> KeyServersForm::removeAnywayNow(QUuid serverID)
{
    const auto outcome = m_results.constFind(serverID);
    // Force is accepted only for a server whose latest outcome is a lockout refusal, and not
    // during a run.
    if (m_working || outcome == m_results.cend() || outcome->kind != Outcome::Kind::lockout)
        co_return;
    const auto server = m_store ? m_store->server(serverID) : std::nullopt;
    if (!server)
        co_return;
    co_await removeFrom(work(), *server, true);
}

void KeyServersForm::removeAnyway(const QString &serverID)
{
    QPointer<KeyServersForm> self(this);
    const QUuid id = QUuid::fromString(serverID);
    startTask("removing a key from a server anyway", [self, id](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->removeAnywayNow(id);
    });
}
