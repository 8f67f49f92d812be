// One viewer side of the file-transfer extension over an in-memory connection to the responder
// on a temporary folder: the capability with its core, a protocol thread that dispatches the
// replies, and a window that records what the core tells it. For the viewer's tests and the
// benchmark, which link viewer_ui.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/FileTransferPipe.h"
#include "testing/FileTransferResponder.h"
#include "testing/support.h"
#include "viewer/core/Exception.h"
#include "viewer/core/RfbInputGate.h"
#include "viewer/core/RfbOutputGate.h"
#include "viewer/ui/FileTransferCapability.h"
#include "viewer/ui/FileTransferCore.h"
#include "viewer/ui/FileTransferInterface.h"

namespace fttest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordingWindow : public FileTransferInterface {
 public:
  int decision = 0;  // the answer to every "target exists" question

  int onTargetFileExists(const FileInfo*, const FileInfo* target, const wchar_t* targetPath) override {
    std::lock_guard<std::mutex> guard(m_lock);
    questions.push_back(std::wstring(targetPath) + L" (" + target->getFileName() + L")");
    return decision;
  }
  void setProgress(uint64_t copied, uint64_t total) override {
    std::lock_guard<std::mutex> guard(m_lock);
    progress.emplace_back(copied, total);
  }
  void showError(const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    errors.push_back(text);
  }
  void showInfo(const wchar_t* text) override {
    std::lock_guard<std::mutex> guard(m_lock);
    infos.push_back(text);
  }
  void onOperationStarted() override {}
  void onOperationFinished(int state, int result) override {
    std::lock_guard<std::mutex> guard(m_lock);
    finished.emplace_back(state, result);
    m_changed.notify_all();
  }
  void showRemoteFileList() override { ++shownRemoteLists; }
  void refreshLocalFileList() override { ++localRefreshes; }
  void refreshRemoteFileList() override { ++remoteRefreshes; }
  void onException(const Exception*) override {}

  // Waits for the count-th finished notice; returns its (state, result).
  std::pair<int, int> waitFinished(size_t count = 1) {
    std::unique_lock<std::mutex> lock(m_lock);
    bool ok = m_changed.wait_for(lock, 20s, [&] { return finished.size() >= count; });
    return ok ? finished[count - 1] : std::make_pair(-1, -1);
  }
  size_t progressCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return progress.size();
  }
  std::vector<std::wstring> Errors() {
    std::lock_guard<std::mutex> guard(m_lock);
    return errors;
  }

  std::vector<std::wstring> questions;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<std::wstring> errors;
  std::vector<std::wstring> infos;
  std::vector<std::pair<int, int>> finished;
  int shownRemoteLists = 0;
  int localRefreshes = 0;
  int remoteRefreshes = 0;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
};

class Session {
 public:
  Session() {
    fs::create_directories(m_root.file("local"));
    fs::create_directories(m_root.file("remote"));
    m_capability->setInterfaces(&m_input, &m_output);
    m_capability->setInterface(&window);
    m_protocol = std::thread([this] { Run(); });
  }
  ~Session() { closeViewer(); }

  // Ends the connection and the viewer's side of it, as closing the viewer does.
  void closeViewer() {
    if (!m_capability) return;
    m_pipe.close();
    m_protocol.join();
    m_capability.reset();
  }

  FileTransferCore* core() { return m_capability->getCore(); }
  FileTransferCapability& capability() { return *m_capability; }
  testing_support::FileTransferResponder& responder() { return m_responder; }
  testing_support::FileTransferPipe& pipe() { return m_pipe; }
  fs::path local(const std::string& relative = "") const { return fs::path(m_root.file("local")) / relative; }
  fs::path remote(const std::string& relative = "") const { return fs::path(m_root.file("remote")) / relative; }
  fs::path rootPath() const { return m_root.path(); }
  std::string connectionError() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_connectionError;
  }

  // Runs an operation to its end as the window does: waits for its finished notice, then hands
  // it back to the core on this thread.
  std::pair<int, int> finish() {
    auto done = window.waitFinished(++m_finishedCount);
    core()->onOperationDone(done.first, done.second);
    return done;
  }

  RecordingWindow window;

 private:
  void Run() {
    try {
      for (;;) {
        uint32_t code = m_input.readUInt32();
        m_capability->onServerMessage(&m_input, code);
      }
    } catch (const Exception& e) {
      // As the engine's error path does.
      m_capability->onConnectionEnded(e.getMessage());
      std::lock_guard<std::mutex> guard(m_lock);
      m_connectionError = std::string(e.getMessage(), e.getMessage() + wcslen(e.getMessage()));
    }
  }

  testing_support::TempRoot m_root;
  testing_support::FileTransferResponder m_responder{m_root.file("remote")};
  testing_support::FileTransferPipe m_pipe{&m_responder};
  RfbInputGate m_input{m_pipe.clientInput()};
  RfbOutputGate m_output{m_pipe.clientOutput()};
  std::unique_ptr<FileTransferCapability> m_capability = std::make_unique<FileTransferCapability>();
  std::thread m_protocol;
  std::mutex m_lock;
  std::string m_connectionError;
  size_t m_finishedCount = 0;
};

// Every file and folder under a folder, with the bytes of each file ("/" for folders).
inline std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string relative = fs::relative(entry.path(), folder).string();
    tree[relative] = entry.is_directory() ? "/" : testing_support::ReadFile(entry.path().string());
  }
  return tree;
}

inline void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testing_support::WriteFile(path.string(), bytes);
}

inline std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

}  // namespace fttest
