#pragma once
// The program's private message ids: offsets from WM_USER, one table for every sender and
// receiver (frame messages, editor requests, link notices).
constexpr int WM_USER = 0x0400;

// Link notices.
constexpr int WM_PARAM_VALUE_READ = WM_USER + 7;
constexpr int WM_SCOPE_DATA = WM_USER + 119;

// Frame messages (wParam, lParam as listed at CMainFrame::SendFrameMessage).
constexpr int WM_TREE_SELECT_LK = WM_USER + 101;
constexpr int WM_TREE_SELECT_RV = WM_USER + 102;
constexpr int WM_TREE_SELECT_GZ = WM_USER + 103;
constexpr int WM_SHOW_SMOOTH_FILTER = WM_USER + 139;
constexpr int WM_SHOW_PARA_COMPARE = WM_USER + 142;
constexpr int WM_SET_RIBBON_CATEGORY = WM_USER + 146;

// Requests to the parameter editor, by their purpose (the command handlers call the handler of
// each).
constexpr int WM_LIST_EDIT_COMMIT = WM_USER + 104;      // OnCommitEdit
constexpr int WM_PARAM_OPEN_DB = WM_USER + 105;
constexpr int WM_PARAM_SAVE = WM_USER + 106;
constexpr int WM_PARAM_WRITE = WM_USER + 107;           // OnWriteParams
constexpr int WM_PARAM_READ = WM_USER + 108;            // OnReadParams
constexpr int WM_PARAM_CHECK_ALL = WM_USER + 109;       // OnCheckAll
constexpr int WM_PARAM_UNCHECK_ALL = WM_USER + 110;     // OnUncheckAll
constexpr int WM_PARAM_MODBUS_EXCEPTION = WM_USER + 111; // OnModbusException
constexpr int WM_PARAM_COMPARE_DEFAULTS = WM_USER + 120;
constexpr int WM_PARAM_WRITE_DEFAULTS = WM_USER + 141;
