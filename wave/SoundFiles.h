// The one place that knows the sound file formats: a reader is chosen by the file's content,
// a writer by the name or by the caller's choice. The window (TPCMFile) and the batch program
// both open their files here. A new format is a reader and a writer of its own (ISoundReader,
// ISoundWriter) and its lines in SoundFiles.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "sound/AudioFormat.h"
#include "wave/OutputStream.h"
#include "wave/ReadStream.h"
#include "wave/SoundReader.h"
#include "wave/SoundWriter.h"

class IProgressSink;

// The formats sound files are written in.
enum class TFileType { Wave };

// Opens Name (or standard input, which Name then only names) and reads its header with the
// reader its first bytes call for; bytes that no format claims are refused with the reason
// WAVE gives them. Pump, when given, keeps the window live while a long header is walked.
std::unique_ptr<ISoundReader> OpenSoundFile(const std::string& Name, TInput Input = TInput::File,
                                            IProgressSink* Pump = nullptr);

// The type a file named Name is written in.
TFileType FileTypeForName(const std::string& Name);

// Begins a file of Type (by default the one its name calls for) with Format and, where it is
// known, the DataSize bytes to come; Output StandardOutput writes standard output instead.
// A format the type cannot hold truly is refused before the file system is touched.
std::unique_ptr<ISoundWriter> CreateSoundFile(const std::string& Name, const TSoundFormat& Format,
                                              std::optional<uint64_t> DataSize,
                                              TOutput Output = TOutput::ReplaceFile,
                                              std::optional<TFileType> Type = std::nullopt);
