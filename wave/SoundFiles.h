// The one place that knows the sound file formats: a reader is chosen by the file's content,
// a writer by the name or by the caller's choice. The window (TPCMFile) and the batch program
// both open their files here. A new format is a reader and a writer of its own (ISoundReader,
// ISoundWriter), its lines in SoundFiles.cpp and its row in FileTypes.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sound/AudioFormat.h"
#include "wave/FileTypes.h"
#include "wave/OutputStream.h"
#include "wave/ReadStream.h"
#include "wave/SoundReader.h"
#include "wave/SoundWriter.h"

class IProgressSink;

// Opens Name (or standard input, which Name then only names) and reads its header with the
// reader its first bytes call for; bytes that no format claims are refused with the reason
// WAVE gives them. Pump, when given, keeps the window live while a long header is walked.
std::unique_ptr<ISoundReader> OpenSoundFile(const std::string& Name, TInput Input = TInput::File,
                                            IProgressSink* Pump = nullptr);

// Begins a file of Options.Type (by default the one its name calls for) with Format and, where
// it is known, the DataSize bytes to come; Output StandardOutput writes standard output
// instead. A sound the type cannot hold as it is, a name whose extension no type has, and a
// type that cannot go to a pipe asked to go to one are refused before anything is written.
std::unique_ptr<ISoundWriter> CreateSoundFile(const std::string& Name, const TSoundFormat& Format,
                                              std::optional<uint64_t> DataSize,
                                              TOutput Output = TOutput::ReplaceFile,
                                              const TWriteOptions& Options = {});
