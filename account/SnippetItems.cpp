// The snippets step: the user's command snippets against the account's "snippet" items. For a
// snippet still owed to the account the later edit wins (this device wins a tie); otherwise the
// account's copy wins.

#include "account/DatedItems.h"
#include "account/SyncedKind.h"

#include "terminal/snippets/SnippetLibrary.h"

using namespace sync_steps;

// Feeds the snippet library into the shared dated mirror and reports its changes in between. The
// step builds a set of callbacks that read and write items, list the local snippets and store what
// a run brings, then leaves the run to mirrorDated. Outside a run, the descriptor at the end
// connects the library's onChange to reportSnippet, which queues a put or a removal under the
// snippet's id. The library has to outlive the step, whose callbacks hold a plain pointer to it.
static SyncService::Step snippetItemsStep(SyncStores stores)
{
    SnippetLibrary *library = stores.get<SnippetLibrary>();
    // The callbacks are matched to DatedKind's fields by position, so their order matters.
    DatedKind<Snippet> kind{
        SyncKind::snippet,
        [](const QByteArray &body, const QUuid &id) { return snippetFromBody(body, id); },
        [](const Snippet &snippet) { return snippetBody(snippet); },
        [library] { return library->snippets(); },
        [library](const QUuid &id) { return library->snippet(id); },
        [](const Snippet &snippet) { return snippet.updatedAt.secondsSinceReferenceDate; },
        [library](const Snippet &snippet) { library->applyRemoteRemoval(snippet.id); },
        [library](const QList<DatedKind<Snippet>::Applied> &applied) {
            // Gathers what a run applied into one list, so the library gets a single put.
            QList<Snippet> snippets;
            for (const auto &each : applied)
                snippets << each.record;
            library->put(snippets);
        },
    };
    return [kind](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return mirrorDated(QPointer<SyncService>(&sync), std::move(account), kind);
    };
}

static void reportSnippet(SyncService &sync, const SnippetChange &change)
{
    // A save takes its id from the snippet itself, a removal from the change.
    if (change.kind == SnippetChange::Kind::saved)
        sync.queue(SyncKind::snippet, uuidText(change.snippet.id), SyncChange::put(snippetBody(change.snippet)));
    else
        sync.queue(SyncKind::snippet, uuidText(change.id), SyncChange::remove());
}

extern const SyncedKind snippetItems{
    "snippets",
    [](const SyncStores &stores) { return bool(stores.get<SnippetLibrary>()); },
    snippetItemsStep,
    [](SyncService &sync, const SyncStores &stores) {
        reportChanges(stores.get<SnippetLibrary>()->onChange, sync, reportSnippet);
    },
    [](const SyncStores &stores, const JoinAccount &account) -> std::optional<JoinCount> {
        QList<QUuid> local;
        for (const Snippet &snippet : stores.get<SnippetLibrary>()->snippets())
            local << snippet.id;
        // Compared by id, not by content: of three local snippets with one already in the account,
        // two are counted.
        return JoinCount{4, missingFrom(local, uuidSet(account.ids(SyncKind::snippet))).size(), "snippet", "snippets"};
    },
};
