#pragma once

#include <QString>

// The name an agent program is shown by: the three known ids by their makers' spelling, any
// other id capitalised word by word.
QString agentDisplayName(const QString &agentID);
