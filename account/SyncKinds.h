#pragma once

// The synced kinds, in the order a sync run takes their steps.

#include "account/SyncedKind.h"

#include <span>

std::span<const SyncedKind *const> syncedKinds();
