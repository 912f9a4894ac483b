// The version table's source where executables carry no version resource: the table each
// program links from res/.

#include "verinfo.h"

void LoadVersionTable() {
  LoadVersionTableFrom(ExecutableVersionResource);
}
