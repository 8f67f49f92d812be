// Which file-transfer operations both sides announced: a flag is set when every code it needs is
// enabled in its capability list (see the table in OperationSupport.cpp).
#pragma once

#include "viewer/core/CapsContainer.h"

class OperationSupport {
 public:
  OperationSupport();
  OperationSupport(const CapsContainer* clientCaps, const CapsContainer* serverCaps);
  OperationSupport(const OperationSupport& other) = default;
  OperationSupport& operator=(const OperationSupport& other) = default;

  bool isFileListSupported() const { return m_fileList; }
  bool isUploadSupported() const { return m_upload; }
  bool isDownloadSupported() const { return m_download; }
  bool isRenameSupported() const { return m_rename; }
  bool isRemoveSupported() const { return m_remove; }
  bool isMkDirSupported() const { return m_mkdir; }
  bool isCompressionSupported() const { return m_compression; }
  bool isMD5Supported() const { return m_md5; }
  bool isDirSizeSupported() const { return m_dirSize; }

 private:
  bool m_fileList = false;
  bool m_upload = false;
  bool m_download = false;
  bool m_rename = false;
  bool m_remove = false;
  bool m_mkdir = false;
  bool m_compression = false;
  bool m_md5 = false;
  bool m_dirSize = false;
};
