#include "low/Low.h"
#include "right/Right.h"
#pragma once
