/*
 * Takes one extra SFTP channel from opening to close through m_state. The owner repeats advance()
 * until usable(), sends writes, then repeats close() until closed(). Answers come back later as
 * callbacks of the lane's batch, which store the handle, count bytes down and note errors. Nothing
 * is thrown: keep() holds the first failure, and failure() adds what the channel's condition
 * shows.
 */
#include "core/ssh/SftpWriteLane.h"

#include <QCoreApplication>

namespace {
QString writeLaneText(const char *text)
{
    return QCoreApplication::translate("FileBrowser", text);
}

constexpr quint32 okStatus = SftpBatch::okStatus;
// SSH_FX_FAILURE: a write's failure the server gave no code of its own for.
constexpr int failureCode = 4;
} // namespace

SftpWriteLane::SftpWriteLane(ssh_session session, QByteArray path) : m_lane(session), m_path(std::move(path)) {}

void SftpWriteLane::advance()
{
    if (m_state != State::channel)
        return;
    if (m_lane.opening())
        m_lane.advance();
    // Looked at after the lane has moved, so a failure met in this pass counts at once.
    if (m_lane.failed()) {
        m_state = State::refused;
        return;
    }
    if (!m_lane.ready())
        return;
    // Written only: the file is there already, made by the channel that goes on writing it too.
    QByteArray opening;
    SftpBatch::appendString(opening, m_path);
    SftpBatch::appendU32(opening, SftpBatch::writeFlag);
    opening.append(SftpBatch::permissions(std::nullopt));
    // Set before the send, as the answer checks for it; it also keeps a later advance() from
    // asking twice.
    m_state = State::opening;
    m_lane.batch.send(SftpBatch::open, opening, [this](const SftpBatch::Answer &answer) {
        if (const std::optional<QByteArray> handle = SftpBatch::handle(answer)) {
            m_handle = *handle;
            // A lane refused meanwhile by a failed flush stays refused.
            if (m_state == State::opening)
                m_state = State::open;
            return;
        }
        m_state = State::refused;
    });
    if (!m_lane.flush())
        m_state = State::refused;
}

bool SftpWriteLane::write(quint64 offset, const char *data, qsizetype size)
{
    if (!usable())
        return false;
    // Set before the flush: keep() drops failures until this is true, the one below included.
    m_wrote = true;
    m_bytesInFlight += quint64(size);
    m_lane.batch.sendWrite(m_handle, offset, data, size, [this, size](const SftpBatch::Answer &answer) {
        // Bounded, since an unsigned count taken below zero would wrap to a huge one.
        m_bytesInFlight -= std::min(m_bytesInFlight, quint64(size));
        const std::optional<SftpBatch::Status> status = SftpBatch::status(answer);
        if (!status)
            keep(failureCode, writeLaneText("The server's file service sent a reply that couldn't be read."));
        else if (status->code != okStatus)
            keep(int(status->code), status->message);
    });
    if (m_lane.flush())
        return true;
    keep(failureCode, writeLaneText("a channel of the server's file service closed"));
    return false;
}

void SftpWriteLane::close()
{
    // With answers still due this does nothing, so the owner has to call again.
    if (!m_lane.batch.idle() || m_state == State::closing)
        return;
    if (m_state != State::open) {
        m_state = State::closed;
        return;
    }
    m_state = State::closing;
    QByteArray closing;
    SftpBatch::appendString(closing, m_handle);
    m_lane.batch.send(SftpBatch::close, closing, [this](const SftpBatch::Answer &answer) {
        const std::optional<SftpBatch::Status> status = SftpBatch::status(answer);
        if (!status || status->code != okStatus)
            keep(status ? int(status->code) : failureCode, status ? status->message : QString());
        // Closed means answered, not succeeded: a refused close is found through failure().
        m_state = State::closed;
    });
    if (!m_lane.flush())
        keep(failureCode, writeLaneText("a channel of the server's file service closed"));
}

void SftpWriteLane::keep(int code, const QString &detail)
{
    // Before its first write, nothing of the file can be lost by it.
    if (m_wrote && !m_failure)
        m_failure = Failure{code, detail};
}

std::optional<SftpWriteLane::Failure> SftpWriteLane::failure() const
{
    if (m_failure)
        return m_failure;
    // Reported even when nothing was written, unlike the other two cases.
    if (const std::optional<QString> broken = m_lane.batch.broken())
        return Failure{failureCode, *broken};
    // Lost with bytes written through it and their file not closed: some may not have come.
    if (m_wrote && m_state != State::closed && gone())
        return Failure{failureCode, writeLaneText("a channel of the server's file service closed")};
    return std::nullopt;
}

bool SftpWriteLane::refused() const
{
    // A lane lost before its first write is a refusal; lost after it, the same event is a matter
    // for failure().
    return m_state == State::refused || (!m_wrote && m_lane.lost());
}

bool SftpWriteLane::gone() const
{
    // The null test comes first, so libssh is asked only about a channel that exists.
    const ssh_channel channel = m_lane.channel();
    return m_lane.failed() || !channel || ssh_channel_is_closed(channel) || ssh_channel_is_eof(channel);
}
