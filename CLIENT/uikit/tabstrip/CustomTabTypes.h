#pragma once

#include "NotifyHeader.h"

// Style bits of the scrolling tab strip (CCustomTabCtrl::ModifyStyle changes them at run time).
constexpr DWORD TABSTYLE_FIXED_WIDTH = 0x0001;       // every tab as wide as the widest label needs
constexpr DWORD TABSTYLE_FOUR_BUTTONS = 0x0002;      // first, previous, next, last instead of previous, next
constexpr DWORD TABSTYLE_AUTO_HIDE_BUTTONS = 0x0004; // no scroll buttons while fewer than two tabs or all fit
constexpr DWORD TABSTYLE_TOOLTIPS = 0x0008;
constexpr DWORD TABSTYLE_MULTI_HIGHLIGHT = 0x0010; // Ctrl+click highlights further tabs
constexpr DWORD TABSTYLE_EDIT_LABELS = 0x0020;     // double-clicking the selected tab edits its label
constexpr DWORD TABSTYLE_DRAG_MOVE = 0x0040;
constexpr DWORD TABSTYLE_DRAG_COPY = 0x0080; // dragging with Ctrl inserts a copy

// Notification codes (NMHDR::code).
constexpr UINT TABNOTIFY_CLICK = 1;
constexpr UINT TABNOTIFY_RIGHT_CLICK = 2;
constexpr UINT TABNOTIFY_SELECTION_CHANGED = 3;
constexpr UINT TABNOTIFY_HIGHLIGHT_CHANGED = 4;
constexpr UINT TABNOTIFY_ITEM_MOVED = 5;
constexpr UINT TABNOTIFY_ITEM_COPIED = 6;
// A non-zero answer refuses the typed label and keeps the editor open.
constexpr UINT TABNOTIFY_LABEL_UPDATE = 7;
constexpr UINT TABNOTIFY_OUT_OF_MEMORY = 8;

// Results of ItemFromPoint that name no tab.
constexpr int TABHIT_FIRST_BUTTON = -1;
constexpr int TABHIT_PREV_BUTTON = -2;
constexpr int TABHIT_NEXT_BUTTON = -3;
constexpr int TABHIT_LAST_BUTTON = -4;
constexpr int TABHIT_NOWHERE = -5;

// Results of the operations; 0 is success.
constexpr int TABERR_OUT_OF_MEMORY = -1;
constexpr int TABERR_BAD_INDEX = -2;
constexpr int TABERR_NO_EDIT_STYLE = -3;
constexpr int TABERR_NO_MULTI_HIGHLIGHT = -4;
constexpr int TABERR_NOT_SELECTED = -5;
constexpr int TABERR_ALREADY_EDITING = -6;
constexpr int TABERR_TEXT_TOO_LONG = -7;
constexpr int TABERR_NO_TOOLTIP_STYLE = -8;
constexpr int TABERR_TOOLTIP_CREATE = -9;

// Longest label in GBK bytes; the record's text field keeps it with its terminator.
constexpr int kTabLabelMaxBytes = 29;

// lParam of every notification. For a negative nItem only hdr, nItem and ptMouse are set.
struct TabNotifyRecord {
    NMHDR hdr;
    std::int32_t nItem;
    char szText[32]; // GBK, NUL-terminated
    DWORD dwData;
    RECT rcText;
    POINT ptMouse; // client coordinates for clicks, selection and highlight; (0, 0) otherwise
    BOOL bSelected;
    BOOL bHighlighted;
};
