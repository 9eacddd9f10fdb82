/*
 * Computes a line diff on a small thread pool and cuts the result into segments for the view.
 * setDiff starts a run, computed takes its result on the object's own thread, and rebuildSegments
 * turns result and opened folds into the segment list and the keyed model. Opened folds are stored
 * as row indexes into the current result, so the two are replaced together. A generation counter
 * decides which run's result may be stored.
 */
#include "chat/transcript/views/DiffData.h"

#include "chat/reply/DiffPresentation.h"
#include "ui/KeyedList.h"
#include "chat/transcript/views/ValueRefs.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The threads that work diffs out. Scrolling a long chat brings diff after diff into view: on
// the process-wide pool each would start a thread of its own, up to one per core, and the
// allocator gives every thread an arena of its own that keeps the memory freed in it.
QThreadPool &diffThreads()
{
    // Built once on first use and never destroyed, so no static destructor waits for running diffs
    // at exit. With two threads a third diff queues, and a thread idle for five seconds ends.
    static QThreadPool *threads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("diffs"));
        made->setMaxThreadCount(2);
        made->setExpiryTimeout(5000);
        return made;
    }();
    return *threads;
}

} // namespace

DiffData::DiffData(QObject *parent) : QObject(parent), m_model(new KeyedList(this)) {}

DiffData::~DiffData() = default;

void DiffData::setDiff(const QVariant &value)
{
    const auto *diff = valueIn<ToolCallItem::Diff>(value);
    // m_hasDiff lets the first diff through even when it equals the default-built m_diff. A value
    // that holds no diff leaves the present one in place.
    if (!diff || (m_hasDiff && *diff == m_diff))
        return;
    m_diffValue = value;
    m_diff = *diff;
    m_hasDiff = true;
    Q_EMIT diffChanged();
    // A new run replaces the one under way; its result is dropped when it comes.
    const quint64 generation = ++m_generation;
    auto *watcher = new QFutureWatcher<LineDiff::Result>(this);
    QPointer<DiffData> self(this);
    connect(watcher, &QFutureWatcher<LineDiff::Result>::finished, this, [self, watcher, generation] {
        // Deleted later rather than at once, because the watcher is still emitting the signal that
        // runs this lambda.
        watcher->deleteLater();
        if (self)
            self->computed(generation, watcher->result());
    });
    // Set after the connection, so that a run that finishes quickly is not missed. The worker gets
    // copies of the texts and never touches this object, which may change or be destroyed
    // meanwhile.
    watcher->setFuture(QtConcurrent::run(&diffThreads(), [old = m_diff.oldText, text = m_diff.newText, first = m_diff.firstLine] {
        return LineDiff::compute(old, text, first);
    }));
}

QString DiffData::fileName() const
{
    return DiffPresentation::fileName(m_diff.path);
}

QString DiffData::folder() const
{
    return DiffPresentation::folder(m_diff.path);
}

void DiffData::computed(quint64 generation, const LineDiff::Result &result)
{
    // If diff A started as generation 1 and diff B as 2, A's late result carries 1 and is dropped
    // here.
    if (generation != m_generation)
        return;
    m_result = result;
    m_opened.clear();
    // Starts at 1 so there is at least one digit. Folded lines count too, so opening a fold does
    // not widen the columns: a highest number of 128 inside a closed fold already gives 3 digits.
    qint64 widest = 1;
    for (const LineDiff::Row &row : result.rows) {
        const auto consider = [&widest](const LineDiff::Line &line) {
            widest = std::max({widest, line.oldNumber.value_or(0), line.newNumber.value_or(0)});
        };
        if (const auto *line = row.shown())
            consider(*line);
        else if (const auto *folded = row.foldedLines())
            for (const LineDiff::Line &line : *folded)
                consider(line);
    }
    m_digits = int(QString::number(widest).size());
    m_showAll = int(DiffPresentation::showAllLines(result, m_diff.newText).value_or(-1));
    Q_EMIT resultChanged();
    rebuildSegments();
}

// Joins neighbouring lines into runs, which a closed fold interrupts and an opened one extends.
// Take rows 0 and 1 as lines, row 2 as a fold of ten and row 3 as a line. Closed, this gives
// lines-0-2, fold-2 and lines-3-1; with row 2 opened it gives the single run lines-0-13, whose
// rows are 0, 1, ten times -1, and 3.
QVariantList DiffData::segmentsOf(const LineDiff::Result &result, const QSet<int> &opened)
{
    QVariantList segments;
    DiffSegment run;
    int firstRow = 0;
    const auto flush = [&] {
        if (run.lines.isEmpty())
            return;
        // A run is named by its first row and its length, so that a run that grew is a new one.
        segments.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("lines-%1-%2").arg(firstRow).arg(run.lines.size())},
                                    {QStringLiteral("kind"), QStringLiteral("lines")},
                                    {QStringLiteral("segment"), QVariant::fromValue(run)},
                                    {QStringLiteral("firstRow"), firstRow}});
        run = DiffSegment();
    };
    // The limit counts rows, not lines: an opened fold is still one row, so opening it pushes no
    // later row out.
    const int shown = int(std::min<qsizetype>(result.rows.size(), DiffPresentation::maxRows));
    for (int j = 0; j < shown; ++j) {
        const LineDiff::Row &row = result.rows[j];
        if (run.lines.isEmpty())
            firstRow = j;
        if (const auto *line = row.shown()) {
            run.lines.append(*line);
            run.rows.append(j);
        } else if (const auto *folded = row.foldedLines()) {
            if (opened.contains(j)) {
                for (const LineDiff::Line &line : *folded) {
                    run.lines.append(line);
                    run.rows.append(-1);
                }
            } else {
                flush();
                segments.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("fold-%1").arg(j)},
                                            {QStringLiteral("kind"), QStringLiteral("fold")},
                                            {QStringLiteral("row"), j},
                                            {QStringLiteral("label"), DiffPresentation::foldLabel(*folded)}});
            }
        }
    }
    // The last run has no fold after it to close it.
    flush();
    return segments;
}

void DiffData::rebuildSegments()
{
    m_segments = m_result ? segmentsOf(*m_result, m_opened) : QVariantList();
    m_model->setEntries(m_segments);
    Q_EMIT segmentsChanged();
}

void DiffData::open(int row)
{
    // The range is tested before the row is read. A row that is no fold, or is already open,
    // changes nothing and causes no rebuild.
    if (!m_result || row < 0 || row >= m_result->rows.size() || !m_result->rows[row].foldedLines() || m_opened.contains(row))
        return;
    m_opened.insert(row);
    rebuildSegments();
}
