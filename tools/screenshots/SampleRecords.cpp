#include "SampleRecords.h"

#include "core/Clock.h"

Server sampleServer(const char *name, const char *group, const char *color, const char *icon, QStringList tags)
{
    Server s;
    s.name = QString::fromLatin1(name);
    // Under the name set aside for names that never exist: the app answers it itself, and no
    // screen's try to reach a sample server asks a name server.
    s.host = s.name.toLower() + QStringLiteral(".invalid");
    s.user = QStringLiteral("ann");
    s.group = QString::fromLatin1(group);
    s.hostKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI") + s.name;
    if (color)
        s.color = QString::fromLatin1(color);
    if (icon)
        s.icon = QString::fromLatin1(icon);
    s.setTags(tags);
    return s;
}

SessionInfo sampleChat(const char *id, const char *title, SessionStatus status, bool unread, double minutesAgo)
{
    SessionInfo info;
    info.id = QString::fromLatin1(id);
    info.title = QString::fromLatin1(title);
    info.agent = QStringLiteral("claude");
    info.status = status;
    info.unread = unread;
    // Dated as a day's work is: the rows read "12m", "3h", not the time since the epoch.
    info.updatedAt = Clock::current().now().addingSeconds(-minutesAgo * 60);
    info.createdAt = info.updatedAt.addingSeconds(-3600);
    return info;
}
