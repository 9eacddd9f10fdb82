#pragma once

// On-device recognition with PocketSphinx and the US English model from the system's packages.
// Every English locale is recognised with that model; other languages are not supported. The
// n-gram model cannot be taught new words at run time, so phrases to expect are not used.

#include "core/speech/SpeechRecognizer.h"

class PocketSphinxRecognizer final : public SpeechRecognizer {
public:
    // `modelDir` holds the "en-us" folder of the acoustic model, "en-us.lm.bin" and
    // "cmudict-en-us.dict"; by default the one the package installs.
    explicit PocketSphinxRecognizer(QString modelDir = defaultModelDir());

    static QString defaultModelDir();

    std::optional<QLocale> supportedLocale(const QLocale &locale) const override;
    bool needsModel(const QLocale &locale) const override;
    QCoro::Task<void> installModel(const QLocale &locale) override;
    // Decodes and recognises on a worker thread, one segment per stretch of speech between
    // pauses.
    QCoro::Task<QStringList> recognize(const QString &path, const QLocale &locale, const QStringList &phrases,
                                       TaskHandle handle) override;

private:
    QString m_modelDir;
};
