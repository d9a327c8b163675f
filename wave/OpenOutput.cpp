/*
 * Builds the stream for each TOutput: a replacing file through an unnamed temporary, or standard
 * output.
 */
#include "wave/OpenOutput.h"

#include "wave/ReplacingFile.h"
#include "wave/StandardOutput.h"

std::unique_ptr<TOutputStream> OpenOutput(const std::string& Name, TOutput Output,
                                          ISystem& System) {
  switch (Output) {
    case TOutput::ReplaceFile:
      return std::make_unique<TReplacingFile>(Name, TTemporary::Unnamed, System);
    case TOutput::StandardOutput:
      return std::make_unique<TStandardOutput>(Name, System);
  }
  // Only a value outside TOutput's two members reaches here.
  return nullptr;
}
