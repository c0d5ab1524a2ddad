#pragma once
// Reading and checking the metadata objects of write_frame and write_step_frame, on the
// JavaScript thread, before any job exists.

#include "recording_addon/frame_storage.h"
#include "recording_addon/uxp_addon_api.h"

namespace inkreel {

FrameWriteRequest ReadFrameWriteRequest(addon_env env, addon_value value);
FrameWriteRequest ReadStepFrameRequest(addon_env env, addon_value value);
// Normalises the storage pair in place and checks it against the quality preset.
void CheckFrameQualityPreset(FrameWriteRequest& request);

// The steady clock in milliseconds, from the performance counter.
double MonotonicNowMilliseconds();
// The counter-to-nanoseconds step, separated so the arithmetic can be checked with any frequency.
std::uint64_t PerformanceCountToNanoseconds(std::uint64_t count, std::uint64_t frequency);

}  // namespace inkreel
