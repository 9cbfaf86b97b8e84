// The private clipboard format "CF_HexText": a 32-bit little-endian count, then the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldan::hexblock {

constexpr const char* kFormatName = "CF_HexText";
constexpr size_t kHeaderSize = 4;

// The largest block the control puts on the clipboard in any one format, the same in the 32-bit
// and the 64-bit control: 1 GiB. It keeps the count field's 32 bits far from wrapping and every
// size below what a 32-bit process can address; larger data is refused, not cut short.
constexpr int64_t kMaxBlockBytes = int64_t(1) << 30;
constexpr bool FitsBlock(int64_t bytes) { return bytes >= 0 && bytes <= kMaxBlockBytes; }

// The bytes a block carries. A block comes from any program, so it is trusted only as far as
// it goes: one shorter than the count field is empty, and a count larger than the bytes that
// follow it is cut down to those bytes.
struct TSpan {
    const uint8_t* Data = nullptr;
    size_t Count = 0;
};

inline TSpan Decode(const uint8_t* block, size_t size) {
    if (!block || size < kHeaderSize) return {};
    const uint32_t count = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                           uint32_t(block[3]) << 24;
    const size_t avail = size - kHeaderSize;
    return TSpan{block + kHeaderSize, count < avail ? size_t(count) : avail};
}

inline void WriteCount(uint8_t* dest, uint32_t count) {
    dest[0] = uint8_t(count);
    dest[1] = uint8_t(count >> 8);
    dest[2] = uint8_t(count >> 16);
    dest[3] = uint8_t(count >> 24);
}

}  // namespace veldan::hexblock
