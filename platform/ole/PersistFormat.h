// The control's persisted property stream: a versioned, checksummed record list, with an
// encoder and a decoder that validates every field. Portable (no Windows headers) so the
// decoder can be fuzzed natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace veldan::ole {

enum class TPersistKind : uint8_t {
    Bool = 1,    // one byte, 0 or 1
    Int32 = 2,   // long
    UInt8 = 3,   // unsigned char
    Int16 = 4,   // short
    UInt32 = 5,  // colours
    String = 6,  // UTF-16 code units
    Font = 7,    // a font description
};

struct TPersistFont {
    std::u16string Name;
    int64_t Size = 0;  // ten-thousandths of a point
    bool Bold = false, Italic = false, Underline = false, Strikethrough = false;
    uint8_t Charset = 0;
    bool operator==(const TPersistFont&) const = default;
};

struct TPersistRecord {
    int32_t DispId = 0;
    TPersistKind Kind = TPersistKind::Int32;
    int64_t Int = 0;          // Bool, Int32, UInt8, Int16, UInt32
    std::u16string Str;       // String
    TPersistFont Font;        // Font
    bool operator==(const TPersistRecord&) const = default;
};

// Layout, little-endian: magic "VXPS", u16 version, u16 record count, u32 payload length,
// u32 CRC-32 of the payload, then the payload: per record i32 dispid, u8 kind, value.
constexpr uint32_t kPersistMagic = 0x53505856;  // "VXPS"
// Version 1: the first interface's properties. Version 2: the same layout, with the records of
// the properties the second interface adds. Every version up to the current one is read.
constexpr uint16_t kPersistVersion = 2;
constexpr uint16_t kPersistFirstVersion = 1;
constexpr size_t kPersistHeaderSize = 16;
constexpr size_t kPersistMaxPayload = 1u << 20;
constexpr size_t kPersistMaxRecords = 512;
constexpr size_t kPersistMaxString = 32767;  // code units; longer than any path Windows takes
constexpr size_t kPersistMaxFontName = 255;

std::vector<uint8_t> EncodePersist(const std::vector<TPersistRecord>& records,
                                   uint16_t version = kPersistVersion);

// Reads the header only: the payload length that follows it. False with a reason when the
// header is not ours, of another version, or announces an oversized payload.
bool DecodePersistHeader(const uint8_t* data, size_t size, uint32_t& payloadLength,
                         std::string& error, uint16_t* version = nullptr);
// Decodes a whole stream (header and payload, nothing after it). False with a reason, and
// `out` untouched, on any truncated, oversized, inconsistent or corrupted field.
bool DecodePersist(const uint8_t* data, size_t size, std::vector<TPersistRecord>& out,
                   std::string& error, uint16_t* version = nullptr);

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace veldan::ole
