#pragma once

// A connection linked to a scripted daemon session (no login) on the manual clock: the schedule
// models' requests are recorded and answered by the test.

#include "testing/RecordingServices.h"

#include "GuardedTask.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonCoders.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace schedule_test {

inline DaemonHello hello(const QString &version)
{
    return daemonJSONDecoder.decode<DaemonHello>(
        QStringLiteral(
            R"({"protocol_version":1,"daemon":{"version":"%1"},"host":{"hostname":"box","os":"linux","arch":"x86_64","desktop_session":false}})")
            .arg(version));
}

// A schedule as the daemon lists it: `fields` over a daily repeat of a chat at 09:00.
inline ScheduleInfo schedule(const QString &fields = QString())
{
    return daemonJSONDecoder.decode<ScheduleInfo>(
        QStringLiteral(R"({"id":"s1","name":"Report","agent":"claude","cwd":"/srv","prompt":"Check the build",)"
                       R"("every":{"kind":"daily","time":"09:00"},"time_zone":"Europe/Berlin","enabled":true%1})")
            .arg(fields.isEmpty() ? QString() : QStringLiteral(",") + fields));
}

class ScheduleTest : public ::testing::Test {
protected:
    ScopedManualClock time;
    ServicesApp app;
    const Server record = app.add(QStringLiteral("box"));
    ServerConnection conn{record.id, &app};
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    // The daemon's answers by method; anything else gets the fake's default.
    QMap<QString, QString> replies;

    void SetUp() override
    {
        time.clock.setNow(Date::fromQDateTime(QDateTime(QDate(2025, 6, 2), QTime(12, 0), Qt::UTC)));
        replies.insert(QStringLiteral("agents.options"), QStringLiteral(R"({"config":[]})"));
        daemon->onCall = [this](QString method, QString) -> QCoro::Task<QString> {
            co_return replies.value(method, FakeDaemon::defaultReply(method));
        };
    }
    void link(const QString &version = QStringLiteral("0.9.0"))
    {
        conn.setDaemon(daemon);
        conn.setHello(hello(version));
        conn.setState(ServerConnection::State::connected());
    }
    // The methods the daemon was asked for, in order.
    QStringList methods() const
    {
        QStringList out;
        for (const auto &call : daemon->calls)
            out << call.section(QLatin1Char(' '), 0, 0);
        return out;
    }
    // The params of the last call of `method`.
    QJsonObject sent(const QString &method) const
    {
        for (auto it = daemon->calls.crbegin(); it != daemon->calls.crend(); ++it)
            if (it->section(QLatin1Char(' '), 0, 0) == method)
                return QJsonDocument::fromJson(it->section(QLatin1Char(' '), 1).toUtf8()).object();
        return {};
    }
};

} // namespace schedule_test
