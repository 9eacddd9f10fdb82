/*
 * Turns Markdown, or blocks that are already parsed, into one map per block with the text runs,
 * sizes, markers and keys needed to draw it. Each setter ignores an unchanged value, otherwise
 * stores it, emits inputChanged and rebuilds the whole list at once; blocksChanged follows only if
 * the result differs. Lists and quotes are not flattened: their inner blocks go out as opaque
 * values, ready to be the source of another MarkdownBlockList.
 */
#include "chat/transcript/views/MarkdownBlockList.h"

#include "chat/reply/MarkdownCache.h"
#include "chat/reply/MarkdownText.h"
#include "chat/reply/MarkdownViewRules.h"
#include "chat/reply/views/MarkdownFonts.h"
#include "core/Overloaded.h"

namespace {

// The test is for the exact list type, so nested blocks must be handed on as they came. They are
// then used without parsing, even when the list is empty; everything else is taken as Markdown
// text and goes through the cache.
QList<MarkdownBlockKind> markdownBlocksOf(const QVariant &source)
{
    if (source.metaType() == QMetaType::fromType<QList<MarkdownBlockKind>>())
        return source.value<QList<MarkdownBlockKind>>();
    return MarkdownCache::blocks(MarkdownText::from(source));
}

} // namespace

void MarkdownBlockList::setSource(const QVariant &source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT inputChanged();
    rebuild();
}

void MarkdownBlockList::setKey(const QString &key)
{
    if (m_key == key)
        return;
    m_key = key;
    Q_EMIT inputChanged();
    rebuild();
}

void MarkdownBlockList::setDepth(int depth)
{
    if (m_depth == depth)
        return;
    m_depth = depth;
    Q_EMIT inputChanged();
    rebuild();
}

void MarkdownBlockList::setZoom(double zoom)
{
    // The comparison is relative, at about one part in 10^12: 1 and 1.0000000000001 count as
    // equal, so rounding noise does not rebuild the list, while 1 and 1.01 do.
    if (qFuzzyCompare(m_zoom, zoom))
        return;
    m_zoom = zoom;
    Q_EMIT inputChanged();
    rebuild();
}

void MarkdownBlockList::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    Q_EMIT inputChanged();
    rebuild();
}

void MarkdownBlockList::rebuild()
{
    using namespace MarkdownViewRules;
    QVariantList out;
    const QList<MarkdownBlockKind> blocks = markdownBlocksOf(m_source);
    for (qsizetype j = 0; j < blocks.size(); ++j) {
        // Keys follow position, so blocks added at the end leave earlier keys alone, while one
        // inserted in front shifts those after it.
        const QString key = blockKey(m_key, j);
        QVariantMap map{{QStringLiteral("key"), key}};
        // Every kind of block needs its own handler, as there is no generic one to fall back on.
        std::visit(Overloaded{
                       [&](const MarkdownBlockKind::Paragraph &p) {
                           map[QStringLiteral("kind")] = QStringLiteral("paragraph");
                           map[QStringLiteral("run")] = QVariant::fromValue(
                               textRun(p.text, key, bodySize(m_zoom), TextFont::Weight::regular, m_zoom, m_dark, true));
                       },
                       [&](const MarkdownBlockKind::Heading &h) {
                           // The same size goes to the view and into the run, so the two cannot
                           // drift apart.
                           const double size = MarkdownFonts::heading(h.level, m_zoom).pointSize;
                           map[QStringLiteral("kind")] = QStringLiteral("heading");
                           map[QStringLiteral("size")] = size;
                           map[QStringLiteral("topPadding")] = headingTopPadding(h.level);
                           map[QStringLiteral("run")] = QVariant::fromValue(
                               textRun(h.text, key, size, TextFont::Weight::semibold, m_zoom, m_dark, false));
                       },
                       [&](const MarkdownBlockKind::List &l) {
                           QVariantList items;
                           for (qsizetype i = 0; i < l.items.size(); ++i) {
                               const ListMarker marker = listMarker(l.ordered, l.items.at(i), m_depth);
                               // The item key extends the list's own key. For the second item of
                               // the third block it is itemKey(blockKey(m_key, 2), 1), which keeps
                               // items of different lists apart.
                               items.append(QVariantMap{{QStringLiteral("key"), itemKey(key, i)},
                                                        {QStringLiteral("marker"),
                                                         QVariantMap{{QStringLiteral("text"), marker.text},
                                                                     {QStringLiteral("symbol"), marker.symbol},
                                                                     {QStringLiteral("tinted"), marker.tinted},
                                                                     {QStringLiteral("trailing"), marker.trailing}}},
                                                        {QStringLiteral("blocks"), QVariant::fromValue(l.items.at(i).blocks)}});
                           }
                           map[QStringLiteral("kind")] = QStringLiteral("list");
                           map[QStringLiteral("ordered")] = l.ordered;
                           map[QStringLiteral("items")] = items;
                       },
                       [&](const MarkdownBlockKind::Quote &q) {
                           map[QStringLiteral("kind")] = QStringLiteral("quote");
                           map[QStringLiteral("blocks")] = QVariant::fromValue(q.blocks);
                       },
                       [&](const MarkdownBlockKind::Code &c) {
                           map[QStringLiteral("kind")] = QStringLiteral("code");
                           map[QStringLiteral("code")] = QVariant::fromValue(MarkdownText{c.text});
                           // A block without a language gives an empty string, so the key is
                           // always a string.
                           map[QStringLiteral("language")] = c.language.value_or(QString());
                       },
                       [&](const MarkdownBlockKind::Table &t) {
                           map[QStringLiteral("kind")] = QStringLiteral("table");
                           map[QStringLiteral("table")] = QVariant::fromValue(t.table);
                       },
                       [&](const MarkdownBlockKind::Rule &) { map[QStringLiteral("kind")] = QStringLiteral("rule"); },
                   },
                   blocks.at(j).value());
        out.append(map);
    }
    // A change of input often leaves the maps equal, such as a new depth when there are no lists;
    // the views are then left alone.
    if (out == m_blocks)
        return;
    m_blocks = std::move(out);
    Q_EMIT blocksChanged();
}
