#include "app/PulseOutput.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// How far the stream runs ahead of the output: short enough that a play is heard at once and a
// stop or a pause within a few tens of milliseconds, long enough for the connection's thread to
// keep it filled on a busy machine. The server asks for more once a request's worth is free.
constexpr pa_usec_t AheadUs = 40'000;
constexpr pa_usec_t RequestUs = 5'000;

pa_sample_format_t SampleFormat(TPulseOutput::TSample Sample) {
  switch (Sample) {
    case TPulseOutput::TSample::U8:
      return PA_SAMPLE_U8;
    case TPulseOutput::TSample::S16:
      return PA_SAMPLE_S16LE;
    case TPulseOutput::TSample::S32:
      return PA_SAMPLE_S32LE;
    case TPulseOutput::TSample::F32:
      return PA_SAMPLE_FLOAT32LE;
  }
  return PA_SAMPLE_INVALID;
}

// The thread that fills the stream asks for a modest real-time priority, below the server's
// own, where the system grants one (as it does to members of the audio group): on a machine
// busy with other work an ordinary thread may wait longer than the buffer lasts. Where it is
// not granted the thread stays as it is.
void RaisePriority() {
  sched_param Param{};
  Param.sched_priority = std::min(5, sched_get_priority_max(SCHED_RR));
  pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &Param);
}

bool Settled(pa_context_state_t State) {
  return State == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(State);
}

}  // namespace

TPulseOutput::TLock::TLock(const TPulseOutput& Output) : Loop(Output.Loop) {
  if (Loop) pa_threaded_mainloop_lock(Loop);
}

TPulseOutput::TLock::~TLock() {
  if (Loop) pa_threaded_mainloop_unlock(Loop);
}

TPulseOutput::TPulseOutput() {
  Loop = pa_threaded_mainloop_new();
  if (!Loop) return;
  if (pa_threaded_mainloop_start(Loop) < 0) {
    pa_threaded_mainloop_free(Loop);
    Loop = nullptr;
    return;
  }
  TLock Held(*this);
  Connect();
}

TPulseOutput::~TPulseOutput() {
  if (!Loop) return;
  {
    TLock Held(*this);
    EndStream();
    Disconnect();
  }
  pa_threaded_mainloop_stop(Loop);
  pa_threaded_mainloop_free(Loop);
}

void TPulseOutput::Connect() {
  pa_proplist* Properties = pa_proplist_new();
  pa_proplist_sets(Properties, PA_PROP_APPLICATION_NAME, "Sonoflex");
  pa_proplist_sets(Properties, PA_PROP_APPLICATION_ICON_NAME, "org.sonoflex.Sonoflex");
  Context =
      pa_context_new_with_proplist(pa_threaded_mainloop_get_api(Loop), "Sonoflex", Properties);
  pa_proplist_free(Properties);
  if (!Context) return;
  pa_context_set_state_callback(Context, &TPulseOutput::ContextState, this);
  // A desktop without a server stays without one: none is started for us.
  if (pa_context_connect(Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Disconnect();
}

void TPulseOutput::Disconnect() {
  if (!Context) return;
  pa_context_set_state_callback(Context, nullptr, nullptr);
  pa_context_disconnect(Context);
  pa_context_unref(Context);
  Context = nullptr;
}

bool TPulseOutput::Connected() {
  if (!Context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(Context))) {
    // The server went away, or was not there at the start: it may be now.
    Disconnect();
    Connect();
  }
  if (!Context) return false;
  while (!Settled(pa_context_get_state(Context))) pa_threaded_mainloop_wait(Loop);
  return pa_context_get_state(Context) == PA_CONTEXT_READY;
}

void TPulseOutput::ContextState(pa_context* Context, void* Self) {
  if (Settled(pa_context_get_state(Context)))
    pa_threaded_mainloop_signal(static_cast<TPulseOutput*>(Self)->Loop, 0);
}

void TPulseOutput::StreamState(pa_stream* Stream, void* Self) {
  auto* Output = static_cast<TPulseOutput*>(Self);
  const pa_stream_state_t State = pa_stream_get_state(Stream);
  if (State == PA_STREAM_FAILED && Output->Failed) Output->Failed();
  if (State != PA_STREAM_CREATING) pa_threaded_mainloop_signal(Output->Loop, 0);
}

void TPulseOutput::StreamWrite(pa_stream* Stream, size_t Bytes, void* Self) {
  auto* Output = static_cast<TPulseOutput*>(Self);
  if (!Output->Raised) {
    RaisePriority();
    Output->Raised = true;
  }
  while (Bytes >= Output->FrameBytes) {
    void* Room = nullptr;
    size_t Size = Bytes;
    if (pa_stream_begin_write(Stream, &Room, &Size) < 0 || !Room) return;
    const size_t Frames = Size / Output->FrameBytes;
    if (Frames == 0) {
      pa_stream_cancel_write(Stream);
      return;
    }
    if (!Output->Fill(static_cast<uint8_t*>(Room), Frames))
      std::memset(Room, Output->Silence, Frames * Output->FrameBytes);
    if (pa_stream_write(Stream, Room, Frames * Output->FrameBytes, nullptr, 0, PA_SEEK_RELATIVE) <
        0)
      return;
    Bytes -= Frames * Output->FrameBytes;
    Output->WrittenFrames += Frames;
  }
}

bool TPulseOutput::Open(const TFormat& Format, TFill NewFill, TFailed NewFailed) {
  if (!Loop) return false;
  TLock Held(*this);
  EndStream();
  if (!Connected()) return false;
  const pa_sample_spec SampleLayout{SampleFormat(Format.Sample), Format.Rate,
                                    static_cast<uint8_t>(Format.Channels)};
  if (Format.Channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&SampleLayout)) return false;
  // WAVE's order of the channels, which the sound's frames hold them in.
  pa_channel_map Map;
  if (!pa_channel_map_init_extend(&Map, Format.Channels, PA_CHANNEL_MAP_WAVEEX)) return false;
  Stream = pa_stream_new(Context, "Sonoflex", &SampleLayout, &Map);
  if (!Stream) return false;
  Fill = std::move(NewFill);
  Failed = std::move(NewFailed);
  Current = Format;
  FrameBytes = pa_frame_size(&SampleLayout);
  Silence = Format.Sample == TSample::U8 ? 0x80 : 0;
  WrittenFrames = 0;
  LastPlayed = 0;
  pa_stream_set_state_callback(Stream, &TPulseOutput::StreamState, this);
  pa_stream_set_write_callback(Stream, &TPulseOutput::StreamWrite, this);
  pa_buffer_attr Buffer;
  Buffer.maxlength = static_cast<uint32_t>(-1);
  Buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(AheadUs, &SampleLayout));
  Buffer.prebuf = static_cast<uint32_t>(-1);
  Buffer.minreq = static_cast<uint32_t>(pa_usec_to_bytes(RequestUs, &SampleLayout));
  Buffer.fragsize = static_cast<uint32_t>(-1);
  // The latency asked for is the whole way to the output, the sink's own buffer included; the
  // timing is interpolated between the server's reports, so the clock reads true at any moment.
  const auto Flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(Stream, nullptr, &Buffer, Flags, nullptr, nullptr) < 0) {
    EndStream();
    return false;
  }
  pa_stream_state_t State;
  while ((State = pa_stream_get_state(Stream)) == PA_STREAM_CREATING)
    pa_threaded_mainloop_wait(Loop);
  if (State != PA_STREAM_READY) {
    EndStream();
    return false;
  }
  return true;
}

void TPulseOutput::Close() {
  if (!Loop) return;
  TLock Held(*this);
  EndStream();
}

void TPulseOutput::EndStream() {
  if (!Stream) return;
  pa_stream_set_state_callback(Stream, nullptr, nullptr);
  pa_stream_set_write_callback(Stream, nullptr, nullptr);
  pa_stream_disconnect(Stream);
  pa_stream_unref(Stream);
  Stream = nullptr;
  Fill = nullptr;
  Failed = nullptr;
}

std::optional<TPulseOutput::TFormat> TPulseOutput::Format() const {
  if (!Stream) return std::nullopt;
  return Current;
}

uint64_t TPulseOutput::Played() {
  if (!Stream) return 0;
  // The server's own interpolation (pa_stream_get_time) runs on from the moment the stream is
  // ready, before the output has taken a frame of it; the output's own count does not.
  const pa_timing_info* Timing = pa_stream_get_timing_info(Stream);
  if (Timing && !Timing->read_index_corrupt && Timing->read_index >= 0) {
    const pa_sample_spec SampleLayout = *pa_stream_get_sample_spec(Stream);
    int64_t Us = static_cast<int64_t>(
                     pa_bytes_to_usec(static_cast<uint64_t>(Timing->read_index), &SampleLayout)) -
                 static_cast<int64_t>(Timing->sink_usec);
    if (Timing->playing) Us += static_cast<int64_t>(pa_timeval_age(&Timing->timestamp));
    if (Us > 0) {
      const uint64_t Frames = static_cast<uint64_t>(Us) * Current.Rate / 1'000'000;
      LastPlayed = std::max(LastPlayed, std::min(Frames, WrittenFrames));
    }
  }
  if (pa_operation* Asked = pa_stream_update_timing_info(Stream, nullptr, nullptr))
    pa_operation_unref(Asked);
  return LastPlayed;
}
