#include "chat/transcript/views/ReplyData.h"

#include "chat/reply/MarkdownText.h"
#include "chat/reply/ReplyBuildTask.h"
#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiece.h"
#include "chat/reply/ReplyRun.h"
#include "ui/KeyedList.h"
#include "core/Overloaded.h"

#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QTimer>

ReplyData::ReplyData(QObject *parent)
    : QObject(parent), m_model(new KeyedList(this)), m_build(new ReplyBuildTask(this))
{
    m_model->setRoles({"kind", "key", "gap", "indent", "run", "code", "language", "table"});
    connect(m_build, &ReplyBuildTask::built, this, &ReplyData::apply);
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
    if (auto built = m_build->request(m_text, QSet<QString>(m_cardBlocks.cbegin(), m_cardBlocks.cend()), style))
        apply(*built);
}

void ReplyData::apply(const QList<ReplyPiece> &built)
{
    QVariantList pieces;
    pieces.reserve(built.size());
    qsizetype place = 0;
    for (qsizetype i = 0; i < built.size(); ++i) {
        const ReplyPiece &piece = built[i];
        // A piece is known to the view by its place among the pieces (file cards, which come and
        // go under their blocks, by their block): the view of a piece then stays while the reply
        // grows, and shows the piece at its place when the view is handed another reply.
        const QString id = std::holds_alternative<ReplyPiece::Cards>(piece.kind())
                               ? piece.id()
                               : QStringLiteral("p%1").arg(place++);
        // A piece the last build had too keeps its entry, which the view's list then finds
        // unchanged at a glance: a growing reply makes entries only for its tail.
        if (i < m_built.size() && built[i] == m_built[i]
            && m_pieces[i].toMap().value(QStringLiteral("id")).toString() == id) {
            pieces.append(m_pieces[i]);
            continue;
        }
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
                   },
                   piece.kind());
        pieces.append(map);
    }
    m_built = built;
    if (pieces == m_pieces)
        return;
    m_pieces = std::move(pieces);
    show();
    Q_EMIT piecesChanged();
}

void ReplyData::show()
{
    const auto idOf = [](const QVariant &piece) { return piece.toMap().value(QStringLiteral("id")).toString(); };
    // The pieces the model already holds as they are, at the head, are passed over at a glance (a
    // piece a build did not change keeps its entry, which compares equal by its shared data): a
    // growing reply looks only at its tail.
    qsizetype kept = 0;
    while (kept < m_pieces.size() && kept < m_shownPieces.size() && m_pieces[kept] == m_shownPieces[kept])
        ++kept;
    QVariantList shown;
    bool held = false;
    bool making = false;
    // A settled reply shows all its pieces at once, unless it brings many new ones (a very long
    // reply opened at once): those come a step at a time too, so no turn of the event loop makes
    // the views of hundreds of pieces.
    qsizetype fresh = 0;
    for (qsizetype i = kept; i < m_pieces.size() && fresh <= settledAtOnce; ++i)
        fresh += !m_shown.contains(idOf(m_pieces[i]));
    if (!m_growing && fresh <= settledAtOnce) {
        shown = m_pieces;
    } else {
        const QQmlEngine *engine = qmlEngine(this);
        const QQmlIncubationController *incubation = engine ? engine->incubationController() : nullptr;
        making = incubation && incubation->incubatingObjectCount() > 0;
        shown = m_pieces.mid(0, kept);
        int taken = 0;
        bool costly = false;
        for (qsizetype i = kept; i < m_pieces.size(); ++i) {
            const QVariant &piece = m_pieces[i];
            if (!m_shown.contains(idOf(piece))) {
                if (making || costly || taken == piecesPerStep) {
                    held = true;
                    break;
                }
                ++taken;
                const QString kind = piece.toMap().value(QStringLiteral("kind")).toString();
                costly = kind == QLatin1String("code") || kind == QLatin1String("table");
            }
            shown.append(piece);
        }
    }
    for (qsizetype i = kept; i < m_shownPieces.size(); ++i)
        m_shown.remove(idOf(m_shownPieces[i]));
    for (qsizetype i = kept; i < shown.size(); ++i)
        m_shown.insert(idOf(shown[i]));
    m_shownPieces = shown;
    m_model->setEntries(shown);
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
