// See DS_State.h.
#include "ds/DS_State.h"

#include "ds/Buffer_Table.h"
#include "ds/DS_Compare.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_SecureMap.h"

void DS_ResetState() {
    Ds_ResetTables();
    Buffers_ResetTable();
    Ds_SetPrecision(1e-08);
    DsGrid_SetCheckedMode(true);
    SecureMap_SetCheckLabels(nullptr, nullptr);
    // Handles start from 0, so -1 names no map, while a 0 here would match the first one created
    // afterwards.
    g_AsyncLoad = -1;
    g_EventData = -1;
}
