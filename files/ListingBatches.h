#pragma once

// A folder's entries as they come, kept in the listing's order: each piece is sorted on its own
// and merged into what came before, and what has come so far is handed on: the first entries at
// once, then each time as many more have come as were handed before, so a long folder is handed
// on a dozen times rather than once per piece. Fed from one thread at a time (the one listing).

#include "files/FileItem.h"

#include <QList>

#include <functional>

class ListingBatches {
public:
    using Shown = std::function<void(QList<FileItem>)>;
    explicit ListingBatches(Shown shown = {}) : m_shown(std::move(shown)) {}

    void add(QList<FileItem> items);
    // The whole listing, in listing order, once the last piece is in (handed on too when more
    // came since the last hand).
    QList<FileItem> finish();

private:
    void merge();

    Shown m_shown;
    QList<FileItem> m_merged;
    QList<FileItem> m_pending;
    bool m_handed = false;
};
