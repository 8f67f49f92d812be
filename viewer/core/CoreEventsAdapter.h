// What the engine reports to its window. Every operation has an empty default. The frame-buffer
// calls come from the update notifier's thread with the frame-buffer lock held; the others from
// the protocol thread.
#pragma once

#include "viewer/core/AuthException.h"
#include "viewer/core/Exception.h"
#include "viewer/core/FrameBuffer.h"
#include "viewer/core/Rect.h"
#include "viewer/core/StringStorage.h"

class CoreEventsAdapter {
 public:
  virtual ~CoreEventsAdapter() {}
  virtual void bellReceived() {}
  virtual void cutTextReceived(const StringStorage* /*text*/) {}
  virtual void channelEstablished() {}
  virtual void sessionConnected() {}
  virtual void sessionFinished(const StringStorage* /*message*/) {}
  virtual void authenticationFailed(const AuthException* /*exception*/) {}
  virtual void sessionFailed(const Exception* /*exception*/) {}
  virtual void frameBufferUpdated(const FrameBuffer* /*frameBuffer*/, const Rect* /*rect*/) {}
  virtual void frameBufferResized(const FrameBuffer* /*frameBuffer*/) {}
};
