#include "chat/transcript/views/ReplyData.h"

#include "chat/reply/MarkdownText.h"
#include "chat/reply/ReplyBuildTask.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiece.h"
#include "chat/reply/ReplyPieceEstimate.h"
#include "chat/reply/ReplyPiecesCache.h"
#include "chat/reply/ReplyRun.h"
#include "ui/KeyedList.h"
#include "core/Overloaded.h"

#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QTimer>

#include <algorithm>

ReplyData::ReplyData(QObject *parent) : QObject(parent), m_model(new KeyedList(this)), m_build(new ReplyBuildTask(this))
{
    m_model->setRoles({"id", "kind", "key", "gap", "indent", "run", "code", "language", "table", "size", "breaks"});
    connect(m_build, &ReplyBuildTask::built, this, [this](const QList<ReplyPiece> &built) {
        if (m_requested)
            ReplyPiecesCache::insert(*m_requested, built);
        m_requested.reset();
        apply(built);
    });
    connect(m_build, &ReplyBuildTask::buildingChanged, this, &ReplyData::buildingChanged);
}

bool ReplyData::building() const
{
    return m_build->building();
}

void ReplyData::setSource(const QVariant &source)
{
    m_source = source;
    const QString text = MarkdownText::from(source);
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    rebuild();
}

void ReplyData::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT textChanged();
    rebuild();
}

void ReplyData::setBodySize(double size)
{
    if (m_bodySize == size)
        return;
    m_bodySize = size;
    m_window.setBodySize(size);
    Q_EMIT textChanged();
    rebuild();
}

void ReplyData::setCardBlocks(const QStringList &blocks)
{
    if (m_cardBlocks == blocks)
        return;
    m_cardBlocks = blocks;
    Q_EMIT textChanged();
    rebuild();
}

void ReplyData::classBegin()
{
    m_completing = true;
}

void ReplyData::componentComplete()
{
    m_completing = false;
    rebuild();
}

void ReplyData::setGrowing(bool growing)
{
    if (m_growing == growing)
        return;
    m_growing = growing;
    Q_EMIT growingChanged();
    if (windowed() != m_wasWindowed) {
        m_wasWindowed = windowed();
        Q_EMIT windowedChanged();
    }
    if (!m_completing)
        show();
}

void ReplyData::rebuild()
{
    if (m_completing)
        return;
    ReplyBuilder::Style style;
    style.bodySize = m_bodySize;
    style.dark = m_dark;
    if (m_text.isEmpty() && !m_build->building()) {
        apply({});
        return;
    }
    const QSet<QString> cards(m_cardBlocks.cbegin(), m_cardBlocks.cend());
    // A settled reply built before (a view handed a reply it showed, or one that another view
    // shows) takes its pieces at once; those of a growing one change with every step.
    m_requested.reset();
    if (!m_growing) {
        ReplyPiecesCache::Key key = ReplyPiecesCache::keyOf(m_text, cards, style);
        if (const ReplyPiecesCache::Shared found = ReplyPiecesCache::find(key)) {
            m_build->cancel();
            apply(*found);
            return;
        }
        m_requested = std::move(key);
    }
    if (auto built = m_build->request(m_text, cards, style)) {
        if (m_requested)
            ReplyPiecesCache::insert(*m_requested, *built);
        m_requested.reset();
        apply(*built);
    }
}

ReplyWindow::Shape ReplyData::shapeOf(const ReplyPiece &piece)
{
    using Kind = ReplyPieceEstimate::Kind;
    ReplyWindow::Shape shape;
    shape.gap = piece.gap();
    shape.indent = piece.indent();
    std::visit(Overloaded{
                   [&](const ReplyPiece::Text &text) {
                       shape.kind = Kind::text;
                       shape.size = text.run.length;
                       for (qsizetype j = 0; j < text.run.segments.size(); ++j)
                           shape.breaks += text.run.segments.at(j).string().count(QLatin1Char('\n'));
                   },
                   [&](const ReplyPiece::Code &code) {
                       shape.kind = Kind::code;
                       shape.size = code.text.count(QLatin1Char('\n')) + (code.text.endsWith(QLatin1Char('\n')) ? 0 : 1);
                   },
                   [&](const ReplyPiece::Table &table) {
                       shape.kind = Kind::table;
                       shape.size = table.table.rows.size() + (table.table.header.isEmpty() ? 0 : 1);
                   },
                   [&](const ReplyPiece::Rule &) { shape.kind = Kind::rule; },
                   [&](const ReplyPiece::Cards &) { shape.kind = Kind::cards; },
                   [&](const ReplyPiece::Plain &plain) {
                       shape.kind = Kind::plain;
                       shape.size = plain.text.size();
                       shape.breaks = plain.breaks;
                   },
               },
               piece.kind());
    return shape;
}

QVariant ReplyData::entryOf(const ReplyPiece &piece, const QString &id, const ReplyWindow::Shape &shape)
{
    QVariantMap map{{QStringLiteral("id"), id},
                    {QStringLiteral("key"), piece.key()},
                    {QStringLiteral("host"), piece.host()},
                    {QStringLiteral("gap"), piece.gap()},
                    {QStringLiteral("indent"), piece.indent()}};
    std::visit(Overloaded{
                   [&](const ReplyPiece::Text &text) {
                       map[QStringLiteral("kind")] = QStringLiteral("text");
                       map[QStringLiteral("run")] = QVariant::fromValue(text.run);
                   },
                   [&](const ReplyPiece::Code &code) {
                       map[QStringLiteral("kind")] = QStringLiteral("code");
                       map[QStringLiteral("language")] = code.language.value_or(QString());
                       map[QStringLiteral("code")] = QVariant::fromValue(MarkdownText{code.text});
                   },
                   [&](const ReplyPiece::Table &table) {
                       map[QStringLiteral("kind")] = QStringLiteral("table");
                       map[QStringLiteral("table")] = QVariant::fromValue(table.table);
                   },
                   [&](const ReplyPiece::Rule &) { map[QStringLiteral("kind")] = QStringLiteral("rule"); },
                   [&](const ReplyPiece::Cards &) { map[QStringLiteral("kind")] = QStringLiteral("cards"); },
                   [&](const ReplyPiece::Plain &plain) {
                       map[QStringLiteral("kind")] = QStringLiteral("plain");
                       map[QStringLiteral("code")] = plain.text;
                   },
               },
               piece.kind());
    // What the piece's height is estimated from until its views are made.
    map[QStringLiteral("size")] = double(shape.size);
    map[QStringLiteral("breaks")] = double(shape.breaks);
    return map;
}

const QVariant &ReplyData::entry(qsizetype index) const
{
    QVariant &made = m_entries[index];
    if (!made.isValid())
        made = entryOf(m_built[index], m_ids[index], m_window.shape(index));
    return made;
}

QVariantList ReplyData::pieces() const
{
    QVariantList all;
    all.reserve(m_built.size());
    for (qsizetype i = 0; i < m_built.size(); ++i)
        all.append(entry(i));
    return all;
}

void ReplyData::apply(const QList<ReplyPiece> &built)
{
    QStringList ids;
    ids.reserve(built.size());
    qsizetype place = 0;
    for (const ReplyPiece &piece : built) {
        // A piece is known to the view by its place among the pieces (file cards, which come and
        // go under their blocks, by their block): the view of a piece then stays while the reply
        // grows, and shows the piece at its place when the view is handed another reply.
        ids.append(std::holds_alternative<ReplyPiece::Cards>(piece.kind()) ? piece.id() : QStringLiteral("p%1").arg(place++));
    }
    if (ids == m_ids && built == m_built)
        return;
    // A piece the last build had too keeps its entry, which the view's list then finds unchanged
    // at a glance: a growing reply makes entries only for its tail. Entries are made when the
    // model takes their pieces: a long reply's come a step at a time. A piece keeps the height it
    // was measured at when it did not change, or when its views are made (they measure it again).
    QVariantList entries(built.size());
    QList<ReplyWindow::Shape> shapes;
    shapes.reserve(built.size());
    QList<qsizetype> kept(built.size(), -1);
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(built.size());
    for (qsizetype i = 0; i < built.size(); ++i) {
        const bool same = i < m_built.size() && ids[i] == m_ids[i] && built[i] == m_built[i];
        if (same)
            entries[i] = m_entries[i];
        const qsizetype before = m_indexOf.value(ids[i], -1);
        if (before >= 0 && (same || m_inModel.contains(ids[i])))
            kept[i] = before;
        shapes.append(same ? m_window.shape(i) : shapeOf(built[i]));
        indexOf.insert(ids[i], i);
    }
    m_window.setPieces(shapes, kept);
    m_built = built;
    m_ids = std::move(ids);
    m_entries = std::move(entries);
    m_indexOf = std::move(indexOf);
    // The view reads the new count before the model takes any of the pieces.
    Q_EMIT piecesChanged();
    if (windowed() != m_wasWindowed) {
        m_wasWindowed = windowed();
        Q_EMIT windowedChanged();
    }
    show();
}

void ReplyData::show()
{
    const qsizetype count = m_built.size();
    // The pieces the model already holds as they are, at the head, are passed over at a glance (a
    // piece a build did not change keeps its entry, which compares equal by its shared data): a
    // growing reply looks only at its tail.
    qsizetype kept = 0;
    while (kept < count && kept < m_shownPieces.size() && entry(kept) == m_shownPieces[kept])
        ++kept;
    QVariantList shown = m_shownPieces.mid(0, kept);
    bool held = false;
    bool making = false;
    // A settled reply shows all its pieces at once, unless it brings many new ones (a very long
    // reply opened at once): those come a step at a time too, so no turn of the event loop makes
    // the views of hundreds of pieces.
    qsizetype fresh = 0;
    for (qsizetype i = kept; i < count && fresh <= settledAtOnce; ++i)
        fresh += !m_shown.contains(m_ids[i]);
    if (!m_growing && fresh <= settledAtOnce) {
        for (qsizetype i = kept; i < count; ++i)
            shown.append(entry(i));
    } else if (!m_growing) {
        // A long settled reply: its pieces' views are made only near what can be seen, and in
        // the background, so each step takes many pieces and waits for nothing being made.
        int taken = 0;
        for (qsizetype i = kept; i < count; ++i) {
            if (!m_shown.contains(m_ids[i]) && taken++ == settledPiecesPerStep) {
                held = true;
                break;
            }
            shown.append(entry(i));
        }
    } else {
        const QQmlEngine *engine = qmlEngine(this);
        const QQmlIncubationController *incubation = engine ? engine->incubationController() : nullptr;
        making = incubation && incubation->incubatingObjectCount() > 0;
        int taken = 0;
        bool costly = false;
        for (qsizetype i = kept; i < count; ++i) {
            if (!m_shown.contains(m_ids[i])) {
                if (making || costly || taken == piecesPerStep) {
                    held = true;
                    break;
                }
                ++taken;
                costly = m_built[i].as<ReplyPiece::Code>() || m_built[i].as<ReplyPiece::Table>();
            }
            shown.append(entry(i));
        }
    }
    const auto idOf = [](const QVariant &piece) { return piece.toMap().value(QStringLiteral("id")).toString(); };
    for (qsizetype i = kept; i < m_shownPieces.size(); ++i)
        m_shown.remove(idOf(m_shownPieces[i]));
    for (qsizetype i = kept; i < shown.size(); ++i)
        m_shown.insert(m_ids[i]);
    const bool more = shown.size() != m_shownPieces.size();
    m_shownPieces = shown;
    publish();
    if (more)
        Q_EMIT shownChanged();
    if (held && !m_stepDue) {
        // The next step comes after the events and the frame already waiting, or once the views
        // being made in the background had time to be done.
        m_stepDue = true;
        QTimer::singleShot(making ? incubationWaitMs : 0, this, [this] {
            m_stepDue = false;
            show();
        });
    }
}

double ReplyData::estimatedHeight(const QString &kind, double size, double breaks, double width) const
{
    return ReplyPieceEstimate::height(ReplyPieceEstimate::kindNamed(kind), qsizetype(size), qsizetype(breaks), width, m_bodySize);
}

namespace {

// The numbers of a key's parts ("c2.b1.i0" → 2, 1, 0), which orders keys as their blocks stand in
// the reply: a block before its parts, its parts before the next block. Empty for a key not made
// of such parts.
QList<int> replyKeyPath(QStringView key)
{
    QList<int> path;
    for (const QStringView part : key.tokenize(u'.')) {
        qsizetype digits = 0;
        while (digits < part.size() && part[digits].isLetter())
            ++digits;
        bool ok = false;
        const int number = part.mid(digits).toInt(&ok);
        if (digits == 0 || !ok)
            return {};
        path.append(number);
    }
    return path;
}

} // namespace

int ReplyData::pieceOfLeaf(const QString &leaf) const
{
    const QList<int> target = replyKeyPath(leaf);
    if (target.isEmpty())
        return -1;
    int found = -1;
    for (qsizetype i = 0; i < m_built.size(); ++i) {
        const ReplyPiece &piece = m_built[i];
        if (piece.as<ReplyPiece::Cards>())
            continue;
        if (piece.as<ReplyPiece::Plain>()) {
            // The plain rest begins at its first chunk: leaves there are not drawn as blocks.
            const QList<int> rest = replyKeyPath(piece.key().section(QLatin1Char('.'), 0, 0));
            if (!rest.isEmpty() && target.first() >= rest.first())
                return -1;
            break;
        }
        const QList<int> path = replyKeyPath(piece.key());
        if (path.isEmpty())
            continue;
        if (std::lexicographical_compare(target.cbegin(), target.cend(), path.cbegin(), path.cend()))
            break;
        found = int(i);
    }
    return found;
}

void ReplyData::publish()
{
    m_publishDue = false;
    QVariantList list;
    if (!windowed()) {
        list = m_shownPieces;
    } else {
        QList<qsizetype> keep;
        if (m_pinned >= 0)
            keep.append(m_pinned);
        for (const QString &id : std::as_const(m_held))
            keep.append(m_indexOf.value(id, -1));
        for (const ReplyWindow::Slot &slot : m_window.slots(m_shownPieces.size(), m_bandTop, m_bandBottom, keep)) {
            if (!slot.space) {
                list.append(m_shownPieces[slot.first]);
                continue;
            }
            list.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("s%1").arg(slot.first)},
                                    {QStringLiteral("kind"), QStringLiteral("space")},
                                    {QStringLiteral("key"), QString()},
                                    {QStringLiteral("gap"), 0.0},
                                    {QStringLiteral("indent"), 0.0},
                                    {QStringLiteral("size"), slot.height},
                                    {QStringLiteral("breaks"), 0.0}});
        }
    }
    m_inModel.clear();
    for (const QVariant &entry : std::as_const(list))
        m_inModel.insert(entry.toMap().value(QStringLiteral("id")).toString());
    m_model->setEntries(list);
}

void ReplyData::schedulePublish()
{
    if (m_publishDue || !windowed())
        return;
    // After the change that asked for it (a piece measured while the view lays out, the band
    // moved while the view scrolls): the model never changes under the view at work.
    m_publishDue = true;
    QTimer::singleShot(0, this, [this] {
        if (m_publishDue)
            publish();
    });
}

void ReplyData::setBandTop(double top)
{
    if (m_bandTop == top)
        return;
    m_bandTop = top;
    Q_EMIT bandChanged();
    schedulePublish();
}

void ReplyData::setBandBottom(double bottom)
{
    if (m_bandBottom == bottom)
        return;
    m_bandBottom = bottom;
    Q_EMIT bandChanged();
    schedulePublish();
}

void ReplyData::setWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    m_window.setWidth(width);
    Q_EMIT bandChanged();
    schedulePublish();
}

void ReplyData::setPinned(int index)
{
    if (m_pinned == index)
        return;
    m_pinned = index;
    Q_EMIT bandChanged();
    schedulePublish();
}

void ReplyData::setHeight(const QString &id, double height)
{
    if (m_window.setMeasured(m_indexOf.value(id, -1), height))
        schedulePublish();
}

double ReplyData::heightOf(const QString &id) const
{
    return m_window.measured(m_indexOf.value(id, -1)).value_or(-1);
}

void ReplyData::hold(const QString &id, bool held)
{
    const bool was = m_held.contains(id);
    if (was == held)
        return;
    if (held)
        m_held.insert(id);
    else
        m_held.remove(id);
    schedulePublish();
}

double ReplyData::topOf(int index) const
{
    if (index < 0 || index >= m_built.size())
        return 0;
    return m_window.top(index) + (index > 0 ? m_built[index].gap() : 0);
}

QString ReplyData::idAt(int index) const
{
    return index >= 0 && index < m_ids.size() ? m_ids[index] : QString();
}
