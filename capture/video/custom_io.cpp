/*
 * Routes libavformat's writes, seeks and faststart read-back through the caller's FILE. Offsets
 * that the muxer sees count from the start of the container, so the seek and read callbacks
 * convert them with `base`; seekable() sets it and has to run before the first byte is written.
 * attach_io() then installs the callbacks, with the VideoStream itself as their shared state. The
 * read-back gets a second context with a position of its own, apart from that of the FILE.
 */
#include "capture/video/custom_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "output/file_system.h"

namespace capture {

namespace {

constexpr int IO_BUFFER_BYTES = 1 << 16;

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const std::uint8_t*;
#else
using WrittenBytes = std::uint8_t*;
#endif

// The write callback of libavformat's custom I/O: everything goes to the
// caller's stream.
int write_bytes(void* opaque, WrittenBytes bytes, int size) {
    auto* video = static_cast<VideoStream*>(opaque);
    if (file_system::write_to(video->out, bytes, static_cast<std::size_t>(size)) !=
        static_cast<std::size_t>(size)) {
        // A short write may leave errno at 0, and AVERROR(0) would read as success, so EIO takes
        // its place.
        video->write_errno = errno != 0 ? errno : EIO;
        return AVERROR(video->write_errno);
    }
    return size;
}

std::int64_t seek_bytes(void* opaque, std::int64_t offset, int whence) {
    auto* video = static_cast<VideoStream*>(opaque);
    // AVSEEK_FORCE is a flag or'ed into `whence`; left in, it would defeat the comparisons below.
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        // fstat does not count bytes still in stdio's buffer, so they are flushed first.
        if (!file_system::flush(video->out) || fstat(fileno(video->out), &status) != 0) {
            return AVERROR(errno);
        }
        return status.st_size - video->base;
    }
    // Only SEEK_SET counts from the container's start. With `base` 100, offset 40 seeks to byte
    // 140 of the file and 40 is returned.
    const off_t target =
        whence == SEEK_SET ? static_cast<off_t>(video->base + offset) : static_cast<off_t>(offset);
    if (fseeko(video->out, target, whence) != 0) {
        return AVERROR(errno);
    }
    return ftello(video->out) - video->base;
}

// The read-back of faststart: once the whole MP4 is written, the muxer
// reads it again through a context of its own and moves it up to make room
// for the index in front. It reads ahead of where it writes, so what stdio
// still holds back is never what it reads.
int read_bytes(void* opaque, std::uint8_t* bytes, int size) {
    auto* video = static_cast<VideoStream*>(opaque);
    const std::int64_t got =
        file_system::read_at(fileno(video->out), bytes, static_cast<std::size_t>(size),
                             video->base + video->read_position);
    if (got < 0) {
        return AVERROR(errno);
    }
    // libavformat expects AVERROR_EOF at the end of the data, not a count of 0.
    if (got == 0) {
        return AVERROR_EOF;
    }
    video->read_position += got;
    return static_cast<int>(got);
}

std::int64_t seek_read(void* opaque, std::int64_t offset, int whence) {
    auto* video = static_cast<VideoStream*>(opaque);
    whence &= ~AVSEEK_FORCE;
    struct stat status {};
    if (whence == AVSEEK_SIZE || whence == SEEK_END) {
        if (fstat(fileno(video->out), &status) != 0) {
            return AVERROR(errno);
        }
    }
    // Meaningful only for AVSEEK_SIZE and SEEK_END; otherwise `status` is still zero and `size`
    // goes unused.
    const std::int64_t size = status.st_size - video->base;
    if (whence == AVSEEK_SIZE) {
        return size;
    }
    // Only the number changes here; read_bytes() passes it on with its next read.
    video->read_position = whence == SEEK_SET   ? offset
                           : whence == SEEK_CUR ? video->read_position + offset
                                                : size + offset;
    return video->read_position;
}

// The muxer's only other stream: the MP4 read back for faststart.
int open_read_back(AVFormatContext* format, AVIOContext** io, const char*, int flags,
                   AVDictionary**) {
    auto* video = static_cast<VideoStream*>(format->opaque);
    if ((flags & AVIO_FLAG_WRITE) != 0) {
        return AVERROR(ENOSYS);
    }
    // read_bytes() goes through the descriptor, which cannot see what stdio still buffers.
    if (std::fflush(video->out) != 0) {
        video->write_errno = errno;
        return AVERROR(errno);
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    *io = buffer == nullptr ? nullptr
                            : avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, video, read_bytes,
                                                 nullptr, seek_read);
    // Without a context nothing else owns the buffer, so it is freed here; av_free accepts null.
    if (*io == nullptr) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    video->read_position = 0;
    return 0;
}

int close_read_back(AVFormatContext*, AVIOContext* io) {
    free_io(io);
    return 0;
}

} // namespace

bool seekable(VideoStream& video) {
    if (!file_system::can_seek(fileno(video.out))) {
        return false;
    }
    // ftello gives -1 on failure, which the check below turns into false.
    video.base = ftello(video.out);
    return video.base >= 0;
}

bool readable(std::FILE* out) { return file_system::readable(fileno(out)); }

bool attach_io(VideoStream& video, bool can_seek) {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(IO_BUFFER_BYTES));
    if (buffer != nullptr) {
        // The context keeps the address of `video`, which therefore has to outlive it.
        video.io = avio_alloc_context(buffer, IO_BUFFER_BYTES, 1, &video, nullptr, write_bytes,
                                      can_seek ? seek_bytes : nullptr);
    }
    if (video.io == nullptr) {
        av_free(buffer);
        return false;
    }
    video.io->seekable = can_seek ? AVIO_SEEKABLE_NORMAL : 0;
    video.format->pb = video.io;
    // Tells libavformat that `pb` is the caller's, so it does not close it; free_io() releases it.
    video.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    video.format->opaque = &video;
    video.format->io_open = open_read_back;
    video.format->io_close2 = close_read_back;
    return true;
}

void free_io(AVIOContext*& io) {
    if (io != nullptr) {
        // Freed through the context because libavformat may have replaced the buffer first
        // allocated, and before the context, which does not free it.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

} // namespace capture
