#include "chat/transcript/views/ReplyData.h"

#include "chat/reply/ReplyBuilder.h"
#include "chat/reply/ReplyPiece.h"
#include "chat/transcript/views/KeyedList.h"
#include "core/Overloaded.h"

#include <QStringList>

ReplyData::ReplyData(QObject *parent) : QObject(parent), m_model(new KeyedList(this)) {}

void ReplyData::setText(const QString &text)
{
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

void ReplyData::rebuild()
{
    ReplyBuilder::Style style;
    style.bodySize = m_bodySize;
    style.dark = m_dark;
    QVariantList pieces;
    for (const ReplyPiece &piece : ReplyBuilder::pieces(m_text, {}, style)) {
        QVariantMap map{{QStringLiteral("id"), piece.id()},
                        {QStringLiteral("gap"), piece.gap()},
                        {QStringLiteral("indent"), piece.indent()}};
        std::visit(Overloaded{
                       [&](const ReplyPiece::Text &text) {
                           map[QStringLiteral("kind")] = QStringLiteral("text");
                           map[QStringLiteral("run")] = QVariant::fromValue(text.run.text());
                       },
                       [&](const ReplyPiece::Code &code) {
                           map[QStringLiteral("kind")] = QStringLiteral("code");
                           map[QStringLiteral("language")] = code.language.value_or(QString());
                           map[QStringLiteral("code")] = code.text;
                       },
                       [&](const ReplyPiece::Table &table) {
                           map[QStringLiteral("kind")] = QStringLiteral("table");
                           QStringList header;
                           for (const AttributedText &cell : table.table.header)
                               header << cell.string();
                           QVariantList rows;
                           for (const auto &row : table.table.rows) {
                               QStringList cells;
                               for (const AttributedText &cell : row)
                                   cells << cell.string();
                               rows.append(cells);
                           }
                           map[QStringLiteral("header")] = header;
                           map[QStringLiteral("rows")] = rows;
                       },
                       [&](const ReplyPiece::Rule &) { map[QStringLiteral("kind")] = QStringLiteral("rule"); },
                       [&](const ReplyPiece::Cards &) { map[QStringLiteral("kind")] = QStringLiteral("cards"); },
                   },
                   piece.kind());
        pieces.append(map);
    }
    if (pieces == m_pieces)
        return;
    m_pieces = std::move(pieces);
    m_model->setEntries(m_pieces);
    Q_EMIT piecesChanged();
}
