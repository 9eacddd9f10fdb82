#include "base/Base.h"
#include "helper/top/Main.h"
#pragma once
