// The common base of audio file kinds (the sound record itself is in sound/AudioFormat.h).
#pragma once

#include "wave/FileUtils.h"

class TAudioFile : public TFile {
 public:
  using TFile::TFile;
};
