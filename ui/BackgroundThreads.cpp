/*
 * Caps Qt's global pool: 8 cores give 3 threads, 2 give 2, never below 1.
 */
#include "ui/BackgroundThreads.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

void BackgroundThreads::limit()
{
    QThreadPool::globalInstance()->setMaxThreadCount(std::min(poolThreads, std::max(1, QThread::idealThreadCount())));
}
