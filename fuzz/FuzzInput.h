// The fuzz targets' input as a stream of bytes; past its end, zeros.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldan::fuzz {

class TByteStream {
public:
    TByteStream(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
    bool More() const { return FPos < FSize; }
    uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
    uint32_t Raw() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

}  // namespace veldan::fuzz
