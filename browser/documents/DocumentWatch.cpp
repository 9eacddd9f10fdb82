/*
 * Runs one document's fetch-and-watch loop, writing what it learns into the shared state and
 * calling `changed` after each write. A round asks for the version first and copies the bytes only
 * when it differs from the one recorded.
 */
#include "browser/documents/DocumentWatch.h"

#include "core/Clock.h"
#include "core/Errors.h"

QCoro::Task<void> DocumentWatch::run(DocumentWatch watch, std::shared_ptr<DocumentState> state, TaskHandle handle)
{
    const auto notify = [&] {
        if (watch.changed)
            watch.changed();
    };
    if (auto bytes = watch.adminCopy ? watch.adminCopy() : std::nullopt) {
        state->content = DocumentContent::from(*bytes, watch.kind);
        state->problem.reset();
        notify();
        co_return;
    }
    while (!handle.isCancelled()) {
        // Content is checked first, so the first fetch goes ahead even in an inactive window.
        if (state->content && watch.active && !watch.active()) {
            co_await sleep(pause, handle);
            continue;
        }
        // A handler can't co_await, so the failure is carried out of it and dealt with below.
        std::exception_ptr failure;
        try {
            const BrowserDocuments::Version version = co_await watch.version();
            // Cancelling may happen during the wait; leaving here keeps a stale answer out of the
            // state.
            handle.throwIfCancelled();
            if (!(state->version && *state->version == version)) {
                DocumentContent content;
                if (version.size > DocumentContent::sizeLimit) {
                    content = DocumentContent::tooLargeFile(version.size);
                } else {
                    const QByteArray bytes = co_await watch.copy();
                    handle.throwIfCancelled();
                    content = DocumentContent::from(bytes, watch.kind);
                }
                state->content = std::move(content);
                // This version was asked for before the copy, so a file changed in between differs
                // in the next round and is fetched again. A failed copy never gets here and is
                // retried.
                state->version = version;
                state->problem.reset();
                notify();
            }
        } catch (const TaskCancelled &) {
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && !state->content) {
            state->problem = watch.describe ? watch.describe(failure) : QString();
            notify();
            co_return;
        }
        co_await sleep(pause, handle);
    }
}
