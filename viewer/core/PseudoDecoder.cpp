/*
 * Makes decode throw whatever arguments it is given, reading no input.
 */
#include "viewer/core/PseudoDecoder.h"

#include "viewer/core/Exception.h"

void PseudoDecoder::decode(RfbInputGate*, FrameBuffer*, const Rect*) {
  throw Exception(L"A pseudo-encoding has no rectangle data to decode");
}
