// The transforms of a sound held in memory, as the window's commands run them: the batch
// program's stages over the held sound (reverse in place, so the sound needs no second copy),
// paced by the gauge of a pass per channel, with the pump running through the sink. Each
// raises the error the user sees on a sound it cannot transform (an unloaded format, a factor
// outside its range, a result too large) before it allocates or changes anything; the
// registry's rows refer to them, and a caller that must refuse before it shows anything asks a
// row's ResultBytes first.
#pragma once

#include "sound/AudioFormat.h"
#include "sound/Progress.h"

// Plays Sound backwards: frames swap in place, first with last. The bytes of a trailing
// partial frame stay where they are.
void Reverse(TSoundData& Sound, IProgressSink& Progress);

// K times faster (K from 2 to 5): frame f of the result is frame K x f of Sound, whole frames
// only. The result has Sound's format, and room for Room bytes more to be appended without a
// copy.
TSoundData SpeedUp(const TSoundData& Sound, unsigned K, IProgressSink& Progress, uint64_t Room = 0);

// K times slower (K from 2 to 5): K frames on the straight line from each source frame to the
// next, and K copies of the last frame, so the result has FrameCount x K frames.
TSoundData SlowDown(const TSoundData& Sound, unsigned K, IProgressSink& Progress);
