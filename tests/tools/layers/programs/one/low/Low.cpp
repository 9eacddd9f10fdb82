#include "common/Shared.h"
#include "other/Other.h"
