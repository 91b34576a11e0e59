/*
 * Writes one looping GIF through giflib: begin_gif, then add_gif_frame for each frame, then
 * end_gif, all on one GifStream. giflib passes its bytes to write_to_stream, which finds the
 * GifStream in UserData and sends them to the open FILE. begin_gif writes the global palette, so
 * frames carry only a delay and indices. The FILE stays the caller's and is not closed here.
 */
#include <gif_lib.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "capture/writers.h"
#include "display/display.h"
#include "output/file_system.h"
#include "output/messages.h"

namespace capture {

struct GifStream {
    GifFileType* gif = nullptr;
    std::FILE* out = nullptr;
    int width = 0;
    int height = 0;
    int write_error = 0; // errno of a failed write, or 0
};

namespace {

int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* stream = static_cast<GifStream*>(gif->UserData);
    const std::size_t written =
        file_system::write_to(stream->out, bytes, static_cast<std::size_t>(length));
    // Only the first failure's errno is kept, since later ones may just follow from it. The short
    // count returned is how giflib learns of the failure.
    if (written != static_cast<std::size_t>(length) && stream->write_error == 0) {
        stream->write_error = errno;
    }
    return static_cast<int>(written);
}

// The reason a giflib call failed: the errno of a failed write (giflib only
// guesses at one), or giflib's own.
std::string gif_error(const GifStream& stream, int code) {
    if (stream.write_error != 0) {
        return std::strerror(stream.write_error);
    }
    if (code == E_GIF_ERR_NOT_ENOUGH_MEM) {
        out_of_memory();
    }
    const char* text = GifErrorString(code);
    return std::string("GIF error: ") + (text != nullptr ? text : "unknown error");
}

} // namespace

GifStream* begin_gif(std::FILE* out, const Palette& palette, int width, int height,
                     std::string& error) {
    auto* stream = new (std::nothrow) GifStream;
    if (stream == nullptr) {
        out_of_memory();
    }
    stream->out = out;
    stream->width = width;
    stream->height = height;
    int code = 0;
    stream->gif = EGifOpen(stream, write_to_stream, &code);
    if (stream->gif == nullptr) {
        error = gif_error(*stream, code);
        delete stream;
        return nullptr;
    }
    GifColorType colors[platform::dac::ENTRIES];
    for (int i = 0; i < platform::dac::ENTRIES; ++i) {
        colors[i] = GifColorType{palette[i].red, palette[i].green, palette[i].blue};
    }
    ColorMapObject* map = GifMakeMapObject(platform::dac::ENTRIES, colors);
    if (map == nullptr) {
        out_of_memory();
    }
    // The extensions used here belong to GIF89a. The version goes out with the screen descriptor,
    // so it must be set before it.
    EGifSetGifVersion(stream->gif, true);
    bool ok = EGifPutScreenDesc(stream->gif, width, height, 8, 0, map) == GIF_OK;
    // giflib made its own copy of the map, so this one is freed whether or not the call worked.
    GifFreeMapObject(map);
    // NETSCAPE2.0 application extension: loop for ever.
    static const GifByteType loop_name[] = "NETSCAPE2.0";
    // Sub-block 1 with a two-byte loop count, where 0 means no end. The length 11 below leaves out
    // the NUL that ends loop_name.
    static const GifByteType loop_forever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(stream->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(stream->gif, 11, loop_name) == GIF_OK &&
         EGifPutExtensionBlock(stream->gif, 3, loop_forever) == GIF_OK &&
         EGifPutExtensionTrailer(stream->gif) == GIF_OK;
    if (!ok) {
        // The error must be read before the close, which frees the GifFileType.
        error = gif_error(*stream, stream->gif->Error);
        EGifCloseFile(stream->gif, &code);
        delete stream;
        return nullptr;
    }
    return stream;
}

bool add_gif_frame(GifStream* stream, const std::uint8_t* indices, int delay_cs,
                   std::string& error) {
    GraphicsControlBlock control{};
    // Each frame covers the whole screen with opaque pixels, so the one before needs no clearing.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay_cs;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(stream->gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(stream->gif, 0, 0, stream->width, stream->height, false, nullptr) ==
                  GIF_OK;
    // Rows are packed without padding: row 2 of a 320-wide frame starts at byte 640. The first
    // failed row ends the loop.
    for (int y = 0; ok && y < stream->height; ++y) {
        // giflib takes the row as writable; it does not change it.
        auto* row =
            const_cast<GifPixelType*>(indices + static_cast<std::ptrdiff_t>(y) * stream->width);
        ok = EGifPutLine(stream->gif, row, stream->width) == GIF_OK;
    }
    if (!ok) {
        error = gif_error(*stream, stream->gif->Error);
    }
    return ok;
}

bool end_gif(GifStream* stream, std::string& error) {
    int code = 0;
    // The handle is gone after the close, so the error comes back through code. The stream is
    // deleted on either outcome and must not be used again.
    const bool ok = EGifCloseFile(stream->gif, &code) == GIF_OK;
    if (!ok) {
        error = gif_error(*stream, code);
    }
    delete stream;
    return ok;
}

} // namespace capture
