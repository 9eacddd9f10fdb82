#include "core/ssh/SftpFileFetch.h"

#include "core/ssh/SftpAnswers.h"
#include "core/ssh/SftpChannel.h"

#include <cstring>

namespace {
using Batch = SftpBatch;
using sftp_answers::handlePayload;
using sftp_answers::pathPayload;
using sftp_answers::readError;
} // namespace

void SftpFileFetch::readWhole(SftpChannel &channel, const QByteArray &handle, quint64 size, const QString &path,
                              const std::function<FileFetched &()> &into)
{
    // The listed size and one byte more: a byte past it, or fewer than it, says the file changed
    // since it was listed.
    const uint32_t chunk = channel.readChunk();
    into().bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    for (quint64 offset = 0; offset <= size; offset += chunk) {
        const uint32_t length = uint32_t(std::min<quint64>(chunk, size + 1 - offset));
        const quint64 expected = std::min<quint64>(length, size - offset);
        QByteArray reading = handlePayload(handle);
        Batch::appendU64(reading, offset);
        Batch::appendU32(reading, length);
        channel.batch().send(Batch::read, reading, [into, path, offset, expected](const Batch::Answer &answer) {
            FileFetched &f = into();
            if (const std::optional<QByteArray> data = Batch::data(answer)) {
                if (quint64(data->size()) != expected)
                    f.changed = true;
                else if (!data->isEmpty())
                    std::memcpy(f.bytes.data() + offset, data->constData(), size_t(data->size()));
                return;
            }
            const std::optional<Batch::Status> status = Batch::status(answer);
            if (status && status->code == Batch::endOfFile) {
                f.changed = f.changed || expected > 0;
                return;
            }
            if (!f.failure)
                f.failure = readError(answer, path);
        });
    }
}

QList<FileFetched> SftpFileFetch::run(const QList<FileFetch> &files)
{
    SftpBatch &batch = m_channel.batch();
    m_channel.beginBatch();
    QList<FileFetched> out(files.size());
    const auto failureOf = [](const Batch::Answer &answer, const QString &path) { return readError(answer, path); };
    qsizetype next = 0;
    int active = 0;
    quint64 bytes = 0;
    bool stopped = false;
    std::function<void()> more;
    const auto finish = [&](qsizetype i) {
        --active;
        bytes -= files[i].size;
        if (out[i].changed)
            out[i].bytes.clear();
        stopped = stopped || out[i].failure;
        more();
    };
    const auto start = [&](qsizetype i) {
        out[i].started = true;
        ++active;
        bytes += files[i].size;
        QByteArray opening = pathPayload(files[i].path);
        Batch::appendU32(opening, Batch::readFlag);
        opening.append(Batch::permissions(std::nullopt));
        batch.send(Batch::open, opening, [&, i](const Batch::Answer &answer) {
            const std::optional<QByteArray> handle = Batch::handle(answer);
            if (!handle) {
                out[i].failure = failureOf(answer, files[i].path);
                finish(i);
                return;
            }
            readWhole(m_channel, *handle, files[i].size, files[i].path, [&out, i]() -> FileFetched & { return out[i]; });
            batch.send(Batch::close, handlePayload(*handle), [&, i](const Batch::Answer &) { finish(i); });
        });
    };
    more = [&] {
        while (!stopped && next < files.size() && active < m_channel.filesInFlight()
               && (active == 0 || bytes + files[next].size <= SftpChannel::batchBytesInFlight))
            start(next++);
    };
    more();
    m_channel.runBatch();
    return out;
}
