/*
 * Checks a password for the user running this process by a PAM conversation. check() hands the
 * blocking checkNow() to a pool thread and awaits its promise; checkNow() lends PAM the password
 * through converse() and turns the status into an outcome. Refused means PAM turned the attempt
 * down, unavailable that no verdict was reached.
 */
#include "core/auth/LocalAuthentication.h"

#include "core/Async.h"
#include "core/Log.h"

#include <QByteArray>
#include <QThreadPool>

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
// Answers every hidden or shown prompt with the password; messages get no answer.
int converse(int count, const struct pam_message **messages, struct pam_response **responses, void *data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto *password = static_cast<const QByteArray *>(data);
    // PAM releases the answers with free(), so they come from calloc and strdup. Zeroed memory
    // leaves a null answer for messages that aren't prompts.
    auto *answers = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON)
            continue;
        answers[i].resp = strdup(password->constData());
        if (!answers[i].resp) {
            // On failure PAM receives no array, so the answers made so far are released here;
            // freeing a null one does nothing.
            for (int j = 0; j < i; ++j)
                std::free(answers[j].resp);
            std::free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}
} // namespace

LocalAuthentication::LocalAuthentication(QString service, std::optional<QString> configFolder)
    : m_service(std::move(service)), m_configFolder(std::move(configFolder))
{}

QString LocalAuthentication::currentUser()
{
    // The real user id, not the effective one.
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return {};
}

LocalAuthentication::Outcome LocalAuthentication::checkNow(const QString &password) const
{
    const QByteArray user = currentUser().toLocal8Bit();
    if (user.isEmpty()) {
        qCWarning(lcApp, "local authentication: the current user has no name");
        return Outcome::unavailable;
    }
    // PAM reads it through the conversation only; the copy is wiped when the check ends.
    QByteArray secret = password.toUtf8();
    const pam_conv conversation{converse, &secret};
    pam_handle_t *handle = nullptr;
    const QByteArray service = m_service.toLocal8Bit();
    const QByteArray folder = m_configFolder ? m_configFolder->toLocal8Bit() : QByteArray();
    // A null folder makes PAM use the system's own configuration.
    int status = pam_start_confdir(service.constData(), user.constData(), &conversation,
                                   m_configFolder ? folder.constData() : nullptr, &handle);
    // Stays unavailable unless PAM gives a clear yes or no: PAM_AUTH_ERR becomes refused, while
    // PAM_AUTHINFO_UNAVAIL is logged and stays unavailable.
    Outcome outcome = Outcome::unavailable;
    if (status != PAM_SUCCESS) {
        qCWarning(lcApp, "local authentication: PAM could not start the service %s (%d)", service.constData(), status);
    } else {
        // The flag makes PAM refuse an account that has no password set.
        status = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
        switch (status) {
        case PAM_SUCCESS:
            outcome = Outcome::granted;
            break;
        case PAM_AUTH_ERR:
        case PAM_MAXTRIES:
        case PAM_PERM_DENIED:
            outcome = Outcome::refused;
            break;
        default:
            qCWarning(lcApp, "local authentication: PAM could not check the password: %s", pam_strerror(handle, status));
            break;
        }
        // Comes after pam_strerror, which takes the handle, and before the wipe, since the
        // conversation points at the secret until here.
        pam_end(handle, status);
    }
    secret.fill('\0');
    return outcome;
}

QCoro::Task<LocalAuthentication::Outcome> LocalAuthentication::check(QString password) const
{
    Promise<Outcome> answer;
    // The worker uses its own copy, so it doesn't need this object to outlive the check.
    const LocalAuthentication copy = *this;
    QThreadPool::globalInstance()->start([copy, password, answer] { answer.fulfil(copy.checkNow(password)); });
    co_return co_await std::move(answer);
}
