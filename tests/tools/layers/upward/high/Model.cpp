#include "low/views/Panel.h"
