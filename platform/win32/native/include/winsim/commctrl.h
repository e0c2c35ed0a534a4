// winsim: common-control names and list-view messages (comctl32 subset; the list views are the host's own).
#pragma once

#include "winsim/types.h"
#include "winsim/window.h"

#define WC_LISTVIEWA "SysListView32"

#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)

#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002

#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002

#define ListView_GetItemCount(hwnd) ((int)SendMessageA((hwnd), LVM_GETITEMCOUNT, 0, 0))
#define ListView_GetNextItem(hwnd, i, flags) \
  ((int)SendMessageA((hwnd), LVM_GETNEXTITEM, (WPARAM)(int)(i), MAKELPARAM((flags), 0)))
