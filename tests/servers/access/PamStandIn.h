#pragma once

// A PAM configuration folder of the tests' own, so that no test ever asks the machine's real
// login: the service "vantle-test" accepts exactly `rightPassword` (a script checks it) and sends
// anything else to pam_deny; "vantle-broken" names a module that does not exist.

#include "core/auth/LocalAuthentication.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pam_stand_in {

inline const QString rightPassword = QStringLiteral("correct horse");

class StandInService {
public:
    StandInService()
    {
        const QString script = m_folder.filePath(QStringLiteral("check"));
        write(script, "#!/bin/sh\npw=$(tr -d '\\000')\n[ \"$pw\" = \"" + rightPassword.toUtf8() + "\" ]\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        write(m_folder.filePath(QStringLiteral("vantle-test")),
              "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet " + script.toUtf8()
                  + "\nauth requisite pam_deny.so\nauth required pam_permit.so\n");
        write(m_folder.filePath(QStringLiteral("vantle-broken")), "auth required pam_no_such_module.so\n");
    }
    LocalAuthentication service(const QString &name = QStringLiteral("vantle-test")) const
    {
        return LocalAuthentication(name, m_folder.path());
    }

private:
    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QTemporaryDir m_folder;
};

} // namespace pam_stand_in
