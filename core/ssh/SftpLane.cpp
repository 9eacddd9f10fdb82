#include "core/ssh/SftpLane.h"

namespace {
// The protocol's first request: INIT, version 3.
constexpr char initRequest[] = {0, 0, 0, 5, 1, 0, 0, 0, 3};
constexpr uint8_t versionAnswer = 2;
// What a server may say with its version (its extensions); more is a server not to be used.
constexpr qsizetype longestVersion = 64 * 1024;

quint32 readU32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}
} // namespace

SftpLane::SftpLane(ssh_session session) : m_session(session)
{
    m_channel = ssh_channel_new(session);
    if (!m_channel) {
        m_state = State::failed;
        return;
    }
    ssh_callbacks_init(&m_callbacks);
    m_callbacks.userdata = this;
    m_callbacks.channel_data_function = onData;
    ssh_set_channel_callbacks(m_channel, &m_callbacks);
}

SftpLane::~SftpLane()
{
    if (!m_channel)
        return;
    ssh_remove_channel_callbacks(m_channel, &m_callbacks);
    // Its end closes the server's process, and with it any handle left open.
    if (ssh_channel_is_open(m_channel))
        ssh_channel_close(m_channel);
    ssh_channel_free(m_channel);
}

void SftpLane::advanceOpen()
{
    if (m_state != State::opening)
        return;
    const int rc = ssh_channel_open_session(m_channel);
    if (rc == SSH_AGAIN)
        return;
    m_state = rc == SSH_OK ? State::subsystem : State::failed;
}

void SftpLane::advance()
{
    advanceOpen();
    if (m_state == State::subsystem) {
        const int rc = ssh_channel_request_subsystem(m_channel, "sftp");
        if (rc == SSH_AGAIN)
            return;
        if (rc != SSH_OK || ssh_channel_write(m_channel, initRequest, sizeof initRequest) != int(sizeof initRequest)) {
            m_state = State::failed;
            return;
        }
        m_state = State::version;
    }
    if (m_state == State::version && (ssh_channel_is_closed(m_channel) || ssh_channel_is_eof(m_channel)))
        m_state = State::failed;
}

bool SftpLane::lost() const
{
    return m_state == State::failed
        || (m_state == State::ready && (ssh_channel_is_closed(m_channel) || ssh_channel_is_eof(m_channel)));
}

bool SftpLane::flush()
{
    const QByteArray out = batch.takeOutgoing();
    return out.isEmpty() || ssh_channel_write(m_channel, out.constData(), uint32_t(out.size())) == int(out.size());
}

int SftpLane::onData(ssh_session, ssh_channel, void *data, uint32_t size, int isStderr, void *self)
{
    auto *lane = static_cast<SftpLane *>(self);
    const auto *bytes = static_cast<const char *>(data);
    if (isStderr)
        return int(size);
    if (lane->m_state == State::version)
        lane->takeVersion(bytes, qsizetype(size));
    else if (lane->m_state == State::ready)
        lane->batch.take(bytes, qsizetype(size));
    return int(size);
}

void SftpLane::takeVersion(const char *data, qsizetype size)
{
    m_version.append(data, size);
    if (m_version.size() < 5)
        return;
    const quint32 length = readU32(m_version.constData());
    if (length < 5 || length > longestVersion || uint8_t(m_version.at(4)) != versionAnswer) {
        m_state = State::failed;
        return;
    }
    if (m_version.size() < qsizetype(length) + 4)
        return;
    const quint32 version = readU32(m_version.constData() + 5);
    if (version < 3) {
        m_state = State::failed;
        return;
    }
    // Nothing was asked after INIT: anything past its answer is not the protocol spoken here.
    m_state = m_version.size() == qsizetype(length) + 4 ? State::ready : State::failed;
    m_version = {};
}
