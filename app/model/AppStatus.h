#pragma once

// The update notice: asks the maker's web service ("v1/app-status" with platform "linux") whether
// this build should be updated, keeps the answer and the time of the last check in the settings,
// and tells the views whether to show the update banner, a short "Updated to" note after an
// update, or the sheet that blocks the app until it is updated. There is no timer here: checks
// start when the main window's root view appears or becomes active again, and when the person
// asks. On this system the app is updated by its package manager, so an update is offered only
// through an address the service names; there is no store to send anyone to. Main thread.

#include "core/Date.h"
#include "core/HttpClient.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class Defaults;
struct ServiceAddress;

class AppStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString bannerText READ bannerTextOrEmpty NOTIFY changed)
    Q_PROPERTY(QString justUpdated READ justUpdatedOrEmpty NOTIFY changed)
    Q_PROPERTY(bool updateRequired READ updateRequired NOTIFY changed)
    Q_PROPERTY(QString requiredText READ requiredText NOTIFY changed)
    Q_PROPERTY(bool canOpenUpdate READ canOpenUpdate NOTIFY changed)

public:
    enum class Update { none, suggested, required };
    Q_ENUM(Update)

    struct Answer {
        Update update = Update::none;
        std::optional<QString> message;
        std::optional<QString> url;
        std::optional<QString> version;

        bool operator==(const Answer &) const = default;
        QJsonObject toJson() const;
        // Throws DecodeError unless `update` is one of the three texts.
        static Answer fromJson(const QJsonValue &value);
        // The service's reply; none when it is not a JSON object or has neither "update" nor "state".
        static std::optional<Answer> fromReply(const QByteArray &body);
    };

    // The outcome of a check the person asked for.
    struct CheckOutcome {
        enum class Kind { failed, upToDate, offered };
        Kind kind = Kind::failed;
        QList<QUrl> links; // offered
    };

    // `base` is a service address as a person gives it ("#sha256:<hex>" after it for a service's
    // own certificate); an empty one follows the service address the person names.
    AppStatus(Defaults &defaults, QString platform, QString version, QString build, QUrl base, QObject *parent = nullptr);

    // Whether the automatic checks and the run bookkeeping happen: false when the environment
    // holds VANTLE_NO_STATUS_CHECKS (tests of the whole app). Read once.
    static bool isEnabled();

    // The transport (the real HTTP client by default).
    HttpFetch fetch = HttpClient::fetch;

    const std::optional<Answer> &answer() const { return m_answer; }
    const std::optional<QString> &dismissedVersion() const { return m_dismissedVersion; }
    const std::optional<QString> &justUpdated() const { return m_justUpdated; }
    const std::optional<Date> &checkedAt() const { return m_checkedAt; }
    bool checking() const { return m_checking; }
    void setChecking(bool checking) { m_checking = checking; }
    const QString &platform() const { return m_platform; }
    const QString &version() const { return m_version; }
    const QString &build() const { return m_build; }
    // The service asked: the one this status was made with, else the one the person named, without
    // its pin; empty while no service is named or its address does not read (then nothing is
    // asked).
    QUrl base() const;

    // One request to the service; the answer (also one whose update is none), or none when the
    // check failed.
    QCoro::Task<std::optional<Answer>> check();
    // Checks unless a start or due check runs, or, without force, the last check began less than
    // 14400 s ago.
    QCoro::Task<void> refreshIfDue(bool force);
    // Checks at once and says what came of it.
    QCoro::Task<CheckOutcome> checkNow();

    bool updateRequired() const;
    std::optional<QString> bannerText() const;
    QString offeredVersion() const;
    QString requiredText() const;
    // Where to go for the update: the https address the service named; none when it named none.
    QList<QUrl> storeURLs() const;
    bool canOpenUpdate() const { return !storeURLs().isEmpty(); }
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void clearJustUpdated();

    // The request a check sends.
    HttpRequest request() const;

Q_SIGNALS:
    // answer, dismissedVersion or justUpdated changed.
    void changed();

private:
    QString bannerTextOrEmpty() const { return bannerText().value_or(QString()); }
    QString justUpdatedOrEmpty() const { return m_justUpdated.value_or(QString()); }
    void setAnswer(std::optional<Answer> answer);
    // The service's address with the pin it carries; none as for base().
    std::optional<ServiceAddress> service() const;

    Defaults &m_defaults;
    QString m_platform;
    QString m_version;
    QString m_build;
    QUrl m_base;
    std::optional<Answer> m_answer;
    std::optional<QString> m_dismissedVersion;
    std::optional<QString> m_justUpdated;
    std::optional<Date> m_checkedAt;
    bool m_checking = false;
};
