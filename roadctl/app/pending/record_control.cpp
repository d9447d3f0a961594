// Stand-in of the recording control's end: roadrec is ended by name.
#include "common/process.h"
#include "roadctl/app.h"
#include "roadctl/app_parts.h"

int AppRecordDeinit() {
  AppKillProgram(kProgRoadRec);
  return 1;
}
