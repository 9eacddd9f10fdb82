// The agent a login of the helper asks for the app's signature: a login blocked reading it is let
// go once the helper ends its agents, though the app never answered.

#include "TestSupport.h"
#include "core/Async.h"
#include "core/keys/SshWire.h"
#include "helpers/tunnel/control/AppSignAgent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray framed(const QByteArray &message)
{
    QByteArray frame;
    ssh_wire::putUint32(frame, quint32(message.size()));
    return frame + message;
}

TEST(AppSignAgent, ALoginWaitingForASignatureNobodyGivesEndsWithTheAgents)
{
    const QByteArray blob("key blob");
    const Promise<QByteArray> never;
    int asked = 0;
    AppSignAgent agent(blob, [&](QByteArray) -> QCoro::Task<QByteArray> {
        ++asked;
        co_return co_await never;
    });
    const int login = agent.takeLoginSocket();
    ASSERT_GE(login, 0);

    // As libssh does on the session's thread: the request, then a blocking read for the answer.
    QByteArray request(1, char(AppSignAgent::signRequest));
    ssh_wire::putString(request, blob);
    ssh_wire::putString(request, QByteArrayLiteral("data to sign"));
    const QByteArray frame = framed(request);
    ASSERT_EQ(::write(login, frame.constData(), size_t(frame.size())), frame.size());
    auto reading = std::async(std::launch::async, [login] {
        char byte = 0;
        return ::read(login, &byte, 1);
    });
    for (int i = 0; i < 100 && asked == 0; ++i) {
        testing_support::drainEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(asked, 1) << "the agent passed the request on";
    EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the login waits for the answer";

    AppSignAgent::endAll();
    const bool ended = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended)
        ::shutdown(login, SHUT_RDWR); // lets the reader go, so that the failure below is all there is
    EXPECT_TRUE(ended) << "the login's read was not let go";
    EXPECT_EQ(reading.get(), 0) << "the login sees its agent's end";
    ::close(login);
}

} // namespace
