// The version table's source on Windows. Skeleton: the real version resource is read later.

#include "verinfo.h"

const TVersionResource* const ExecutableVersionResource = nullptr;
