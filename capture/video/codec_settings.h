// Which encoder writes each video format, with which settings.
#pragma once

#include <string>

#include "capture/video/video_stream.h"
#include "capture/video_writer.h"

namespace capture {

// The muxer's name for the container.
const char* muxer_of(Format container);

// The muxer's options for the container, for the caller to free; faststart
// only where the file can be read back.
AVDictionary* muxer_options(Format container, bool can_read_back);

// Opens video.codec with the settings' size, rate and the format's
// settings; on failure says why in `error`.
bool open_encoder(VideoStream& video, const VideoSettings& settings, std::string& error);

} // namespace capture
