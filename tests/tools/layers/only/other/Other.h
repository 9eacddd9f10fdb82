#include "base/Base.h"
#pragma once
