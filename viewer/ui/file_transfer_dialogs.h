// The dialog resources of the file-transfer window and its three small dialogs, laid out as the
// resource compiler lays them out; registerFileTransferDialogs() makes them known to the
// program's module once (the viewer's start calls it before the window opens).
#pragma once

#include "windows.h"

namespace ftdialogs {

constexpr WORD kNewFolderDialog = 122;
constexpr WORD kMainDialog = 123;
constexpr WORD kFileExistDialog = 124;

// New-folder and rename dialog.
constexpr int kNameLabel = 1001;
constexpr int kNameEdit = 1002;

// File-exists dialog.
constexpr int kClashPath = 1004;
constexpr int kNewSize = 1005;
constexpr int kExistingSize = 1006;
constexpr int kNewDate = 1007;
constexpr int kExistingDate = 1008;
constexpr int kOverwrite = 1009;
constexpr int kOverwriteAll = 1010;
constexpr int kSkip = 1011;
constexpr int kSkipAll = 1012;
constexpr int kAppend = 1013;
constexpr int kStop = 1031;

// File-transfer window.
constexpr int kLocalFolder = 1015;
constexpr int kLocalList = 1016;
constexpr int kLocalRename = 1017;
constexpr int kLocalMkdir = 1018;
constexpr int kLocalRemove = 1019;
constexpr int kLocalRefresh = 1020;
constexpr int kUpload = 1021;
constexpr int kDownload = 1022;
constexpr int kRemoteFolder = 1023;
constexpr int kRemoteList = 1024;
constexpr int kRemoteRename = 1025;
constexpr int kRemoteMkdir = 1026;
constexpr int kRemoteRemove = 1027;
constexpr int kRemoteRefresh = 1028;
constexpr int kLog = 1029;
constexpr int kProgress = 1030;
constexpr int kCancel = 1031;
constexpr int kSpeed = 1089;

// The icons of the panes' rows.
constexpr WORD kFileIcon = 106;
constexpr WORD kUpIcon = 107;
constexpr WORD kFolderIcon = 108;

void registerFileTransferDialogs();

}  // namespace ftdialogs
