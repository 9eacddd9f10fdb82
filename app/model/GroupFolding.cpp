/*
 * Holds the folded names in a set that the constructor fills from the settings; each real change
 * then rewrites the whole stored list before the signal goes out.
 */
#include "app/model/GroupFolding.h"

#include "core/Defaults.h"

#include <QJsonArray>

#include <algorithm>

namespace {
const QString foldedGroupsKey = QStringLiteral("sidebar.foldedGroups");
}

GroupFolding::GroupFolding(Defaults &defaults, QObject *parent) : QObject(parent), m_defaults(defaults)
{
    // Entries that aren't strings are skipped, and repeated names collapse into one.
    if (const auto stored = defaults.arrayValue(foldedGroupsKey))
        for (const auto &name : *stored)
            if (name.isString())
                m_folded.insert(name.toString());
}

void GroupFolding::setFolded(const QString &group, bool folded)
{
    if (group.isEmpty() || m_folded.contains(group) == folded)
        return;
    if (folded)
        m_folded.insert(group);
    else
        m_folded.remove(group);
    auto names = m_folded.values();
    // A QSet has no fixed order; sorting makes equal sets store equal arrays.
    std::sort(names.begin(), names.end());
    m_defaults.setValue(foldedGroupsKey, QJsonArray::fromStringList(names));
    Q_EMIT foldedChanged();
}
