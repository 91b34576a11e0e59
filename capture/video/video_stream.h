// The state of one video being written, shared by the writer's parts: the
// custom I/O, the codec settings and the encoder thread. A VideoStream owns
// every FFmpeg object it points to and frees them when it is destroyed, on
// every path.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace capture {

// A counting semaphore of a mutex and a condition variable. libstdc++'s
// std::counting_semaphore can miss a wake-up where the system has no futex
// (Windows): the encoder thread then sleeps on a filled frame and the run
// never ends.
class Semaphore {
  public:
    explicit Semaphore(int count) : count_(count) {}
    void acquire() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return count_ > 0; });
        --count_;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_;
};

struct VideoStream {
    VideoStream() = default;
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;
    ~VideoStream();

    std::FILE* out = nullptr;
    std::int64_t base = 0;          // where the container starts in a seekable stream
    std::int64_t read_position = 0; // of the muxer's read-back, from `base`
    int write_errno = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVIOContext* io = nullptr;
    AVPacket* packet = nullptr;
    std::int64_t next_pts = 0;
    bool full_range = false;
    // The caller fills one frame while the encoder thread encodes the other:
    // the effect, the scaling and the encoder's own work on its calling
    // thread run side by side.
    AVFrame* frames[2] = {};
    int filling = 0; // the slot the caller fills next
    Semaphore free_slots{2};
    Semaphore filled{0};
    std::thread encoder;
    bool closing = false; // set before the last release of `filled`
    std::atomic<bool> failed{false};
    std::string encode_error; // set by the encoder thread before `failed`
};

using OwnedVideo = std::unique_ptr<VideoStream>;

// "what: reason", the reason from the failed write if there was one, else
// from FFmpeg's code.
std::string failure(const VideoStream& video, const char* what, int code);

std::string av_error(int code);

} // namespace capture
