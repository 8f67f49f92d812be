// The hosted viewers, and the thread that finds the finished ones every 50 ms. Finished viewers
// are deleted on the main thread (the collector's thread wakes it through the host's window):
// that is where remote-view streams are released too, so a viewer's socket and its stream never
// go at the same moment from two threads.
//
// Threads: additions, searches, closing and deletion on the main thread; the collector's thread
// only looks, under the list's lock, as every walk of the list does. Windows are closed outside
// the lock (a frame may show a question), which is safe because only the main thread deletes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/ViewerInstance.h"
#include "viewer/core/LocalMutex.h"
#include "viewer/core/Thread.h"
#include "viewer/core/WindowsEvent.h"

class ViewerCollector : public Thread {
 public:
  static constexpr DWORD kCollectMs = 50;
  // How long the exit waits for the engines of all viewers to stop.
  static constexpr DWORD kStopWaitMs = 5000;

  // wake: called on the collector's thread when finished viewers wait to be deleted.
  explicit ViewerCollector(std::function<void()> wake);
  // Stops the thread, then destroys every viewer.
  ~ViewerCollector() override;

  void addInstance(ViewerInstance* instance);
  // Deletes the finished viewers.
  void collect();
  // Every viewer is asked to stop; the engines get kStopWaitMs together to end, and viewers whose
  // engine still runs then are left to the process's end (logged) rather than waited for.
  void destroyAllInstances();
  // The first viewer of the peer (compared without case), or null.
  ViewerInstance* findViewer(const std::string& peer);
  // Viewers on the stream (closeViewersOf) and playback viewers are closed: a viewer with a
  // running file transfer asks the agent first and may stay.
  void closeViewersOf(const CZTSocketIPv4Callback* channel);
  void closePlaybackViewers();
  size_t count();
  // The viewers, one at a time under the lock.
  void forEach(const std::function<void(ViewerInstance&)>& visit);

  void terminate() override;

 protected:
  void execute() override;
  void onTerminate() override {}

 private:
  bool hasFinished();
  void closeWhere(const std::function<bool(ViewerInstance&)>& chosen);

  std::function<void()> m_wake;
  LocalMutex m_lock;
  std::vector<ViewerInstance*> m_instances;  // under m_lock
  WindowsEvent m_event;
};
