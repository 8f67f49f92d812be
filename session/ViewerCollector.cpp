/*
 * Holds the list of hosted viewers and splits their end into two steps. The collector's thread
 * notices a destroyed window and calls the wake function; collect then takes the finished viewers
 * out and deletes them. Closing and deleting work on pointers copied out of the list, so the lock
 * is not held during slow calls.
 */
#include "session/ViewerCollector.h"

#include <algorithm>
#include <cwctype>

#include "foundation/CZTLog.h"
#include "viewer/core/AutoLock.h"

namespace {

bool SameAccount(const std::string& a, const std::string& b) {
  // Sizes are compared first, so the walk cannot run past b. The casts keep bytes above 127 from
  // turning negative before towlower.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::towlower(static_cast<unsigned char>(x)) == std::towlower(static_cast<unsigned char>(y));
         });
}

}  // namespace

ViewerCollector::ViewerCollector(std::function<void()> wake) : m_wake(std::move(wake)) {}

ViewerCollector::~ViewerCollector() {
  if (isActive()) {
    terminate();
    // The thread walks m_instances under m_lock, so it must have ended before the viewers and
    // these members go.
    wait();
  }
  destroyAllInstances();
}

void ViewerCollector::terminate() {
  Thread::terminate();
  // Cuts short the wait in execute. It follows the base call because a thread woken earlier could
  // find no stop request and wait again.
  m_event.notify();
}

void ViewerCollector::execute() {
  while (!isTerminating()) {
    // Wakes again each round while a finished viewer is still listed, so a missed wake is made up
    // for about 50 ms later.
    if (hasFinished() && m_wake) m_wake();
    m_event.waitForEvent(kCollectMs);
  }
}

bool ViewerCollector::hasFinished() {
  AutoLock guard(&m_lock);
  return std::any_of(m_instances.begin(), m_instances.end(),
                     [](ViewerInstance* instance) { return instance->getWindow().isDestroyed(); });
}

void ViewerCollector::addInstance(ViewerInstance* instance) {
  AutoLock guard(&m_lock);
  m_instances.push_back(instance);
}

void ViewerCollector::collect() {
  std::vector<ViewerInstance*> finished;
  {
    AutoLock guard(&m_lock);
    // Live viewers move to the front in their old order, which keeps findViewer's first match
    // stable: A, B (destroyed), C becomes A, C and then B.
    auto end = std::stable_partition(m_instances.begin(), m_instances.end(),
                                     [](ViewerInstance* instance) { return !instance->getWindow().isDestroyed(); });
    finished.assign(end, m_instances.end());
    m_instances.erase(end, m_instances.end());
  }
  // Outside the lock: deleting waits for the engine's threads.
  for (ViewerInstance* instance : finished) delete instance;
}

void ViewerCollector::destroyAllInstances() {
  std::vector<ViewerInstance*> all;
  {
    AutoLock guard(&m_lock);
    all.swap(m_instances);
  }
  // All are asked before any wait, so the engines wind down side by side within one shared limit.
  for (ViewerInstance* instance : all) {
    instance->getWindow().destroy();
    instance->requestStop();
  }
  const DWORD start = GetTickCount();
  WindowsEvent pause;
  // The unsigned difference survives a tick wrap: from 4294967000 to 200 gives 496 ms.
  while (GetTickCount() - start < kStopWaitMs &&
         !std::all_of(all.begin(), all.end(), [](ViewerInstance* instance) { return instance->hasStopped(); })) {
    pause.waitForEvent(10);
  }
  for (ViewerInstance* instance : all) {
    if (!instance->hasStopped()) {
      WriteLog(L"the viewer of " + instance->getWindow().getTitle() + L" did not stop in time; left to the exit");
      instance->getWindow().detachReports();
      // Not deleted, because the instance's destructor would wait for the engine's threads without
      // a limit.
      continue;
    }
    delete instance;
  }
}

ViewerInstance* ViewerCollector::findViewer(const std::string& peer) {
  AutoLock guard(&m_lock);
  for (ViewerInstance* instance : m_instances) {
    // A destroyed viewer may stay listed until collect runs, so it is passed over here.
    if (!instance->getWindow().isDestroyed() && SameAccount(instance->getWindow().getPeerId(), peer)) return instance;
  }
  return nullptr;
}

void ViewerCollector::closeViewersOf(const CZTSocketIPv4Callback* channel) {
  closeWhere([channel](ViewerInstance& instance) { return instance.isAttachedTo(channel); });
}

void ViewerCollector::closePlaybackViewers() {
  closeWhere([](ViewerInstance& instance) { return instance.getWindow().isPlayback(); });
}

void ViewerCollector::closeWhere(const std::function<bool(ViewerInstance&)>& chosen) {
  std::vector<ViewerInstance*> closing;
  {
    AutoLock guard(&m_lock);
    for (ViewerInstance* instance : m_instances) {
      if (!instance->getWindow().isDestroyed() && chosen(*instance)) closing.push_back(instance);
    }
  }
  // Outside the lock: a window may ask the agent first. The instances stay, since only this
  // thread deletes them.
  for (ViewerInstance* instance : closing) {
    if (!instance->getWindow().close()) WriteLog(L"the viewer of " + instance->getWindow().getTitle() + L" stays open");
  }
}

size_t ViewerCollector::count() {
  AutoLock guard(&m_lock);
  return m_instances.size();
}

void ViewerCollector::forEach(const std::function<void(ViewerInstance&)>& visit) {
  AutoLock guard(&m_lock);
  // The lock is held during each visit, so a slow one holds up the collector's thread.
  for (ViewerInstance* instance : m_instances) visit(*instance);
}
