/*
 * Judges the state of the default keyring collection from a few blocking bus calls, and runs the
 * unlock exchange asynchronously. The look goes from cheap to specific: desktop, bus, owner of the
 * service's name, default collection, its Locked property, stopping at the first step that settles
 * the answer. Unlocking finds the same collection, sends Unlock, and either reads the result from
 * the reply or follows a prompt object. In that last case a self-deleting waiter lives from the
 * reply until the prompt's Completed signal or a failure. No state is kept between calls.
 */
#include "core/vault/KeyringProbe.h"

#include "core/Log.h"
#include "core/platform/DesktopBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QPointer>

#include <algorithm>

namespace {
const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString secretsServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString secretsCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString secretsPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
// D-Bus has no empty object path, so the Secret Service answers "/" where it means "no object": no
// default collection, or no prompt needed.
const QString noSecretsObject = QStringLiteral("/");

bool keyringKdeDesktop()
{
    // The variable can hold several names split by colons, so the test is for a part of the text:
    // "X:KDE" matches as well as "KDE". When unset it is empty and gives false.
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    return desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive);
}

QDBusMessage keyringBusCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return message;
}

// The first argument of a reply; an invalid value for an error.
QVariant keyringAnswer(const QDBusConnection &bus, const QDBusMessage &message, int timeoutMs)
{
    // Blocks the calling thread until the reply or the timeout. A timeout arrives as an error
    // message, so it too ends as the invalid value below.
    const QDBusMessage reply = bus.call(message, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

// The default collection's path, or none.
QString keyringDefaultCollection(const QDBusConnection &bus, int timeoutMs)
{
    QDBusMessage read = desktop_bus::call(secretsService, secretsServicePath, secretsServiceInterface,
                                          QStringLiteral("ReadAlias"));
    read << QStringLiteral("default");
    const QVariant path = keyringAnswer(bus, read, timeoutMs);
    // An invalid value casts to an empty path, so a failed call and a missing alias both come out
    // as an empty string.
    const QString text = qvariant_cast<QDBusObjectPath>(path).path();
    return text.isEmpty() || text == noSecretsObject ? QString() : text;
}

// Waits for the Completed signal of one prompt and hands its outcome on once.
class PromptWaiter : public QObject {
    Q_OBJECT
public:
    PromptWaiter(QObject *context, std::function<void(bool)> done) : m_context(context), m_done(std::move(done)) {}

    // Can be reached from the signal, from a failed connect and from a failed Prompt call.
    // Deletion waits for the event loop, so a second call may still arrive; the flag makes the
    // first outcome the only one. With the context destroyed the callback is skipped, but the
    // waiter still deletes itself.
    void finish(bool unlocked)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (m_context)
            m_done(unlocked);
        deleteLater();
    }

public Q_SLOTS:
    // Completed(b dismissed, v result), taken whole.
    void completed(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        // The signal says "dismissed", the callback wants "unlocked", hence the negation: a first
        // argument of false gives true. A signal without arguments counts as not unlocked.
        finish(!arguments.isEmpty() && !arguments.constFirst().toBool());
    }

private:
    QPointer<QObject> m_context;
    std::function<void(bool)> m_done;
    bool m_finished = false;
};
} // namespace

namespace KeyringProbe {

Finding look(const DesktopBuses &buses, int timeoutMs)
{
    if (keyringKdeDesktop())
        return Finding::unknown;
    const QDBusConnection bus = desktop_bus::session(buses);
    if (!bus.isConnected())
        return Finding::absent;
    // The question goes to the bus itself, since a call addressed to the keyring could start it.
    // With an owner, three questions follow one another, so the default 1000 ms each can add up to
    // about 3 seconds.
    if (!keyringAnswer(bus, keyringBusCall(QStringLiteral("NameHasOwner"), {secretsService}), timeoutMs).toBool()) {
        // Not running: the bus may still start it on the first call.
        const QStringList startable =
            keyringAnswer(bus, keyringBusCall(QStringLiteral("ListActivatableNames"), {}), timeoutMs).toStringList();
        return startable.contains(secretsService) ? Finding::unknown : Finding::absent;
    }
    const QString collection = keyringDefaultCollection(bus, timeoutMs);
    if (collection.isEmpty())
        return Finding::unknown;
    QDBusMessage get = desktop_bus::call(secretsService, collection, QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("Get"));
    get << secretsCollectionInterface << QStringLiteral("Locked");
    const QVariant locked = keyringAnswer(bus, get, timeoutMs);
    if (!locked.isValid())
        return Finding::unknown;
    // Properties.Get wraps its value in a variant of its own, which has to be opened before the
    // boolean can be read.
    return qvariant_cast<QDBusVariant>(locked).variant().toBool() ? Finding::locked : Finding::unlocked;
}

void unlock(QObject *context, std::function<void(bool)> done, const DesktopBuses &buses)
{
    QDBusConnection bus = desktop_bus::session(buses);
    // This lookup is the one blocking question here, up to 2 seconds; the exchange after it is
    // asynchronous.
    const QString collection = bus.isConnected() ? keyringDefaultCollection(bus, 2000) : QString();
    if (collection.isEmpty()) {
        // Queued even though the outcome is known, so the callback does not run inside unlock()
        // itself and is dropped if the context is destroyed first.
        QMetaObject::invokeMethod(
            context, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage ask = desktop_bus::call(secretsService, secretsServicePath, secretsServiceInterface, QStringLiteral("Unlock"));
    ask << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
    // The lambda is mutable because connecting a signal changes its own copy of the bus
    // connection.
    desktop_bus::callAsync(bus, ask, context, [context, done, bus, collection](const QDBusMessage &reply) mutable {
        // Unlock answers with two values, the objects already unlocked and a prompt path; both are
        // read by index below.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            qCWarning(lcVault) << "The keyring could not be asked to unlock:" << reply.errorMessage();
            done(false);
            return;
        }
        const QString prompt = qvariant_cast<QDBusObjectPath>(reply.arguments().at(1)).path();
        if (prompt.isEmpty() || prompt == noSecretsObject) {
            // Unlocked without a prompt: it says which of the asked objects are unlocked now.
            const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
            done(std::any_of(unlocked.begin(), unlocked.end(),
                             [&](const QDBusObjectPath &path) { return path.path() == collection; }));
            return;
        }
        auto *waiter = new PromptWaiter(context, done);
        // Connected before Prompt is called, or a quick answer could be signalled with nobody
        // listening. The SLOT text is looked up at run time, which is why the waiter needs its moc
        // code.
        if (!bus.connect(secretsService, prompt, secretsPromptInterface, QStringLiteral("Completed"), waiter,
                         SLOT(completed(QDBusMessage)))) {
            qCWarning(lcVault) << "The keyring's unlock prompt can't be followed:" << bus.lastError().message();
            waiter->finish(false);
            return;
        }
        QDBusMessage show = desktop_bus::call(secretsService, prompt, secretsPromptInterface, QStringLiteral("Prompt"));
        show << QString();
        // A good reply only means the prompt was accepted; the outcome comes with Completed. Only
        // an error ends the wait here.
        desktop_bus::callAsync(bus, show, waiter, [waiter](const QDBusMessage &shown) {
            if (shown.type() != QDBusMessage::ReplyMessage) {
                qCWarning(lcVault) << "The keyring's unlock prompt could not be shown:" << shown.errorMessage();
                waiter->finish(false);
            }
        });
    });
}

} // namespace KeyringProbe

#include "KeyringProbe.moc"
