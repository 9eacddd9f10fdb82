#pragma once

// Owners of FFmpeg's objects and the wording of its error codes, for the audio file code.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <mutex>

// The codecs log under the chat's category, as the rest of dictation does.
Q_DECLARE_LOGGING_CATEGORY(lcCodecs)

namespace libav {
struct CodecDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct ResamplerDeleter {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Resampler = std::unique_ptr<SwrContext, ResamplerDeleter>;

// FFmpeg's text for an error code, for logs.
inline QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}
// FFmpeg writes notes on its work to standard error; only its errors are of interest. Its log
// level is the process's, and only this code uses FFmpeg.
inline void quietLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}
} // namespace libav
