/*
 * Builds a piece's id by looking up its prefix by the variant's index, so the words must stay in
 * the order of Kind's alternatives.
 */
#include "chat/reply/ReplyPiece.h"

QString ReplyPiece::id() const
{
    static const char *const words[] = {"text-", "code-", "table-", "rule-", "cards-", "plain-"};
    return QString::fromLatin1(words[d->kind.index()]) + d->key;
}
