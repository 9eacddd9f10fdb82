#pragma once

// Made-up usage for the usage window's screenshots: a month of Claude and ChatGPT work on two
// servers, some of it on a plan, with plan limits and a custom provider.

#include "servers/Server.h"
#include "usage/screens/UsageScreen.h"

UsageSnapshot usageSample(const QList<Server> &servers, Date now);
