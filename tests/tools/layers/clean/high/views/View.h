#include "high/High.h"
#include "high/views/View.h"
