/*
 * Reads the sound of a file into 16-bit mono PCM through FFmpeg and hands out the AAC encoder for
 * writing one. In readPcm the packets of the chosen stream go to the decoder, its frames go to the
 * Converter, and that appends samples to the byte array that is returned. The decoder and the
 * resampler can both hold sound back, so at the end they are flushed, the decoder first. FFmpeg's
 * failures become SpeechError, with its own wording only in the log, and a set cancel flag becomes
 * TaskCancelled.
 */
#include "core/speech/codecs/LibavAudioCodecs.h"

#include "core/Errors.h"
#include "core/speech/SpeechError.h"
#include "core/speech/codecs/LibavAacEncoder.h"
#include "core/speech/codecs/LibavSupport.h"

#include <QCoreApplication>
#include <QFile>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

QString libavAudioCodecsText(const char *text)
{
    return QCoreApplication::translate("AudioFileReader", text);
}

struct InputDeleter {
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

[[noreturn]] void unreadable(const char *what, int code)
{
    qCWarning(lcCodecs, "reading a recording: %s failed: %s", what, qPrintable(libav::errorText(code)));
    throw SpeechError(libavAudioCodecsText("The recording couldn't be read."));
}

// Converts decoded frames to 16 kHz mono and appends them; made for the first frame's format.
class Converter {
public:
    Converter(QByteArray &out, int sampleRate) : m_out(out), m_sampleRate(sampleRate) {}

    void add(const AVFrame *frame)
    {
        // The resampler is made here, not in the constructor, because the source's layout, format
        // and rate are read from the first frame.
        if (!m_resampler)
            open(frame);
        convert(const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    }
    // Takes out the samples the resampler still holds. If no frame ever came there is no resampler
    // and nothing to flush.
    void flush()
    {
        if (m_resampler)
            convert(nullptr, 0);
    }

private:
    void open(const AVFrame *frame)
    {
        AVChannelLayout input{};
        // A frame may give only a channel count, or none at all; the default layout for that
        // count, at least mono, tells the resampler what it mixes down.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av_channel_layout_default(&input, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&input, &frame->ch_layout);
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        SwrContext *raw = nullptr;
        int result = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, m_sampleRate, &input, AVSampleFormat(frame->format),
                                         frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&input);
        m_resampler.reset(raw);
        if (result < 0)
            unreadable("converting", result);
        result = swr_init(raw);
        if (result < 0)
            unreadable("converting", result);
    }

    void convert(const uint8_t **data, int count)
    {
        // The room is an upper bound, so the array is first grown by it and then cut back to what
        // was made. A sample takes two bytes: with room for 1100 and 1024 made, the array grows by
        // 2200 bytes and keeps 2048 of them.
        const int room = swr_get_out_samples(m_resampler.get(), count);
        if (room <= 0)
            return;
        const qsizetype at = m_out.size();
        m_out.resize(at + qsizetype(room) * 2);
        auto *target = reinterpret_cast<uint8_t *>(m_out.data() + at);
        const int made = swr_convert(m_resampler.get(), &target, room, data, count);
        if (made < 0)
            unreadable("converting", made);
        m_out.resize(at + qsizetype(made) * 2);
    }

    QByteArray &m_out;
    int m_sampleRate;
    libav::Resampler m_resampler;
};

} // namespace

Q_LOGGING_CATEGORY(lcCodecs, "vantle.chat")

std::unique_ptr<AacEncoder> LibavAudioCodecs::createAac(const QString &path, int sampleRate, int bitRate)
{
    return std::make_unique<LibavAacEncoder>(path, sampleRate, bitRate);
}

QByteArray LibavAudioCodecs::readPcm(const QString &path, int sampleRate, const std::atomic_bool *cancelled)
{
    // A null flag means the reading cannot be cancelled.
    const auto checkCancelled = [cancelled] {
        if (cancelled && cancelled->load())
            throw TaskCancelled();
    };

    libav::quietLog();
    AVFormatContext *raw = nullptr;
    int result = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (result < 0) {
        qCWarning(lcCodecs, "reading a recording: opening failed: %s", qPrintable(libav::errorText(result)));
        throw SpeechError(libavAudioCodecsText("The recording couldn't be opened."));
    }
    Input input(raw);
    result = avformat_find_stream_info(raw, nullptr);
    if (result < 0)
        unreadable("reading the streams", result);
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        throw SpeechError(libavAudioCodecsText("The recording holds no sound."));
    libav::Codec decoder(avcodec_alloc_context3(codec));
    result = avcodec_parameters_to_context(decoder.get(), raw->streams[stream]->codecpar);
    if (result < 0)
        unreadable("reading the stream", result);
    result = avcodec_open2(decoder.get(), codec, nullptr);
    if (result < 0)
        unreadable("starting the decoder", result);

    QByteArray out;
    Converter converter(out, sampleRate);
    libav::Packet packet(av_packet_alloc());
    libav::Frame frame(av_frame_alloc());
    // Takes frames until the decoder wants more input or has ended; one packet can give none or
    // several.
    const auto drain = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                unreadable("decoding", got);
            converter.add(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while ((result = av_read_frame(raw, packet.get())) >= 0) {
        checkCancelled();
        if (packet->stream_index == stream) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // A damaged packet loses its moment of sound, not the recording.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(packet.get());
                unreadable("decoding", sent);
            }
            drain();
        }
        av_packet_unref(packet.get());
    }
    if (result != AVERROR_EOF)
        unreadable("reading", result);
    // A null packet ends the input, so the decoder releases its delayed frames. Only then has the
    // converter been given everything and can be flushed.
    avcodec_send_packet(decoder.get(), nullptr);
    drain();
    converter.flush();
    return out;
}

// C linkage keeps the exported name plain, so it can be looked up in the module. The object is
// static and has no fields of its own; the caller gets a pointer to it and must not delete it.
extern "C" Q_DECL_EXPORT AudioCodecs *vantleAudioCodecs()
{
    static LibavAudioCodecs codecs;
    return &codecs;
}
