/*
 * Turns 16-bit mono samples into AAC packets and has FFmpeg put them into a file, which it reaches
 * through callbacks on a descriptor opened here. The constructor creates the file and writes the
 * header, write queues samples and encodes whole frames, and finish encodes the rest, drains the
 * encoder and writes the trailer. The calls must come in that order, with finish last and once,
 * since it ends the encoder's input and closes the descriptor. All of them share one State, whose
 * destructor frees what is left, also after a failure.
 */
#include "core/speech/codecs/LibavAacEncoder.h"

#include "core/speech/codecs/LibavSupport.h"
#include "core/speech/SpeechError.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

QString libavAacEncoderText(const char *text)
{
    return QCoreApplication::translate("AacFileWriter", text);
}

constexpr int ioBufferSize = 32 * 1024;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t *;
#else
using WriteBuffer = uint8_t *;
#endif

} // namespace

// Its address is handed to FFmpeg as the callbacks' opaque pointer, so it must stay in one place
// while io is in use; holding it by pointer sees to that.
struct LibavAacEncoder::State {
    int fd = -1;
    AVFormatContext *output = nullptr;
    AVIOContext *io = nullptr;
    libav::Codec encoder;
    AVStream *stream = nullptr;
    libav::Frame frame;
    libav::Packet packet;
    std::vector<float> buffered;
    // Doubles as the next frame's pts, as the time base is one sample: after two frames of 1024 it
    // is 2048.
    qint64 queued = 0; // samples handed to the encoder
    bool headerWritten = false;

    ~State()
    {
        if (output)
            avformat_free_context(output);
        // With custom I/O avformat_free_context leaves this context alone, so it and its buffer
        // are freed here. The buffer is taken from io, as FFmpeg may have replaced the one first
        // allocated.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0)
            ::close(fd);
    }

    static int writeBytes(void *opaque, WriteBuffer bytes, int size)
    {
        auto *state = static_cast<State *>(opaque);
        int done = 0;
        while (done < size) {
            const ssize_t n = ::write(state->fd, bytes + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return AVERROR(errno);
            }
            done += int(n);
        }
        return done;
    }

    static int64_t seekTo(void *opaque, int64_t offset, int whence)
    {
        auto *state = static_cast<State *>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat info {};
            return ::fstat(state->fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
        }
        // AVSEEK_FORCE is a flag of FFmpeg's own that lseek does not know, so it is masked out.
        // The muxer seeks back to fill in sizes once they are known.
        const off_t at = ::lseek(state->fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : int64_t(at);
    }

    // Hands one frame (or the end, for null) to the encoder and writes the packets it gives.
    void encode(AVFrame *input)
    {
        int result = avcodec_send_frame(encoder.get(), input);
        if (result < 0)
            fail("encoding", result);
        for (;;) {
            result = avcodec_receive_packet(encoder.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            if (result < 0)
                fail("encoding", result);
            // The packet's times count in the encoder's time base, but avformat_write_header may
            // have changed the stream's, so they are converted before muxing.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(output, packet.get());
            if (result < 0)
                fail("writing", result);
        }
    }

    void encodeBuffered(bool all)
    {
        const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        size_t start = 0;
        // Without `all`, only whole frames go: of 2500 samples with a frame size of 1024, two
        // frames go and 452 samples stay buffered. With `all`, those 452 go as a last short frame.
        while (buffered.size() - start >= size_t(frameSize) || (all && start < buffered.size())) {
            const int count = int(std::min<size_t>(size_t(frameSize), buffered.size() - start));
            frame->nb_samples = count;
            // The encoder may still hold a reference to the previous frame's data, so the frame
            // needs a buffer of its own before it is overwritten.
            int result = av_frame_make_writable(frame.get());
            if (result < 0)
                fail("encoding", result);
            std::memcpy(frame->data[0], buffered.data() + start, size_t(count) * sizeof(float));
            frame->pts = queued;
            queued += count;
            start += size_t(count);
            encode(frame.get());
        }
        buffered.erase(buffered.begin(), buffered.begin() + qsizetype(start));
    }

    [[noreturn]] static void fail(const char *what, int code)
    {
        qCWarning(lcCodecs, "dictation recording: %s failed: %s", what, qPrintable(libav::errorText(code)));
        throw SpeechError(libavAacEncoderText("The recording couldn't be saved."));
    }
};

LibavAacEncoder::LibavAacEncoder(const QString &path, int sampleRate, int bitRate) : d(std::make_unique<State>())
{
    // O_EXCL makes an existing file an error instead of overwriting it, so the removal below is of
    // a file made here.
    d->fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (d->fd < 0) {
        qCWarning(lcCodecs, "dictation recording: the file could not be created: %s", std::strerror(errno));
        throw SpeechError(libavAacEncoderText("The recording file couldn't be created."));
    }
    // From here on a failure leaves an empty file behind: remove it.
    try {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw SpeechError(libavAacEncoderText("This computer has no AAC encoder."));
        libav::quietLog();
        int result = avformat_alloc_output_context2(&d->output, nullptr, "ipod", QFile::encodeName(path).constData());
        if (result < 0 || !d->output)
            State::fail("opening the file", result);
        auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferSize));
        d->io = avio_alloc_context(buffer, ioBufferSize, 1, d.get(), nullptr, &State::writeBytes, &State::seekTo);
        if (!d->io) {
            av_free(buffer);
            throw SpeechError(libavAacEncoderText("The recording couldn't be saved."));
        }
        d->output->pb = d->io;
        d->output->flags |= AVFMT_FLAG_CUSTOM_IO;

        d->encoder.reset(avcodec_alloc_context3(codec));
        d->encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        d->encoder->sample_rate = sampleRate;
        d->encoder->bit_rate = bitRate;
        d->encoder->time_base = AVRational{1, sampleRate};
        av_channel_layout_default(&d->encoder->ch_layout, 1);
        if (d->output->oformat->flags & AVFMT_GLOBALHEADER)
            d->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        result = avcodec_open2(d->encoder.get(), codec, nullptr);
        if (result < 0)
            State::fail("starting the encoder", result);

        d->stream = avformat_new_stream(d->output, nullptr);
        if (!d->stream)
            throw SpeechError(libavAacEncoderText("The recording couldn't be saved."));
        d->stream->time_base = AVRational{1, sampleRate};
        result = avcodec_parameters_from_context(d->stream->codecpar, d->encoder.get());
        if (result < 0)
            State::fail("opening the file", result);
        result = avformat_write_header(d->output, nullptr);
        if (result < 0)
            State::fail("writing the header", result);
        d->headerWritten = true;

        d->frame.reset(av_frame_alloc());
        d->packet.reset(av_packet_alloc());
        d->frame->format = AV_SAMPLE_FMT_FLTP;
        d->frame->sample_rate = sampleRate;
        av_channel_layout_default(&d->frame->ch_layout, 1);
        d->frame->nb_samples = d->encoder->frame_size > 0 ? d->encoder->frame_size : 1024;
        result = av_frame_get_buffer(d->frame.get(), 0);
        if (result < 0)
            State::fail("encoding", result);
    } catch (...) {
        // `d` is already built, so its destructor still runs as the exception leaves and closes
        // the descriptor; the name can go before that.
        QFile::remove(path);
        throw;
    }
}

LibavAacEncoder::~LibavAacEncoder() = default;

void LibavAacEncoder::write(const qint16 *samples, qsizetype count)
{
    d->buffered.reserve(d->buffered.size() + size_t(count));
    // -32768 becomes -1 and 32767 just under 1, the range FFmpeg uses for float samples.
    for (qsizetype i = 0; i < count; ++i)
        d->buffered.push_back(float(samples[i]) / 32768.0f);
    d->encodeBuffered(false);
}

void LibavAacEncoder::finish()
{
    d->encodeBuffered(true);
    // A null frame marks the end of input, so the encoder hands out the packets it still holds.
    // They must be written before the trailer, which completes the file.
    d->encode(nullptr);
    const int result = av_write_trailer(d->output);
    if (result < 0)
        State::fail("writing the index", result);
    // Bytes may still sit in io's buffer, so they are flushed while the descriptor is open.
    // Setting it to -1 keeps the destructor from closing it again.
    avio_flush(d->io);
    ::close(d->fd);
    d->fd = -1;
}
