#pragma once

// On-device recognition for model tests: the locales, the model's presence, and each run's
// segments or error are the test's; a run can be held until the test releases it.

#include "core/Async.h"
#include "core/speech/SpeechRecognizer.h"

#include <QList>

#include <exception>
#include <functional>
#include <optional>

class FakeSpeechRecognizer final : public SpeechRecognizer {
public:
    bool supportsLanguage = true;
    bool modelMissing = false;
    // Set: installing the model fails with it.
    std::exception_ptr installError;
    // Each run's answer: the segments, or the error in `error`.
    QStringList segments{QStringLiteral(" dictated text")};
    std::exception_ptr error;
    // Set: runs wait for it before they answer; a cancelled run ends at once unless
    // `ignoreCancel` (a recogniser that finishes its work anyway).
    std::optional<Promise<void>> hold;
    bool ignoreCancel = false;

    QStringList calls; // "install", "recognize <file>"
    QStringList lastPhrases;

    std::optional<QLocale> supportedLocale(const QLocale &) const override
    {
        return supportsLanguage ? std::optional<QLocale>(QLocale(QLocale::English, QLocale::UnitedStates)) : std::nullopt;
    }
    bool needsModel(const QLocale &) const override { return modelMissing; }
    QCoro::Task<void> installModel(const QLocale &) override
    {
        calls.append(QStringLiteral("install"));
        if (installError)
            std::rethrow_exception(installError);
        modelMissing = false;
        co_return;
    }
    QCoro::Task<QStringList> recognize(const QString &path, const QLocale &, const QStringList &phrases,
                                       TaskHandle handle) override
    {
        calls.append(QStringLiteral("recognize ") + path);
        lastPhrases = phrases;
        const QStringList answer = segments;
        const std::exception_ptr failure = error;
        if (hold) {
            Promise<void> waitFor = *hold;
            const quint64 hook = ignoreCancel ? 0 : handle.onCancel([waitFor] { waitFor.failWith(TaskCancelled()); });
            co_await std::move(waitFor);
            handle.removeOnCancel(hook);
        }
        if (!ignoreCancel)
            handle.throwIfCancelled();
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
};
