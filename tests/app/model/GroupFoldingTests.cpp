// Folded sidebar groups.

#include "AppModelFixture.h"

#include "app/model/GroupFolding.h"

#include <QSignalSpy>

namespace app_model_test {
namespace {

// Folds groups through one GroupFolding and checks its signal, the saved array and a second object
// built over the same defaults. Four calls give two signals, as the repeated Work and the empty
// name change nothing, and Lab is saved before Work although it was folded later.
TEST_F(AppModelTest, FoldingIsKeptSortedAndIgnoresTheEmptyNameAndRepeats)
{
    GroupFolding folding(defaults);
    QSignalSpy changed(&folding, &GroupFolding::foldedChanged);
    folding.setFolded(QStringLiteral("Work"), true);
    folding.setFolded(QStringLiteral("Lab"), true);
    folding.setFolded(QStringLiteral("Work"), true);
    folding.setFolded(QString(), true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("sidebar.foldedGroups"))->toVariantList(),
              (QVariantList{QStringLiteral("Lab"), QStringLiteral("Work")}));
    EXPECT_EQ(GroupFolding(defaults).folded(), (QSet<QString>{QStringLiteral("Lab"), QStringLiteral("Work")}));
}

} // namespace
} // namespace app_model_test
