// The video writer of a build without FFmpeg's libraries: the options refuse
// the video formats before any of this is reached.
#include "capture/video_writer.h"

namespace capture {

const bool VIDEO_FORMATS = false;

struct VideoStream {};

VideoStream* begin_video(std::FILE*, const VideoSettings&, std::string& error) {
    error = "this build of tilewave-capture has no video formats";
    return nullptr;
}

bool add_video_frame(VideoStream*, const std::uint8_t*, std::string&) { return false; }

bool end_video(VideoStream*, std::string&) { return false; }

void discard_video(VideoStream*) {}

} // namespace capture
