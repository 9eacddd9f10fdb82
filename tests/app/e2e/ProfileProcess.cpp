/*
 * Runs an app as a throwaway account with its own home, session bus and keyring, and drives it by
 * JSON lines over its standard input and output. The constructor brings these up in order, since
 * the app's environment needs the address the bus prints and the keyring needs that bus. A failing
 * step leaves its reason in m_setUpProblem, which start() and startAsOwner() check before they run
 * anything. After start() has read the app's first line, ask() writes one request and reads one
 * line back, and the named requests pass that answer through ok(). The destructor takes things
 * down in reverse, the bus last.
 */
#include "ProfileProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusError>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The base allowance for an answer, in milliseconds. start() uses it alone, while ask() adds it to
// the time the request itself may take.
constexpr int answerMs = 120000;

// The keyring answers once it owns its name and has its default collection; asking earlier makes
// a second daemon start without either. (A plain call: an interface object would introspect the
// keyring and leave Qt's description of it cached on a connection the process never frees.)
bool keyringUp(const QDBusConnection &bus)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
    ask << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> alias = bus.call(ask, QDBus::Block, 5000);
    // A valid reply is not enough: the service answers "/" when the alias points to no collection,
    // so the path has to lie under the collections.
    return alias.isValid() && alias.value().path().startsWith(QLatin1String("/org/freedesktop/secrets/collection/"));
}

// Whether the account `uid`/`gid` may run `program`, asked as that account.
bool mayRun(const QString &program, uid_t uid, gid_t gid)
{
    // Made before the fork, so that the child has nothing left to do but system calls.
    const QByteArray path = program.toLocal8Bit();
    const pid_t child = ::fork();
    if (child == 0) {
        // The groups and the gid go before the uid, because once setuid() has given up root the
        // other two would be refused. The child leaves by _exit() so that it runs none of the
        // parent's exit handlers or static destructors, such as the one that removes runnable()'s
        // staged folder.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(2);
        ::_exit(::access(path.constData(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A failed fork gives -1, which waitpid() would take as "any child", so it is ruled out first.
    // Whatever is not a clean exit with 0 counts as "may not run".
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Copies `from` into `to` as it is (folders 0755, files keeping their modes).
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // With `from` as /b/share and `to` as /t/share, /b/share/icons/a.svg has the relative path
        // icons/a.svg and goes to /t/share/icons/a.svg.
        const QString target = to + QDir(from).relativeFilePath(source).prepend(u'/');
        // QFile::copy() does not overwrite, so a file already present at the target ends the copy
        // with false.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

QString ProfileProcess::runnable(const QString &program) const
{
    if (mayRun(program, m_uid, m_gid))
        return program;
    // One copy for the test's run, removed as it ends: the program's folder's carried programs,
    // then each program as it is asked for.
    static QTemporaryDir staged(QDir::tempPath() + QStringLiteral("/vantle-e2e-programs-XXXXXX"));
    // Like the staged folder, this is shared by every ProfileProcess in the test's process, so the
    // carried files are copied once and not once per profile.
    static bool carried = false;
    // QTemporaryDir makes its folder with mode 0700 for the test's own account; the chmod below
    // opens it so that the profile's account can enter.
    const QString folder = QFileInfo(program).absolutePath();
    ::chmod(staged.path().toLocal8Bit().constData(), 0755);
    if (!carried) {
        const QString share = folder + QStringLiteral("/share");
        carried = !QFileInfo(share).isDir() || copyTree(share, staged.filePath(QStringLiteral("share")));
        // The helpers the app finds beside itself (it names the receiver in what starts it at
        // log-in), and the app the receiver finds beside itself.
        for (const QString &helper : {QStringLiteral("vantle-notify"), QStringLiteral("vantle-tunnel"), QStringLiteral("vantle")})
            if (QFileInfo::exists(folder + u'/' + helper))
                QFile::copy(folder + u'/' + helper, staged.filePath(helper));
    }
    // Copies are told apart by file name alone, and one that is already there is used again.
    // QFile::copy() keeps the permissions, so the copy stays executable.
    const QString copy = staged.filePath(QFileInfo(program).fileName());
    if (!QFileInfo::exists(copy))
        QFile::copy(program, copy);
    return copy;
}

ProfileProcess::ProfileProcess(QString name, QProcessEnvironment environment)
    : m_name(std::move(name)), m_extra(std::move(environment))
{
    if (!m_owner.isReady()) {
        m_setUpProblem = m_owner.reason();
        return;
    }
    const passwd *owner = ::getpwnam(m_owner.name().toLocal8Bit().constData());
    m_uid = owner->pw_uid;
    m_gid = owner->pw_gid;
    const QDir home(m_home.path());
    for (const QString &folder : {QStringLiteral("run"), QStringLiteral("bus"), QStringLiteral("vantle")})
        home.mkpath(folder);
    // The test made these folders as root, so the account could not write in them until they are
    // handed over. The run folder then gets mode 0700, which is what XDG_RUNTIME_DIR is required
    // to have.
    for (const QString &path : {m_home.path(), home.filePath("run"), home.filePath("bus"), home.filePath("vantle")})
        if (::chown(path.toLocal8Bit().constData(), m_uid, m_gid) != 0) {
            m_setUpProblem = QStringLiteral("could not hand the home folder to the profile's owner");
            return;
        }
    ::chmod(home.filePath("run").toLocal8Bit().constData(), 0700);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("USER"), m_owner.name());
    env.insert(QStringLiteral("LOGNAME"), m_owner.name());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("VANTLE_HOME"), home.filePath(QStringLiteral("vantle")));
    // Dropped from what the test inherited, but before the extras go in, so a profile that names
    // it in its own environment still gets it. The extras come last and win over everything set
    // above.
    env.remove(QStringLiteral("VANTLE_PRIVATE_KEYRING"));
    for (const QString &key : m_extra.keys())
        env.insert(key, m_extra.value(key));

    // The session bus, the person's own; the test may connect to it as well (to play the desktop's
    // services), and nothing on it is started on demand.
    const QString config = home.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    // With unix:dir= the daemon picks the socket's name inside the folder itself, so the address
    // is known only once it has been printed. The file is made readable to all below because the
    // daemon reads it as the profile's account.
    file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                   .arg(home.filePath(QStringLiteral("bus")))
                   .toUtf8());
    file.close();
    ::chmod(config.toLocal8Bit().constData(), 0644);
    m_bus.setProcessEnvironment(env);
    runAsOwner(m_bus);
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // Waits for a whole line, up to 10 seconds for each piece of output. If the daemon fails to
    // start, exits or stays silent, the loop ends and the address read next is empty, which is the
    // failure tested below.
    while (m_bus.waitForStarted(10000) && !m_bus.canReadLine() && m_bus.waitForReadyRead(10000)) {
    }
    m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
    if (m_busAddress.isEmpty()) {
        m_setUpProblem = QStringLiteral("the session bus did not start: ") + QString::fromUtf8(m_bus.readAllStandardError());
        return;
    }
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    m_app.setProcessEnvironment(env);
    runAsOwner(m_app);

    m_keyring.setProcessEnvironment(env);
    runAsOwner(m_keyring);
    m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_keyring.waitForStarted(10000)) {
        m_setUpProblem = QStringLiteral("gnome-keyring-daemon did not start");
        return;
    }
    // The keyring's password on its standard input, then its end (the keyring waits for it).
    m_keyring.write("pw");
    m_keyring.waitForBytesWritten(5000);
    m_keyring.closeWriteChannel();
    const QDBusConnection bus = connectToBus(QStringLiteral("keyring-probe"));
    QElapsedTimer waited;
    waited.start();
    // Asks every 100 ms. The deadline is looked at only after a failed question, and one question
    // may block for 5 seconds, so giving up can take about 25 seconds rather than 20.
    while (!keyringUp(bus)) {
        if (waited.elapsed() > 20000 || m_keyring.state() != QProcess::Running) {
            m_setUpProblem = QStringLiteral("the keyring did not come up on %1 (%2): %3")
                                 .arg(m_busAddress,
                                      bus.isConnected() ? bus.lastError().message() : QStringLiteral("not connected"),
                                      QString::fromUtf8(m_keyring.readAllStandardError() + m_keyring.readAllStandardOutput()));
            return;
        }
        QThread::msleep(100);
    }
}

// The app is asked to quit while its bus and keyring still run, and stop() then does nothing
// unless it is still alive. The test's own connections are closed before the bus they lead to.
ProfileProcess::~ProfileProcess()
{
    if (running())
        quit();
    stop(m_app);
    stop(m_keyring);
    for (const QString &connection : m_connections)
        QDBusConnection::disconnectFromBus(connection);
    stop(m_bus);
}

// Has to be called before the process starts: the modifier runs in the child between fork and
// exec. If an identity change fails the child exits with 127, so the program never runs as root.
// The ids are captured by value, so the modifier does not depend on this object.
void ProfileProcess::runAsOwner(QProcess &process) const
{
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(127);
    });
}

void ProfileProcess::stop(QProcess &process) const
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QDBusConnection ProfileProcess::connectToBus(const QString &name) const
{
    // Qt's connection names are shared by the whole process, and a known name returns the existing
    // connection. The address keeps two profiles that both ask for "keyring-probe" on their own
    // buses.
    const QString full = name + QLatin1Char('@') + m_busAddress;
    m_connections << full;
    return QDBusConnection::connectToBus(m_busAddress, full);
}

QString ProfileProcess::start(const QStringList &arguments)
{
    if (!m_setUpProblem.isEmpty())
        return m_setUpProblem;
    // What the app logs goes to the test's own log, marked with the profile's name.
    m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_app.start(runnable(QStringLiteral(VANTLE_E2E_PROFILE_PATH)), arguments);
    if (!m_app.waitForStarted(10000))
        // (As the profile's own account: a build in a folder only its owner enters, a home of
        // mode 0700, cannot be run so.)
        return m_name + QStringLiteral(": the app did not start as the profile's account: ") + m_app.errorString();
    // The app sends one line unasked once it is up or has failed. It must be read here, or the
    // first ask() would take it for its own answer.
    const QJsonObject first = readAnswer(answerMs);
    return first.value("ok").toBool() ? QString() : m_name + ": " + first.value("why").toString();
}

bool ProfileProcess::startAsOwner(QProcess &process, const QString &program, const QStringList &arguments,
                                  const QProcessEnvironment &extra) const
{
    if (!m_setUpProblem.isEmpty())
        return false;
    // The app's environment already holds the bus address and the profile's folders; `extra`
    // overrides it for this process only.
    QProcessEnvironment env = m_app.processEnvironment();
    for (const QString &key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    runAsOwner(process);
    // Only programs below the build's folder may need a staged copy; others are started as named.
    // The added slash keeps /b/e2e-old/x from counting as inside /b/e2e.
    process.start(program.startsWith(QFileInfo(QStringLiteral(VANTLE_E2E_PROFILE_PATH)).absolutePath() + u'/') ? runnable(program)
                                                                                                               : program,
                  arguments);
    return process.waitForStarted(10000);
}

QString ProfileProcess::quit()
{
    const QJsonObject answer = ask({{"op", "quit"}});
    // The answer comes before the app has exited, so the exit gets 30 seconds of its own before
    // the app is killed. If the app was not running, the answer has no "text" and the result is
    // empty.
    if (!m_app.waitForFinished(30000)) {
        m_app.kill();
        m_app.waitForFinished(5000);
    }
    return answer.value("text").toString();
}

QJsonObject ProfileProcess::readAnswer(int ms)
{
    QElapsedTimer waited;
    waited.start();
    // The buffer is looked at before the state, so an answer written just before the app exited is
    // still returned.
    while (!m_app.canReadLine()) {
        if (m_app.state() != QProcess::Running && !m_app.canReadLine())
            return {{"ok", false}, {"why", "the app is not running"}};
        if (waited.elapsed() > ms)
            return {{"ok", false}, {"why", "no answer in time"}};
        m_app.waitForReadyRead(100);
    }
    // A line that is not a JSON object becomes an empty object, which ok() counts as a failure
    // with an empty reason.
    return QJsonDocument::fromJson(m_app.readLine()).object();
}

QJsonObject ProfileProcess::ask(const QJsonObject &request)
{
    if (m_app.state() != QProcess::Running)
        return {{"ok", false}, {"why", "the app is not running"}};
    // Compact JSON holds no raw line break, so the newline marks the end of the request. Requests
    // carry no number; an answer belongs to its request by order alone.
    m_app.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_app.waitForBytesWritten(5000);
    // A request with "ms" 5000 is given 125000 ms here; one without it, such as a click, gets
    // 140000.
    return readAnswer(request.value("ms").toInt(20000) + answerMs);
}

bool ProfileProcess::ok(const QJsonObject &answer)
{
    if (answer.value("ok").toBool())
        return true;
    // Written only on failure, so lastProblem() keeps the older reason after a later request
    // succeeds.
    m_problem = answer.value("why").toString();
    return false;
}

bool ProfileProcess::wait(const QString &name, const QString &text, int ms)
{
    return ok(ask({{"op", "wait"}, {"name", name}, {"text", text}, {"ms", ms}}));
}

bool ProfileProcess::gone(const QString &name, int ms)
{
    return ok(ask({{"op", "gone"}, {"name", name}, {"ms", ms}}));
}

bool ProfileProcess::click(const QString &name, const QString &text, bool right)
{
    return ok(ask({{"op", "click"}, {"name", name}, {"text", text}, {"right", right}}));
}

bool ProfileProcess::type(const QString &name, const QString &text)
{
    return ok(ask({{"op", "type"}, {"name", name}, {"text", text}}));
}

bool ProfileProcess::clickWithin(const QString &parent, const QString &name)
{
    return ok(ask({{"op", "within"}, {"parent", parent}, {"name", name}}));
}

bool ProfileProcess::typeWithin(const QString &parent, const QString &name, const QString &text)
{
    // The same "within" request as clickWithin(), told apart by the "text" key, which is sent even
    // when the text is empty.
    return ok(ask({{"op", "within"}, {"parent", parent}, {"name", name}, {"text", text}}));
}

QString ProfileProcess::shown(const QString &name, int ms)
{
    const QJsonObject answer = ask({{"op", "wait"}, {"name", name}, {"ms", ms}});
    // An empty result can also mean that the request failed; lastProblem() then has the reason.
    return ok(answer) ? answer.value("all").toString() : QString();
}
