// The encoders' threads: each takes the frames handed to it, scales them,
// converts them to the codec's luma and encodes them, one chunk after
// another, and its packets go into the file in the order of the chunks.
#pragma once

#include <string>

#include "capture/video/video_stream.h"

namespace capture {

// Starts `count` encoders; the first is given `first_codec`, opened for
// chunk 0 (the stream's parameters come from it). False if out of memory or
// a thread could not start, saying why in `error`.
bool start_encoders(VideoStream& video, int count, AVCodecContext* first_codec, std::string& error);

// Hands the next frame (palette indices) to the encoder of its chunk,
// waiting while that encoder has its fill. False, with the reason, once an
// encoder has failed.
bool queue_frame(VideoStream& video, const std::uint8_t* indices, std::string& error);

// Lets the encoders finish every frame they hold and write their last
// packets, then ends their threads. False, with the reason, if one failed.
bool finish_encoders(VideoStream& video, std::string& error);

// Ends the encoders' threads at once, dropping what they hold.
void stop_encoders(VideoStream& video);

} // namespace capture
