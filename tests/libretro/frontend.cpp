// A frontend of the tests' own for a libretro core: runs it without content
// for a number of frames and writes each frame handed over, 320 x 200
// XRGB8888 pixels as 32-bit little-endian words, one after the other.
// usage: frontend CORE OUTPUT RUNS [--save-after K --load-after L]
// --save-after K keeps the state after run K; --load-after L (L > K) loads
// it after run L, once a truncated copy of it has been refused. Exits 0
// when the core loaded, ran and took what it was given as it should.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core_host.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 8) {
        std::fprintf(stderr, "usage: frontend CORE OUTPUT RUNS [--save-after K --load-after L]\n");
        return 2;
    }
    const long runs = std::strtol(argv[3], nullptr, 10);
    long save_after = -1;
    long load_after = -1;
    if (argc == 8) {
        save_after = std::strtol(argv[5], nullptr, 10);
        load_after = std::strtol(argv[7], nullptr, 10);
    }
    std::string error;
    core_host::Core core = core_host::open_core(argv[1], error);
    if (core.handle == nullptr) {
        std::fprintf(stderr, "frontend: %s\n", error.c_str());
        return 1;
    }
    if (!core_host::start(core)) {
        std::fprintf(stderr, "frontend: the core did not load\n");
        return 1;
    }
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::vector<unsigned char> state;
    int status = 0;
    const auto& r = core_host::record();
    for (long n = 1; n <= runs; ++n) {
        core.run();
        if (r.width != 320 || r.height != 200) {
            std::fprintf(stderr, "frontend: run %ld handed %u x %u\n", n, r.width, r.height);
            status = 1;
            break;
        }
        for (const std::uint32_t pixel : r.frame) {
            const unsigned char bytes[4] = {
                static_cast<unsigned char>(pixel), static_cast<unsigned char>(pixel >> 8),
                static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 24)};
            std::fwrite(bytes, 1, 4, out);
        }
        if (n == save_after) {
            state = core_host::save(core);
            if (state.empty()) {
                std::fprintf(stderr, "frontend: no state after run %ld\n", n);
                status = 1;
            }
        }
        if (n == load_after) {
            if (core.unserialize(state.data(), state.size() - 1)) {
                std::fprintf(stderr, "frontend: a truncated state was taken\n");
                status = 1;
            }
            if (!core.unserialize(state.data(), state.size())) {
                std::fprintf(stderr, "frontend: the state was refused\n");
                status = 1;
            }
        }
    }
    std::fclose(out);
    core_host::close_core(core);
    return status;
}
