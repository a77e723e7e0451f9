#pragma once
// The module's C entry points, as the host sees them: the installed public
// header is their one declaration.
#include "include/recall/recall.h"
