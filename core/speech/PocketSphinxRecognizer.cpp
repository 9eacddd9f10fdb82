#include "core/speech/PocketSphinxRecognizer.h"

#include "core/Async.h"
#include "core/Errors.h"
#include "core/speech/AudioFileReader.h"
#include "core/speech/SpeechError.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

QString pocketSphinxRecognizerText(const char *text)
{
    return QCoreApplication::translate("PocketSphinxRecognizer", text);
}

struct ModelFiles {
    QByteArray acoustic;   // folder of the acoustic model
    QByteArray language;   // n-gram language model
    QByteArray dictionary; // pronunciations

    explicit ModelFiles(const QString &dir)
        : acoustic(QFile::encodeName(dir + QStringLiteral("/en-us/en-us"))),
          language(QFile::encodeName(dir + QStringLiteral("/en-us/en-us.lm.bin"))),
          dictionary(QFile::encodeName(dir + QStringLiteral("/en-us/cmudict-en-us.dict")))
    {}
    bool present() const
    {
        return QFile::exists(QFile::decodeName(acoustic + "/mdef")) && QFile::exists(QFile::decodeName(language))
            && QFile::exists(QFile::decodeName(dictionary));
    }
};

struct DecoderDeleter {
    void operator()(ps_decoder_t *decoder) const { ps_free(decoder); }
};

// PocketSphinx writes its progress to standard error unless told not to.
void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// The segment a finished utterance gives, with a space before it; none when nothing was heard.
void takeHypothesis(ps_decoder_t *decoder, QStringList &segments)
{
    const char *hypothesis = ps_get_hyp(decoder, nullptr);
    const QString text = hypothesis ? QString::fromUtf8(hypothesis).trimmed() : QString();
    if (!text.isEmpty())
        segments.append(QLatin1Char(' ') + text);
}

// Runs on a worker thread.
QStringList recognizeFile(const ModelFiles &model, const QString &path, const std::atomic_bool &cancelled)
{
    const QByteArray pcm = AudioFileReader::readPcm(path, &cancelled);
    silenceLibraryLog();
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acoustic.constData(), "-lm",
                                   model.language.constData(), "-dict", model.dictionary.constData(), "-logfn", "/dev/null",
                                   static_cast<const char *>(nullptr));
    if (!config)
        throw SpeechError(pocketSphinxRecognizerText("The speech model couldn't be loaded."));
    std::unique_ptr<ps_decoder_t, DecoderDeleter> decoder(ps_init(config));
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!decoder)
        throw SpeechError(pocketSphinxRecognizerText("The speech model couldn't be loaded."));

    const auto *samples = reinterpret_cast<const int16 *>(pcm.constData());
    const size_t total = size_t(pcm.size() / 2);
    constexpr size_t step = 2048;
    QStringList segments;
    bool inUtterance = false;
    if (ps_start_utt(decoder.get()) < 0)
        throw SpeechError(pocketSphinxRecognizerText("The speech recogniser couldn't start."));
    for (size_t at = 0; at < total; at += step) {
        if (cancelled.load())
            throw TaskCancelled();
        if (ps_process_raw(decoder.get(), samples + at, std::min(step, total - at), FALSE, FALSE) < 0)
            throw SpeechError(pocketSphinxRecognizerText("The speech recogniser failed."));
        const bool inSpeech = ps_get_in_speech(decoder.get()) != 0;
        if (inSpeech && !inUtterance) {
            inUtterance = true;
        } else if (!inSpeech && inUtterance) {
            // A pause ends a segment.
            ps_end_utt(decoder.get());
            takeHypothesis(decoder.get(), segments);
            ps_start_utt(decoder.get());
            inUtterance = false;
        }
    }
    ps_end_utt(decoder.get());
    takeHypothesis(decoder.get(), segments);
    return segments;
}

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelDir) : m_modelDir(std::move(modelDir)) {}

QString PocketSphinxRecognizer::defaultModelDir()
{
    return QStringLiteral(VANTLE_POCKETSPHINX_MODEL_DIR);
}

std::optional<QLocale> PocketSphinxRecognizer::supportedLocale(const QLocale &locale) const
{
    // The C locale is the system's untranslated one: American English.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return std::nullopt;
}

bool PocketSphinxRecognizer::needsModel(const QLocale &) const
{
    return !ModelFiles(m_modelDir).present();
}

QCoro::Task<void> PocketSphinxRecognizer::installModel(const QLocale &)
{
    // The model comes with the system's packages; the app cannot install one itself.
    if (!ModelFiles(m_modelDir).present())
        throw SpeechError(pocketSphinxRecognizerText("The speech model for English isn't installed on this computer."));
    co_return;
}

QCoro::Task<QStringList> PocketSphinxRecognizer::recognize(const QString &path, const QLocale &, const QStringList &,
                                                           TaskHandle handle)
{
    handle.throwIfCancelled();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    const quint64 hook = handle.onCancel([cancelled] { cancelled->store(true); });
    Promise<QStringList> promise;
    QThreadPool::globalInstance()->start([promise, cancelled, path, model = ModelFiles(m_modelDir)] {
        try {
            promise.fulfil(recognizeFile(model, path, *cancelled));
        } catch (...) {
            promise.fail(std::current_exception());
        }
    });
    struct Unhook {
        TaskHandle handle;
        quint64 hook;
        ~Unhook() { handle.removeOnCancel(hook); }
    } unhook{handle, hook};
    QStringList segments = co_await std::move(promise);
    handle.throwIfCancelled();
    co_return segments;
}
