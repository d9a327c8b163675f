// Rubber Band's R3 ("finer") engine in its real-time mode, which streams in bounded memory: the
// tempo and the pitch of a sound apart, its start delay compensated.
#pragma once

#include <cstdint>
#include <functional>

#include "transform/EngineStage.h"

// Time Stretch times as long, the pitch Pitch times as high; Formants keeps the spectral
// envelope (a voice's timbre) where the pitch moves. Frames: the length it is trimmed to.
TEngineRule StretchRule(double Stretch, double Pitch, bool Formants,
                        std::function<uint64_t(uint64_t)> Frames);
