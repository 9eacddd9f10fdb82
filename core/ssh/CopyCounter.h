#pragma once

// How far a copy has come: bytes and files done of the total, told to its progress (and its stop
// flag looked at) at each report.

#include "core/Errors.h"
#include "core/ssh/FileCopy.h"

#include <QString>

#include <memory>

struct CopyCounter {
    std::shared_ptr<CopyProgress> progress;
    quint64 done = 0;
    quint64 total = 0;
    int files = 0;

    // Throws the stopped copy's failure once the person has stopped it.
    void report(const QString &file) const
    {
        if (progress && !progress->report(done, total, file))
            throw CoreError::failed(copyStoppedText());
    }
};
