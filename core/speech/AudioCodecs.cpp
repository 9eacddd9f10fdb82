#include "core/speech/AudioCodecs.h"

#include "core/Log.h"
#include "core/ProgramPlaces.h"
#include "core/speech/SpeechError.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace {

// The module among the program's own (the package's, or beside the program in a build moved as a
// whole) comes first, then the one the build made.
QStringList modulePlaces()
{
    QStringList places;
    if (QCoreApplication::instance())
        places << ProgramPlaces::module(QStringLiteral(VANTLE_AUDIO_CODECS_NAME));
    places << QStringLiteral(VANTLE_AUDIO_CODECS_MODULE);
    return places;
}

AudioCodecs *load()
{
    for (const QString &place : modulePlaces()) {
        if (!QFileInfo::exists(place))
            continue;
        // Never unloaded: encoders it made may live until the process ends. The library object is
        // kept for the whole run as well.
        static QLibrary library;
        library.setFileName(place);
        if (auto *entry = reinterpret_cast<AudioCodecsEntry *>(library.resolve("vantleAudioCodecs")))
            return entry();
        qCWarning(lcChat, "the audio codecs module could not be loaded: %s", qPrintable(library.errorString()));
    }
    return nullptr;
}

} // namespace

AudioCodecs &AudioCodecs::instance()
{
    static AudioCodecs *const codecs = load();
    if (!codecs)
        throw SpeechError(QCoreApplication::translate("AudioCodecs", "This computer can't encode or decode sound."));
    return *codecs;
}
