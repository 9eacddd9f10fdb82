#pragma once

// Fetches a server document and keeps it current: shows it from its bytes, then asks every two
// seconds whether the file changed and fetches it again when it did. A copy read as
// administrator is shown as it is and not watched. While the window is inactive and something is
// shown, nothing is asked. A failure before anything is shown becomes the problem and ends the
// watch; later failures leave what is shown and try again after the pause.

#include "browser/BrowserDocuments.h"
#include "browser/documents/DocumentContent.h"
#include "core/TaskHandle.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct DocumentState {
    std::optional<DocumentContent> content;
    // The version of the content shown.
    std::optional<BrowserDocuments::Version> version;
    std::optional<QString> problem;
};

struct DocumentWatch {
    static constexpr std::chrono::seconds pause{2};

    std::function<QCoro::Task<BrowserDocuments::Version>()> version;
    std::function<QCoro::Task<QByteArray>()> copy;
    BrowserDocuments::Kind kind;
    // The bytes read as administrator, when there are.
    std::function<std::optional<QByteArray>()> adminCopy;
    // Whether the window is active.
    std::function<bool()> active;
    // The problem text of a failure.
    std::function<QString(const std::exception_ptr &)> describe;
    // Called after every change of the state.
    std::function<void()> changed;

    // Runs until cancelled or ended; writes `state`, which outlives the run.
    static QCoro::Task<void> run(DocumentWatch watch, std::shared_ptr<DocumentState> state, TaskHandle handle);
};
