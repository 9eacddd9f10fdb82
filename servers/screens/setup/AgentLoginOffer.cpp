/*
 * Derives the offer's texts and shell commands from a few stored values: the refusing agents, the
 * address, the login name and how far making it has come. The setters share one changed signal and
 * emit it only for a new value, and the texts are built anew on each read, so none can go stale.
 * validLoginName is the gate: when it passes, problem is empty; when it fails, commands and
 * afterwards are.
 */
#include "servers/screens/setup/AgentLoginOffer.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

QString offerText(const char *text)
{
    return QCoreApplication::translate("AgentLoginOffer", text);
}

} // namespace

AgentLoginOffer::AgentLoginOffer(QObject *parent) : QObject(parent) {}

void AgentLoginOffer::setRefusers(const QStringList &agents)
{
    if (agents == m_refusers)
        return;
    m_refusers = agents;
    Q_EMIT changed();
}

void AgentLoginOffer::setHost(const QString &host)
{
    if (host == m_host)
        return;
    m_host = host;
    Q_EMIT changed();
}

void AgentLoginOffer::setLoginName(const QString &name)
{
    if (name == m_loginName)
        return;
    m_loginName = name;
    Q_EMIT changed();
}

void AgentLoginOffer::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    Q_EMIT changed();
}

void AgentLoginOffer::setCreateProblem(const QString &problem)
{
    if (problem == m_createProblem)
        return;
    m_createProblem = problem;
    Q_EMIT changed();
}

bool AgentLoginOffer::validLoginName(const QString &name)
{
    // Anchored at both ends of the whole text: "$" alone would let a line feed after the name by.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-z_][a-z0-9_-]{0,31}")));
    // "root" fits the pattern, so it is refused by name. One first character and up to 31 more
    // make the limit of 32.
    return name != QLatin1String("root") && pattern.match(name).hasMatch();
}

QString AgentLoginOffer::title() const
{
    return offerText("Run the Agents Under an Ordinary Login");
}

QString AgentLoginOffer::explanation() const
{
    if (m_refusers.isEmpty())
        return {};
    return offerText("You reach this server as root, and %1 won't run as root without the agent sandbox. The agents can "
                     "run under an ordinary login of the server instead: the Vantle Daemon runs as that login, and its "
                     "agents reach only what that login may.")
        .arg(m_refusers.join(QStringLiteral(", ")));
}

QString AgentLoginOffer::problem() const
{
    if (validLoginName(m_loginName))
        return {};
    // Has its own text because "root" keeps to the spelling rule below, which would explain
    // nothing.
    if (m_loginName == QLatin1String("root"))
        return offerText("The agents' login can't be root.");
    return offerText("A login name starts with a lowercase letter or _, then has only lowercase letters, digits, _ and -, "
                     "up to 32 characters.");
}

QString AgentLoginOffer::commands() const
{
    if (!validLoginName(m_loginName))
        return {};
    // The name is checked above: nothing in it needs quoting, and nothing in it is a shell word.
    const QString name = m_loginName;
    // Passed to useradd explicitly, so that the two later commands find the same directory
    // whatever the server's default is.
    const QString home = QStringLiteral("/home/") + name;
    // The order matters: the login must exist before it can own files, and .ssh before a file goes
    // into it. "~" is the home of whoever runs this, so root's authorized keys are copied whole.
    // Owner and modes are set because sshd by default ignores keys in files that others may write.
    // "-g %1" counts on a group named like the login.
    return QStringLiteral("useradd --create-home --home-dir %2 --shell /bin/sh %1\n"
                          "install -d -m 0700 -o %1 -g %1 %2/.ssh\n"
                          "install -m 0600 -o %1 -g %1 ~/.ssh/authorized_keys %2/.ssh/authorized_keys")
        .arg(name, home);
}

QString AgentLoginOffer::afterwards() const
{
    if (!validLoginName(m_loginName))
        return {};
    if (m_host.isEmpty())
        return offerText("Make the login here, or run these as root on the server, then add the server again with the "
                         "login %1 and set it up.")
            .arg(m_loginName);
    // Both values go in with one arg call, which replaces in a single pass: a "%1" inside the
    // address, as in an IPv6 zone, stays as it is. For "vantle" and "box" the text names
    // vantle@box.
    return offerText("Make the login here (with this device's key only), or run these as root on the server, then add "
                     "%1@%2 as a server and set it up.")
        .arg(m_loginName, m_host);
}
