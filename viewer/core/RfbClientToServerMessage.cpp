/*
 * Puts one message into the gate's buffer and flushes it under one lock.
 */
#include "viewer/core/RfbClientToServerMessage.h"

#include "viewer/core/AutoLock.h"

void RfbClientToServerMessage::send(RfbOutputGate* output) {
  AutoLock guard(output);
  write(output);
  output->flush();
}
