# The benchmarks' own release build of tilewave, with presentation logging,
# in $BUILD_DIR (default build-bench/). Source it from the source tree's top.
# shellcheck shell=bash disable=SC2034 # build is for the caller
#
#   bench_build TARGET...  configures the build once and builds TARGETs;
#                          sets build to its folder

bench_build() { # TARGET...
    build=${BUILD_DIR:-build-bench}
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTILEWAVE_RECORD_PRESENTS=ON \
          -DTILEWAVE_TESTS=OFF >/dev/null
    cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "$@" >/dev/null
}
