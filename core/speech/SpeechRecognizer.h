#pragma once

// Speech recognition on this computer: which languages it knows, the model each needs, and the
// text of a sound file.

#include "core/TaskHandle.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class SpeechRecognizer {
public:
    SpeechRecognizer() = default;
    SpeechRecognizer(const SpeechRecognizer &) = delete;
    SpeechRecognizer &operator=(const SpeechRecognizer &) = delete;
    virtual ~SpeechRecognizer() = default;

    // The recognizer's own locale that stands for `locale`; none when it does not know that
    // language.
    virtual std::optional<QLocale> supportedLocale(const QLocale &locale) const = 0;
    // Whether the model for a supported locale must be installed before it can recognise.
    virtual bool needsModel(const QLocale &locale) const = 0;
    // Fetches and installs that model. Throws SpeechError when it cannot.
    virtual QCoro::Task<void> installModel(const QLocale &locale) = 0;
    // The final text segments of the file's speech, in order, each as the recognizer wrote it
    // (segments carry their own spacing). `phrases` are words to expect. Throws SpeechError;
    // throws TaskCancelled soon after `handle` is cancelled.
    virtual QCoro::Task<QStringList> recognize(const QString &path, const QLocale &locale, const QStringList &phrases,
                                               TaskHandle handle) = 0;
};
