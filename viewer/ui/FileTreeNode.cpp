/*
 * Builds and frees the tree of a copy or delete and turns its nodes into paths. Only the first
 * node of a sibling chain has m_parent set, so each step upwards first walks back to the head with
 * getFirst(). Paths are put together from the top entry down and then placed under a folder.
 */
#include "viewer/ui/FileTreeNode.h"

#include <cwchar>

FileTreeNode::FileTreeNode(const FileInfo& info) : m_info(info) {}

FileTreeNode::FileTreeNode(const FileInfo* files, uint32_t count) : m_info(files[0]) {
  if (count > 1) appendChain(files + 1, count - 1);
}

FileTreeNode::~FileTreeNode() {
  delete m_child;
  // The siblings after this one, without recursing once per sibling.
  FileTreeNode* next = m_next;
  while (next) {
    FileTreeNode* after = next->m_next;
    // Cut off first, or the sibling's own destructor would free the nodes this loop still has to
    // visit.
    next->m_next = nullptr;
    delete next;
    next = after;
  }
}

void FileTreeNode::appendChain(const FileInfo* files, uint32_t count) {
  FileTreeNode* last = this;
  for (uint32_t i = 0; i < count; ++i) {
    auto* node = new FileTreeNode(files[i]);
    node->m_prev = last;
    last->m_next = node;
    last = node;
  }
}

FileTreeNode* FileTreeNode::buildChain(const FileInfo* files, uint32_t count) {
  return count == 0 ? nullptr : new FileTreeNode(files, count);
}

void FileTreeNode::setChild(const FileInfo* files, uint32_t count) {
  // The old chain is freed before files is read, so files must not point into it.
  deleteChild();
  m_child = buildChain(files, count);
  if (m_child) m_child->m_parent = this;
}

void FileTreeNode::deleteChild() {
  delete m_child;
  m_child = nullptr;
}

FileTreeNode* FileTreeNode::getFirst() {
  FileTreeNode* node = this;
  while (node->m_prev) node = node->m_prev;
  return node;
}

FileTreeNode* FileTreeNode::getParent() { return getFirst()->m_parent; }

FileTreeNode* FileTreeNode::getRoot() {
  FileTreeNode* node = this;
  while (node->getParent()) node = node->getParent();
  return node->getFirst();
}

unsigned FileTreeNode::getDepth() {
  // A selected entry has no parent and stays at 1; c in a/b/c passes b and a and gives 3.
  unsigned depth = 1;
  for (FileTreeNode* node = getParent(); node; node = node->getParent()) ++depth;
  return depth;
}

void FileTreeNode::getAbsolutePath(StringStorage* out, wchar_t separator) {
  FileTreeNode* parent = getParent();
  if (!parent) {
    out->setString(m_info.getFileName());
    return;
  }
  parent->getAbsolutePath(out, separator);
  if (!out->endsWith(separator)) out->appendChar(separator);
  out->appendString(m_info.getFileName());
}

namespace {

// Puts a separator between folder and node path where neither brings one: "/home" and "docs/a.txt"
// give "/home/docs/a.txt". An empty folder stands for the root on the remote side, giving
// "/docs/a.txt", while a local path gets nothing in front.
void pathUnder(const wchar_t* folder, FileTreeNode* node, wchar_t separator, StringStorage* out) {
  StringStorage relative;
  node->getAbsolutePath(&relative, separator);
  out->setString(folder);
  bool startsWithSeparator = relative.getLength() > 0 && relative.getString()[0] == separator;
  if (out->isEmpty()) {
    if (separator == L'/' && !startsWithSeparator) out->appendChar(L'/');
  } else if (!out->endsWith(separator) && !startsWithSeparator) {
    out->appendChar(separator);
  }
  out->appendString(relative.getString());
}

}  // namespace

void getRemotePath(const wchar_t* folder, FileTreeNode* node, StringStorage* out) {
  pathUnder(folder, node, L'/', out);
}

void getLocalPath(const wchar_t* folder, FileTreeNode* node, StringStorage* out) {
  pathUnder(folder, node, L'\\', out);
}

bool isPlainFileName(const wchar_t* name) {
  if (!name || !*name) return false;
  // Windows drops trailing dots and blanks, so "..  " would name the parent folder.
  bool onlyDotsAndBlanks = true;
  for (const wchar_t* c = name; *c; ++c) {
    if (*c == L'/' || *c == L'\\' || *c == L':' || *c < 0x20) return false;
    // One other character is enough: "..a" passes, ".." and ". ." do not.
    if (*c != L'.' && *c != L' ') onlyDotsAndBlanks = false;
  }
  return !onlyDotsAndBlanks;
}
