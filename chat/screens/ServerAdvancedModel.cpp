/*
 * Shows, edits and clears a server's custom model provider. The section's getters read the
 * provider from the ServerConnection at each call, and readProvider keeps nothing of the reply
 * itself, relying on the link's signals to refresh the views. edit() copies the provider in use
 * into a CustomProviderForm, whose save sends the fields and emits finished, which leads to
 * editorDismissed. The coroutines hold QPointers because the form, model, app or link may go
 * during an await, and they look again before touching members.
 */
#include "chat/screens/ServerAdvancedModel.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"
#include "servers/ServerStore.h"
#include "usage/UsageStore.h"

namespace {

// Spaces only (the address and key), or spaces and line breaks (the name), off both ends.
QString trimSpaces(const QString &text, bool lineBreaks)
{
    // Tabs count as spaces in both modes; line breaks are stripped only on request.
    const auto strip = [lineBreaks](QChar c) { return c == u' ' || c == u'\t' || (lineBreaks && (c == u'\n' || c == u'\r')); };
    qsizetype start = 0, end = text.size();
    // For " a \n" with lineBreaks, start stops at 1 and end at 2, giving "a"; without it the final
    // \n stops the second loop at once and "a \n" is left. Text of blanks alone gives an empty
    // string, since start meets end and the second loop does not run.
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QString> savedServerName(const AppModel *app, const QUuid &id)
{
    // Callers pass a QPointer's value that may have become null during an await; they then word
    // their text without a name or with a substitute.
    if (!app)
        return std::nullopt;
    const auto server = app->store().server(id);
    return server ? std::optional<QString>(server->name) : std::nullopt;
}

} // namespace

namespace {

// The message of a daemon's error reply; none for any other failure or an empty message.
std::optional<QString> daemonReplyMessage(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type behind an exception_ptr is found; nothing escapes, as the
        // last handler takes the rest.
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        if (e.kind() == CoreError::Kind::daemonError && !e.text().isEmpty())
            return e.text();
        return std::nullopt;
    } catch (...) {
        return std::nullopt; // not a daemon's reply: the connection wording says it
    }
}

} // namespace

QString providerProblemText(const std::exception_ptr &error, const std::optional<QString> &serverName)
{
    // A reply "invalid address" becomes "Invalid address"; the rest of the message keeps its case.
    if (const auto message = daemonReplyMessage(error))
        return message->left(1).toUpper() + message->mid(1);
    return describeConnectionError(error, serverName);
}

// ---- The sheet ----

CustomProviderForm::CustomProviderForm(AppModel &app, QUuid serverID, std::optional<CustomProvider> current, QObject *parent)
    : QObject(parent), m_app(&app), m_serverID(serverID), m_current(std::move(current))
{
    // Filled from the provider in use when the sheet is shown.
    if (m_current) {
        m_address = m_current->baseUrl;
        // The members are set directly, past setName, so the limit has to be applied here too. The
        // key is not filled in: the form shows only its hint, through keyPrompt.
        m_name = m_current->name.value_or(QString()).left(nameLimit);
    }
}

void CustomProviderForm::setName(const QString &value)
{
    const QString cut = value.size() > nameLimit ? value.left(nameLimit) : value;
    // An overlong value is announced even when the stored name stays the same. With 40 characters
    // stored and a 41st typed at the end, cut equals m_name but not value, and changed() lets the
    // field go back to the 40.
    if (cut == m_name && cut == value)
        return;
    m_name = cut;
    Q_EMIT changed();
}

void CustomProviderForm::setAddress(const QString &value)
{
    if (value == m_address)
        return;
    m_address = value;
    Q_EMIT changed();
}

void CustomProviderForm::setKey(const QString &value)
{
    if (value == m_key)
        return;
    m_key = value;
    Q_EMIT changed();
}

QString CustomProviderForm::keyPrompt() const
{
    return m_current ? tr("Unchanged (\u2022\u2022\u2022\u2022 ") + m_current->keyHint + QStringLiteral(")")
                     : tr("Paste it here");
}

QString CustomProviderForm::confirmTitle() const
{
    return m_current ? tr("Save") : tr("Turn On");
}

QString CustomProviderForm::footer() const
{
    return tr("Claude and Codex chats on ") + savedServerName(m_app, m_serverID).value_or(tr("this server"))
        + tr(" go through it instead of saved keys and plans, from their next start.");
}

bool CustomProviderForm::valid() const
{
    // A key is required only when no provider was in use at opening. When changing one, name and
    // address are enough, and an empty key means the existing one stays.
    return !trimSpaces(m_name, true).isEmpty() && !trimSpaces(m_address, false).isEmpty()
        && (m_current || !trimSpaces(m_key, false).isEmpty());
}

void CustomProviderForm::save()
{
    if (!valid() || m_saving)
        return;
    // The task may start after the form has gone, so it holds a QPointer and checks it before
    // calling saveNow.
    QPointer<CustomProviderForm> self(this);
    startTask("saving a custom provider", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->saveNow();
    });
}

QCoro::Task<void> CustomProviderForm::saveNow()
{
    QPointer<CustomProviderForm> self(this);
    QPointer<AppModel> app = m_app;
    if (!app)
        co_return;
    const QUuid serverID = m_serverID;
    // Set before the first await, so a second save() is turned away and editorDismissed can tell
    // that the form is still needed.
    m_saving = true;
    Q_EMIT changed();
    const QString name = trimSpaces(m_name, true);
    const QString key = trimSpaces(m_key, true);
    const QString address = trimSpaces(m_address, true);
    std::exception_ptr failure;
    try {
        // An empty key goes out as nullopt, not as an empty string, in line with the "Unchanged"
        // prompt.
        co_await app->connection(serverID).setProvider(address, key.isEmpty() ? std::nullopt : std::optional<QString>(key), name);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing of the form may be touched before this check, as it can be destroyed while the
    // request runs. A failure is then dropped, with no form left to show it.
    if (!self)
        co_return;
    if (failure) {
        self->m_problem = providerProblemText(failure, savedServerName(app, serverID));
        // Cleared before changed() is emitted: a form already dismissed deletes itself on the
        // first changed() that finds saving() false.
        self->m_saving = false;
        Q_EMIT self->changed();
        co_return;
    }
    // Emitted while m_saving is still true, so editorDismissed closes the sheet but leaves the
    // form alive for the usage refresh below. The changed() at the end then lets it be deleted.
    Q_EMIT self->finished();
    if (app)
        co_await app->usage().refreshProviderUsage(*app, serverID);
    if (!self)
        co_return;
    self->m_saving = false;
    Q_EMIT self->changed();
}

// ---- The section ----

ServerAdvancedModel::ServerAdvancedModel(QObject *parent) : ServerSectionModel(parent) {}

ServerAdvancedModel::ServerAdvancedModel(AppModel &app, QUuid serverID, QObject *parent) : ServerSectionModel(parent)
{
    bind(&app, serverID);
}

void ServerAdvancedModel::bound(ServerConnection *link)
{
    if (link) {
        // The state decides whether the section is shown, so views are told first; readProvider
        // then does nothing unless the new state is connected.
        connect(link, &ServerConnection::stateChanged, this, [this] {
            Q_EMIT changed();
            readProvider();
        });
        connect(link, &ServerConnection::customProviderChanged, this, &ServerAdvancedModel::changed);
    }
    Q_EMIT changed();
    readProvider();
}

void ServerAdvancedModel::readProvider()
{
    QPointer<ServerConnection> link = connection();
    if (!link || !link->state().is(ServerConnection::State::Kind::connected))
        return;
    // Connection changes can ask again before the last read has ended, so the earlier task is
    // cancelled and m_reading holds just the latest.
    m_reading.cancel();
    m_reading = startTask("reading a server's custom provider", [link](TaskHandle) -> QCoro::Task<void> {
        try {
            if (link)
                co_await link->getProvider();
        } catch (const std::exception &error) {
            // A background read: the section keeps what it had.
            qCInfo(lcChat) << "Advanced section: reading the custom provider failed:" << errorText(error);
        }
    });
}

bool ServerAdvancedModel::shown() const
{
    const ServerConnection *link = connection();
    if (!link || !link->state().is(ServerConnection::State::Kind::connected))
        return false;
    // Any other kind means the state is not known to be on or off, and the section stays hidden.
    const auto kind = link->customProvider().kind;
    return kind == CustomProviderState::Kind::on || kind == CustomProviderState::Kind::off;
}

bool ServerAdvancedModel::on() const
{
    const ServerConnection *link = connection();
    // The kind alone is not enough: host() and keyText() dereference both the connection and the
    // provider once this returns true.
    return link && link->customProvider().kind == CustomProviderState::Kind::on && link->customProvider().provider;
}

QString ServerAdvancedModel::host() const
{
    return on() ? connection()->customProvider().provider->host : QString();
}

QString ServerAdvancedModel::keyText() const
{
    return on() ? QStringLiteral("\u2022\u2022\u2022\u2022 ") + connection()->customProvider().provider->keyHint : QString();
}

void ServerAdvancedModel::edit()
{
    // One sheet at a time: a second call while the form is up keeps what the user has typed.
    if (m_editor || !app())
        return;
    const ServerConnection *link = connection();
    std::optional<CustomProvider> current;
    // Left empty when the provider is off, which makes the form ask for a key and title its button
    // "Turn On".
    if (link && link->customProvider().kind == CustomProviderState::Kind::on)
        current = link->customProvider().provider;
    m_editor = new CustomProviderForm(*app(), serverID(), current, this);
    connect(m_editor, &CustomProviderForm::finished, this, &ServerAdvancedModel::editorDismissed);
    Q_EMIT editorChanged();
}

void ServerAdvancedModel::editorDismissed()
{
    if (!m_editor)
        return;
    // A save still running finishes on its own: the form goes once it has.
    CustomProviderForm *form = m_editor;
    // Cleared before anything else, so a further call, say from the sheet closing after finished,
    // returns at the check above. The form is released with deleteLater because this slot can run
    // inside the form's own finished signal.
    m_editor = nullptr;
    if (form->saving())
        connect(form, &CustomProviderForm::changed, form, [form] {
            if (!form->saving())
                form->deleteLater();
        });
    else
        form->deleteLater();
    Q_EMIT editorChanged();
}

void ServerAdvancedModel::turnOff()
{
    if (m_turningOff)
        return;
    QPointer<ServerAdvancedModel> self(this);
    startTask("turning a custom provider off", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->turnOffNow();
    });
}

QCoro::Task<void> ServerAdvancedModel::turnOffNow()
{
    QPointer<ServerAdvancedModel> self(this);
    QPointer<ServerConnection> link = connection();
    if (!link)
        co_return;
    // Set when the task runs, before the request is awaited; from then on turnOff() returns early
    // until the flag is cleared below.
    m_turningOff = true;
    Q_EMIT changed();
    std::exception_ptr failure;
    try {
        co_await link->clearProvider();
    } catch (...) {
        failure = std::current_exception();
    }
    // The outcome is only recorded if the model still exists. A success also removes the sentence
    // of an earlier failed attempt.
    if (!self)
        co_return;
    if (failure)
        self->m_problem = providerProblemText(failure, self->serverName());
    else
        self->m_problem.reset();
    self->m_turningOff = false;
    Q_EMIT self->changed();
}
