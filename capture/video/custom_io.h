// libavformat's I/O through the caller's stream: every byte goes to the
// open FILE, so its file handling (temporary name, rename, removal) applies
// unchanged, and the faststart read-back reads the same file.
#pragma once

#include "capture/video/video_stream.h"

namespace capture {

// A regular file, not opened for appending: the muxer may go back and write
// an index or sizes. Sets video.base to where the container starts.
bool seekable(VideoStream& video);

// Whether the stream's file can also be read, as the faststart read-back needs.
bool readable(std::FILE* out);

// Gives video.format its I/O onto video.out (seeking where `can_seek`);
// false when out of memory.
bool attach_io(VideoStream& video, bool can_seek);

// Frees the I/O context and its buffer.
void free_io(AVIOContext*& io);

} // namespace capture
