#include "base/Base.h"
#include <vector>
#pragma once
