#include "low/Low.h"
#include "common/Shared.h"
