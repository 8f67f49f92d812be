/*
 * Works out from the two capability lists which file-transfer operations may be offered. The
 * default constructor leaves them all off.
 */
#include "viewer/ui/OperationSupport.h"

#include "viewer/ui/FileTransferMessages.h"

namespace {

struct Requirement {
  bool OperationSupport::*flag;
  uint32_t clientCode;  // 0: none needed
  uint32_t serverCode;
};

}  // namespace

OperationSupport::OperationSupport() {}

OperationSupport::OperationSupport(const CapsContainer* clientCaps, const CapsContainer* serverCaps) {
  const Requirement kTable[] = {
      {&OperationSupport::m_fileList, ft::kFileListRequest, ft::kFileListReply},
      {&OperationSupport::m_rename, ft::kMoveRequest, ft::kMoveReply},
      {&OperationSupport::m_remove, ft::kRemoveRequest, ft::kRemoveReply},
      {&OperationSupport::m_mkdir, ft::kMkdirRequest, ft::kMkdirReply},
      {&OperationSupport::m_compression, ft::kCompressionSupportRequest, ft::kCompressionSupportReply},
      {&OperationSupport::m_md5, ft::kMd5Request, ft::kMd5Reply},
      {&OperationSupport::m_dirSize, ft::kDirSizeRequest, ft::kDirSizeReply},
  };
  // Each row's member pointer picks the flag to set, so a new operation needs only a new row. The
  // remove rule below must stay after the loop, as it reads two finished flags.
  for (const Requirement& row : kTable) {
    this->*row.flag = clientCaps->isEnabled(row.clientCode) && serverCaps->isEnabled(row.serverCode);
  }
  // Removing walks folders, so it needs listings too.
  m_remove = m_remove && m_fileList;
  // These two do not depend on the lists.
  m_upload = true;
  m_download = true;
}
