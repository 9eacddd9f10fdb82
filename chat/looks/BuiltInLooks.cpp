#include "chat/looks/BuiltInLooks.h"

namespace BuiltInLooks {

LookCatalogue catalogue()
{
    // Group ids and item ids are what looks store and sync; never rename one.
    return {
        {QStringLiteral("hat"),
         {QStringLiteral("cap"), QStringLiteral("beanie"), QStringLiteral("crown"), QStringLiteral("top_hat"),
          QStringLiteral("flower")}},
        {QStringLiteral("glasses"), {QStringLiteral("round"), QStringLiteral("shades"), QStringLiteral("monocle")}},
        {QStringLiteral("scarf"),
         {QStringLiteral("red"), QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("striped")}},
        {QStringLiteral("badge"), {QStringLiteral("star"), QStringLiteral("heart"), QStringLiteral("bolt")}},
    };
}

} // namespace BuiltInLooks
