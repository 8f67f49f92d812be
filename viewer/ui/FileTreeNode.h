// One entry of the tree a copy or delete walks. A folder's entries form a chain of siblings whose
// first node points back to the folder; a node owns its child chain and the siblings after it.
#pragma once

#include <cstdint>

#include "viewer/core/FileInfo.h"
#include "viewer/core/StringStorage.h"

class FileTreeNode {
 public:
  // Folders within folders that a walk enters, the selected entries being the first level: far
  // beyond what a Windows path holds, and short of what a listing from the other side could
  // nest without end.
  static constexpr unsigned kMaxDepth = 128;

  explicit FileTreeNode(const FileInfo& info);
  // The first node of a chain of the count entries (count at least 1).
  FileTreeNode(const FileInfo* files, uint32_t count);
  ~FileTreeNode();
  FileTreeNode(const FileTreeNode&) = delete;
  FileTreeNode& operator=(const FileTreeNode&) = delete;

  static FileTreeNode* buildChain(const FileInfo* files, uint32_t count);

  void setChild(const FileInfo* files, uint32_t count);
  void deleteChild();
  FileTreeNode* getChild() const { return m_child; }
  FileTreeNode* getNext() const { return m_next; }
  FileTreeNode* getPrev() const { return m_prev; }
  FileTreeNode* getFirst();
  FileTreeNode* getParent();
  FileTreeNode* getRoot();
  // 1 for a selected entry, one more for each folder it lies in.
  unsigned getDepth();
  const FileInfo* getFileInfo() const { return &m_info; }

  void getAbsolutePath(StringStorage* out, wchar_t separator);

 private:
  void appendChain(const FileInfo* files, uint32_t count);

  FileTreeNode* m_child = nullptr;
  FileTreeNode* m_parent = nullptr;
  FileTreeNode* m_next = nullptr;
  FileTreeNode* m_prev = nullptr;
  FileInfo m_info;
};

// Paths of a node under a folder: the remote side with "/", the local side with "\".
void getRemotePath(const wchar_t* folder, FileTreeNode* node, StringStorage* out);
void getLocalPath(const wchar_t* folder, FileTreeNode* node, StringStorage* out);

// A name that can stand as one path component on either side: not empty, not made of dots and
// blanks only, and without separators, a drive colon or control characters. Names from the other side are checked
// with it before any path is built from them.
bool isPlainFileName(const wchar_t* name);
