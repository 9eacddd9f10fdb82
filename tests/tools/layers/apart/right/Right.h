#include "low/Low.h"
#pragma once
