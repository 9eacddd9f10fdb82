/*
 * Runs the update check from request to notice. The constructor restores the last check's time,
 * the dismissed version and a kept answer; check() sends the request, stores the reply and passes
 * it to setAnswer(), and changed() makes the views read the texts again. refreshIfDue() limits how
 * often that happens, while checkNow() asks at once and reports the outcome. Both end in check(),
 * so the time and the kept answer are written in one place. After a co_await the object may be
 * gone, so a QPointer is tested before members are touched.
 */
#include "app/model/AppStatus.h"

#include "core/AppEnvironment.h"
#include "core/Clock.h"
#include "core/Defaults.h"
#include "core/Errors.h"
#include "core/sync/SyncWire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

namespace {
const QString checkedAtKey = QStringLiteral("appStatus.checkedAt");
const QString answerKey = QStringLiteral("appStatus.answer");
const QString dismissedKey = QStringLiteral("appStatus.dismissedVersion");
const QString lastRunKey = QStringLiteral("appStatus.lastRun");
// In seconds: 14400 is four hours, so after a check at 10:00 the next one is due from 14:00 on.
constexpr double dueAfter = 14400;

// These texts are written to the settings and must match the ones Answer::fromJson() compares
// with, or a kept notice no longer loads.
QString updateText(AppStatus::Update update)
{
    switch (update) {
    case AppStatus::Update::none:
        return QStringLiteral("none");
    case AppStatus::Update::suggested:
        return QStringLiteral("suggested");
    case AppStatus::Update::required:
        return QStringLiteral("required");
    }
    return {};
}

std::optional<QString> stringMember(const QJsonObject &o, const QString &key)
{
    const QJsonValue value = o.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Blank text counts as no text: "  " gives none and " 2.1 " gives "2.1".
std::optional<QString> trimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

// ---- Answer ----

QJsonObject AppStatus::Answer::toJson() const
{
    // Fields without a value are left out, and fromJson() reads a left-out field as none, so an
    // answer survives the round trip unchanged.
    QJsonObject o{{QStringLiteral("update"), updateText(update)}};
    if (message)
        o.insert(QStringLiteral("message"), *message);
    if (url)
        o.insert(QStringLiteral("url"), *url);
    if (version)
        o.insert(QStringLiteral("version"), *version);
    return o;
}

AppStatus::Answer AppStatus::Answer::fromJson(const QJsonValue &value)
{
    // A value that is not an object becomes an empty one here, so it ends in the same DecodeError
    // as an unknown kind.
    const QJsonObject o = value.toObject();
    const QString kind = o.value(QStringLiteral("update")).toString();
    Answer answer;
    if (kind == QLatin1String("none"))
        answer.update = Update::none;
    else if (kind == QLatin1String("suggested"))
        answer.update = Update::suggested;
    else if (kind == QLatin1String("required"))
        answer.update = Update::required;
    else
        throw DecodeError(QStringLiteral("a kept update notice without its kind"));
    // A missing or null field stays none, but one of another type, such as a number for "version",
    // rejects the whole notice.
    for (const auto &[key, field] :
         {std::pair{QStringLiteral("message"), &answer.message}, std::pair{QStringLiteral("url"), &answer.url},
          std::pair{QStringLiteral("version"), &answer.version}}) {
        const QJsonValue member = o.value(key);
        if (member.isString())
            *field = member.toString();
        else if (!member.isUndefined() && !member.isNull())
            throw DecodeError(QStringLiteral("a kept update notice with a %1 that is not text").arg(key));
    }
    return answer;
}

std::optional<AppStatus::Answer> AppStatus::Answer::fromReply(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    // More lenient than fromJson(): "state" is read when "update" is missing or not text, an
    // unknown kind stays none, and a field that is not text is dropped without failing the reply.
    std::optional<QString> kind = stringMember(o, QStringLiteral("update"));
    if (!kind)
        kind = stringMember(o, QStringLiteral("state"));
    if (!kind)
        return std::nullopt;
    Answer answer;
    if (*kind == QLatin1String("suggested"))
        answer.update = Update::suggested;
    else if (*kind == QLatin1String("required"))
        answer.update = Update::required;
    // A blank version becomes none here, so offeredVersion() falls back to the running version
    // instead of giving an empty one. The message is kept as sent and trimmed only when shown.
    answer.version = trimmed(stringMember(o, QStringLiteral("version")));
    answer.message = stringMember(o, QStringLiteral("message"));
    answer.url = stringMember(o, QStringLiteral("url"));
    return answer;
}

// ---- Start ----

bool AppStatus::isEnabled()
{
    // Test runs of the whole app set one of these; they must not ask the service.
    static const bool enabled = !qEnvironmentVariableIsSet("VANTLE_NO_STATUS_CHECKS")
        && !qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
    return enabled;
}

AppStatus::AppStatus(Defaults &defaults, QString platform, QString version, QString build, QUrl base, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_platform(std::move(platform)),
      m_version(std::move(version)),
      m_build(std::move(build)),
      m_base(std::move(base))
{
    if (const auto seconds = defaults.doubleValue(checkedAtKey))
        m_checkedAt = Date::fromReference(*seconds);
    m_dismissedVersion = defaults.stringValue(dismissedKey);
    if (isEnabled()) {
        const QString label = m_version + QStringLiteral(" (") + m_build + QLatin1Char(')');
        // The label of the last run has to be read before this run's label replaces it below.
        const auto last = defaults.stringValue(lastRunKey);
        // The note shows the build only if the version stayed the same: after "2.1 (39)", build 40
        // of 2.1 gives "2.1 (40)", while after "2.0 (38)" it gives "2.1". The " (" in the
        // comparison keeps "2.1" from matching "2.10 (5)". With no last run kept, an earlier check
        // time still shows that the app ran before; a first start has neither and gets no note.
        if (last && *last != label)
            m_justUpdated = last->startsWith(m_version + QStringLiteral(" (")) ? label : m_version;
        else if (!last && m_checkedAt)
            m_justUpdated = m_version;
        defaults.setString(lastRunKey, label);
    }
    if (const auto data = defaults.dataValue(answerKey)) {
        // Data that does not parse gives an empty object, which then fails the test for its
        // version like any other incomplete notice.
        const QJsonObject kept = QJsonDocument::fromJson(*data).object();
        try {
            const QJsonValue keptVersion = kept.value(QStringLiteral("version"));
            if (!keptVersion.isString() || !kept.contains(QStringLiteral("answer")))
                throw DecodeError(QStringLiteral("a kept update notice without its version"));
            const Answer answer = Answer::fromJson(kept.value(QStringLiteral("answer")));
            // A notice counts only for the version that received it, so one kept by 2.0 is dropped
            // once 2.1 runs. An answer of none is not restored, as m_answer holds only something
            // to show.
            if (keptVersion.toString() == m_version && answer.update != Update::none)
                m_answer = answer;
        } catch (const DecodeError &) {
            // An unreadable notice is left where it is; the next check writes over it.
        }
    }
}

// ---- Checks ----

std::optional<ServiceAddress> AppStatus::service() const
{
    // The address as the person gives it carries the pin of a service's own certificate after
    // "#": the check must present it, as every other exchange with the service does.
    QString text = m_base.toString();
    // The address given to the constructor wins; the one from the environment is used only when
    // that is empty and a service is named.
    if (text.isEmpty() && AppEnvironment::serviceNamed())
        text = AppEnvironment::accountServiceAddress();
    if (text.isEmpty())
        return std::nullopt;
    try {
        return ServiceAddress::parse(text);
    } catch (const CoreError &) {
        return std::nullopt;
    }
}

QUrl AppStatus::base() const
{
    const auto address = service();
    return address ? address->base : QUrl();
}

HttpRequest AppStatus::request() const
{
    const auto address = service();
    QUrl url = AppEnvironment::under(address ? address->base : QUrl(), QStringLiteral("v1/app-status"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), m_platform);
    query.addQueryItem(QStringLiteral("version"), m_version);
    query.addQueryItem(QStringLiteral("build"), m_build);
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = seconds(10);
    // The answer must be the service's present one, not a reply kept from an earlier check.
    request.ignoreCache = true;
    if (address)
        request.pinnedCertificate = address->pin;
    return request;
}

QCoro::Task<std::optional<AppStatus::Answer>> AppStatus::check()
{
    // No service named: nobody to ask.
    if (base().isEmpty())
        co_return std::nullopt;
    QPointer<AppStatus> self(this);
    // The time is stored before the request goes out, so a failed check also counts and the next
    // automatic one waits the full period.
    m_checkedAt = Clock::current().now();
    m_defaults.setDouble(checkedAtKey, m_checkedAt->secondsSinceReferenceDate);
    HttpResponse response;
    try {
        // Cancellation is passed on to the caller; it has to be caught ahead of the general
        // handler, which would turn it into a failed check.
        response = co_await fetch(request());
    } catch (const TaskCancelled &) {
        throw;
    } catch (...) {
        // A failed check changes nothing but the time of the last one; the caller words it.
        co_return std::nullopt;
    }
    if (!self || response.status != 200)
        co_return std::nullopt;
    const auto answer = Answer::fromReply(response.body);
    if (!answer)
        co_return std::nullopt;
    // None clears the notice on show, yet the answer itself is still saved below and returned.
    // Saving it replaces an older kept notice, which would otherwise come back at the next start.
    setAnswer(answer->update == Update::none ? std::nullopt : answer);
    const QJsonObject kept{{QStringLiteral("version"), m_version}, {QStringLiteral("answer"), answer->toJson()}};
    m_defaults.setData(answerKey, QJsonDocument(kept).toJson(QJsonDocument::Compact));
    co_return answer;
}

QCoro::Task<void> AppStatus::refreshIfDue(bool force)
{
    if (m_checking)
        co_return;
    if (!force && m_checkedAt) {
        // Exactly 14400 s after the last check is already due.
        const double elapsed = Clock::current().now().secondsSince(*m_checkedAt);
        // A time before the last check (the clock went back) makes it due.
        if (elapsed >= 0 && elapsed < dueAfter)
            co_return;
    }
    // The flag is set before the first wait, so a second call that arrives while the request is
    // out returns at once.
    QPointer<AppStatus> self(this);
    m_checking = true;
    co_await check();
    if (self)
        m_checking = false;
}

QCoro::Task<AppStatus::CheckOutcome> AppStatus::checkNow()
{
    QPointer<AppStatus> self(this);
    const std::optional<Answer> answer = co_await check();
    // The outcome starts as failed and stays so when check() gives no answer. The links are read
    // from m_answer, which check() has just set, and may be empty even for an offered update.
    CheckOutcome outcome;
    if (answer && self) {
        if (answer->update == Update::none) {
            outcome.kind = CheckOutcome::Kind::upToDate;
        } else {
            outcome.kind = CheckOutcome::Kind::offered;
            outcome.links = storeURLs();
        }
    }
    co_return outcome;
}

// ---- What the views show ----

void AppStatus::setAnswer(std::optional<Answer> answer)
{
    // All fields are compared, so a new message for the same version still notifies the views,
    // while an identical reply does not.
    if (answer == m_answer)
        return;
    m_answer = std::move(answer);
    Q_EMIT changed();
}

bool AppStatus::updateRequired() const
{
    return m_answer && m_answer->update == Update::required;
}

QString AppStatus::offeredVersion() const
{
    // Also the key for dismissals. An answer without a version is dismissed under the running one:
    // on 2.1 that stores "2.1", and a later answer naming 2.2 shows the banner again.
    return m_answer && m_answer->version ? *m_answer->version : m_version;
}

std::optional<QString> AppStatus::bannerText() const
{
    // Only a suggested update has a banner. A required one is reported by updateRequired(), which
    // ignores dismissals.
    if (!m_answer || m_answer->update != Update::suggested)
        return std::nullopt;
    if (m_dismissedVersion && *m_dismissedVersion == offeredVersion())
        return std::nullopt;
    if (const auto message = trimmed(m_answer->message))
        return message;
    if (!m_answer->version)
        return tr("A new version of Vantle is available.");
    return tr("Vantle ") + *m_answer->version + tr(" is available");
}

QString AppStatus::requiredText() const
{
    if (m_answer) {
        if (const auto message = trimmed(m_answer->message))
            return *message;
    }
    return tr("This version of Vantle is no longer supported. Update to keep using it.");
}

QList<QUrl> AppStatus::storeURLs() const
{
    // No store sells the app here: only an https address the service named is offered.
    if (!m_answer || !m_answer->url)
        return {};
    // Strict parsing refuses a malformed address instead of repairing it. An empty list also makes
    // canOpenUpdate() false.
    const QUrl url(*m_answer->url, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return {};
    return {url};
}

void AppStatus::dismiss()
{
    const QString offered = offeredVersion();
    // Saved even when the value in memory is the same; only the signal is skipped then.
    m_defaults.setString(dismissedKey, offered);
    if (m_dismissedVersion == offered)
        return;
    m_dismissedVersion = offered;
    Q_EMIT changed();
}

void AppStatus::clearJustUpdated()
{
    if (!m_justUpdated)
        return;
    // Nothing needs saving: the constructor already stored this run's label, so the note does not
    // return at the next start of the same build.
    m_justUpdated.reset();
    Q_EMIT changed();
}
