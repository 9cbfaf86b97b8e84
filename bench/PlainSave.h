// The baseline the save benchmarks compare against: a plain write, flush and rename.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace veldan::bench {

// A temporary file beside the target, written, flushed to disk, renamed over it; check(ok, what)
// is the benchmark's own way of giving up.
inline void PlainReplace(const std::string& path, const uint8_t* data, size_t size,
                         void (*check)(bool ok, const char* what)) {
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    check(f != nullptr, "creating the plain temporary file");
    check(std::fwrite(data, 1, size, f) == size, "the plain write");
    check(std::fflush(f) == 0 && fsync(fileno(f)) == 0, "flushing the plain write");
    check(std::fclose(f) == 0, "closing the plain write");
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    check(!ec, "the plain rename");
}

}  // namespace veldan::bench
