// The application-state trail: the last state codes the program went through (7 tunnel login
// succeeded, 8 failed, ...), oldest first. The crash hook writes it into its reports.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kAppStateTrailLength = 64;

// Appends a code; the oldest one goes when the trail is full. Safe from any thread.
void RecordAppState(uint16_t code);
// Copies up to max codes, oldest first, and returns how many. Safe in a signal handler.
size_t CopyAppStateTrail(uint16_t* out, size_t max);
