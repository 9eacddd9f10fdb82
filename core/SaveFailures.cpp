#include "core/SaveFailures.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

SaveFailures &SaveFailures::shared()
{
    static SaveFailures *failures = new SaveFailures;
    return *failures;
}

void SaveFailures::report(const QString &fileName, const QString &reason)
{
    Q_EMIT shared().failed(fileName, reason);
}

bool commitSaveFile(QSaveFile &file, QString *reason)
{
    const auto fail = [&](const QString &why) {
        // What was written aside is removed with the QSaveFile.
        file.cancelWriting();
        if (reason)
            *reason = why;
        return false;
    };
    errno = 0;
    if (!file.flush()) {
        // The system's words for the write that failed ("No space left on device"): Qt keeps
        // none of its own when only part of what it buffered went out.
        const int code = errno;
        return fail(code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : file.errorString());
    }
    const int handle = file.handle();
    // A descriptor is there unless the file is written directly in place (a fallback the callers
    // never turn on for a file they keep).
    if (handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}
