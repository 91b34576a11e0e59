// The encoder thread: encodes and writes each frame the caller fills while
// the caller fills the next.
#pragma once

#include <string>

#include "capture/video/video_stream.h"

namespace capture {

// Starts the thread; false if it could not start.
bool start_encoder(VideoStream& video);

// Waits until both frames are encoded, then ends the encoder thread.
void stop_encoder(VideoStream& video);

// Hands every packet the encoder has ready to the muxer.
bool drain_packets(VideoStream& video, std::string& error);

} // namespace capture
