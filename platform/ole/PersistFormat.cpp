// Encoding and validating decoding of the persisted property stream.
#include "PersistFormat.h"

#include <array>
#include <set>

namespace veldan::ole {

// Turns property records into a checksummed little-endian byte stream and back. Encoding writes
// the records first, because the header carries their total length and CRC-32. Decoding goes the
// other way: header limits, exact length and checksum are checked before any record is parsed, and
// the records reach the caller only once all have passed. Crc32 is the common reflected,
// table-driven form, with the table built on first use; empty input gives 0. A change to the
// layout has to be made in the encoder and the decoder together.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {

// Appends integers byte by byte, so the result depends on neither the machine's byte order nor
// struct padding.
class TWriter {
public:
    void U8(uint8_t v) { FOut.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void I64(int64_t v) { Le(uint64_t(v), 8); }
    // The prefix counts UTF-16 code units, not bytes: "ab" takes 4 + 2 * 2 = 8 bytes. No
    // terminator is written.
    void Str(const std::u16string& s) {
        U32(uint32_t(s.size()));
        for (char16_t c : s) U16(uint16_t(c));
    }
    std::vector<uint8_t>& Out() { return FOut; }

private:
    // Lowest byte first: 0x1234 with n = 2 is written as 34 12.
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) FOut.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> FOut;
};

// A bounds-checked cursor over memory it does not own; the buffer must outlive it. A failed
// integer read moves nothing and leaves the target as it was.
class TReader {
public:
    TReader(const uint8_t* p, size_t n) : FPos(p), FEnd(p + n) {}
    bool U8(uint8_t& v) {
        uint64_t x;
        if (!Le(x, 1)) return false;
        v = uint8_t(x);
        return true;
    }
    bool U16(uint16_t& v) {
        uint64_t x;
        if (!Le(x, 2)) return false;
        v = uint16_t(x);
        return true;
    }
    bool U32(uint32_t& v) {
        uint64_t x;
        if (!Le(x, 4)) return false;
        v = uint32_t(x);
        return true;
    }
    bool I64(int64_t& v) {
        uint64_t x;
        if (!Le(x, 8)) return false;
        v = int64_t(x);
        return true;
    }
    bool Str(std::u16string& s, size_t maxLen) {
        uint32_t n;
        // Dividing the remaining bytes by two, instead of doubling n, avoids overflow. The check
        // comes before resize, so a false length cannot cause a large allocation.
        if (!U32(n) || n > maxLen || size_t(FEnd - FPos) / 2 < n) return false;
        s.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t c = 0;
            // Cannot fail: the check above already made sure that all n units are present.
            U16(c);
            s[i] = char16_t(c);
        }
        return true;
    }
    bool AtEnd() const { return FPos == FEnd; }

private:
    // Compares the remaining distance rather than forming FPos + n, which could point past the
    // buffer.
    bool Le(uint64_t& v, int n) {
        if (FEnd - FPos < n) return false;
        v = 0;
        for (int i = 0; i < n; ++i) v |= uint64_t(FPos[i]) << (8 * i);
        FPos += n;
        return true;
    }
    const uint8_t* FPos;
    const uint8_t* FEnd;
};

bool Fail(std::string& error, const char* why) {
    error = why;
    return false;
}

}  // namespace

// One Bool record gives a payload of 4 + 1 + 1 = 6 bytes and, with the 16-byte header, a stream of
// 22.
std::vector<uint8_t> EncodePersist(const std::vector<TPersistRecord>& records, uint16_t version) {
    TWriter body;
    for (const TPersistRecord& r : records) {
        body.U32(uint32_t(r.DispId));
        body.U8(uint8_t(r.Kind));
        switch (r.Kind) {
        case TPersistKind::Bool: body.U8(r.Int ? 1 : 0); break;
        // Both kinds store the same 32 bits; the kind byte tells the decoder whether to extend the
        // sign.
        case TPersistKind::Int32:
        case TPersistKind::UInt32: body.U32(uint32_t(r.Int)); break;
        case TPersistKind::UInt8: body.U8(uint8_t(r.Int)); break;
        case TPersistKind::Int16: body.U16(uint16_t(r.Int)); break;
        // Cut to the decoder's own limit; a longer string would make it reject the whole stream.
        case TPersistKind::String: body.Str(r.Str.substr(0, kPersistMaxString)); break;
        case TPersistKind::Font:
            body.Str(r.Font.Name.substr(0, kPersistMaxFontName));
            body.I64(r.Font.Size);
            // One bit for each style, so bold with underline is 1 | 4 = 5. The decoder tests the
            // same bits.
            body.U8(uint8_t((r.Font.Bold ? 1 : 0) | (r.Font.Italic ? 2 : 0) |
                            (r.Font.Underline ? 4 : 0) | (r.Font.Strikethrough ? 8 : 0)));
            body.U8(r.Font.Charset);
            break;
        }
    }
    const std::vector<uint8_t>& payload = body.Out();
    TWriter head;
    head.U32(kPersistMagic);
    head.U16(version);
    head.U16(uint16_t(records.size()));
    head.U32(uint32_t(payload.size()));
    head.U32(Crc32(payload.data(), payload.size()));
    std::vector<uint8_t> out = std::move(head.Out());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Works on the first 16 bytes alone, so a caller can learn the payload length before it reads the
// rest. payloadLength and versionOut are set only on success.
bool DecodePersistHeader(const uint8_t* data, size_t size, uint32_t& payloadLength,
                         std::string& error, uint16_t* versionOut) {
    if (!data || size < kPersistHeaderSize) return Fail(error, "truncated header");
    // The reads below need no checks: the fields add up to 4 + 2 + 2 + 4 + 4 = 16 bytes, which the
    // size test has guaranteed.
    TReader r(data, kPersistHeaderSize);
    uint32_t magic, length, crc;
    uint16_t version, count;
    r.U32(magic);
    r.U16(version);
    r.U16(count);
    r.U32(length);
    r.U32(crc);
    if (magic != kPersistMagic) return Fail(error, "not a VeldanX property stream");
    if (version < kPersistFirstVersion || version > kPersistVersion)
        return Fail(error, "unsupported stream version");
    if (count > kPersistMaxRecords) return Fail(error, "too many records");
    if (length > kPersistMaxPayload) return Fail(error, "oversized payload");
    payloadLength = length;
    if (versionOut) *versionOut = version;
    return true;
}

// versionOut is set as soon as the header passes, so it may hold a value even when a later check
// fails.
bool DecodePersist(const uint8_t* data, size_t size, std::vector<TPersistRecord>& out,
                   std::string& error, uint16_t* versionOut) {
    uint32_t length = 0;
    if (!DecodePersistHeader(data, size, length, error, versionOut)) return false;
    // The subtraction cannot wrap, because the header check has already refused a size below 16.
    if (size - kPersistHeaderSize < length) return Fail(error, "truncated payload");
    if (size - kPersistHeaderSize > length) return Fail(error, "trailing bytes after payload");
    // Reads the header again for the count and checksum, which the header function does not hand
    // out.
    TReader head(data, kPersistHeaderSize);
    uint32_t magic, crc;
    uint16_t version, count;
    head.U32(magic);
    head.U16(version);
    head.U16(count);
    head.U32(length);
    head.U32(crc);
    const uint8_t* payload = data + kPersistHeaderSize;
    if (Crc32(payload, length) != crc) return Fail(error, "checksum mismatch");

    // Records collect here and move to out at the very end, which keeps out unchanged on every
    // failure.
    std::vector<TPersistRecord> records;
    std::set<int32_t> seen;
    TReader r(payload, length);
    for (uint16_t i = 0; i < count; ++i) {
        TPersistRecord rec;
        uint32_t id;
        uint8_t kind;
        if (!r.U32(id) || !r.U8(kind)) return Fail(error, "truncated record");
        rec.DispId = int32_t(id);
        // Each dispid may occur once, so no property can be given two values by one stream.
        if (!seen.insert(rec.DispId).second) return Fail(error, "duplicate record");
        // The enum has a fixed byte type, so any value can be held; unknown ones end in the
        // default case.
        rec.Kind = TPersistKind(kind);
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
        switch (rec.Kind) {
        case TPersistKind::Bool:
            if (!r.U8(u8)) return Fail(error, "truncated value");
            if (u8 > 1) return Fail(error, "invalid boolean");
            rec.Int = u8;
            break;
        case TPersistKind::Int32:
            if (!r.U32(u32)) return Fail(error, "truncated value");
            // The cast restores the sign: FF FF FF FF becomes -1 here but 4294967295 as UInt32.
            rec.Int = int32_t(u32);
            break;
        case TPersistKind::UInt32:
            if (!r.U32(u32)) return Fail(error, "truncated value");
            rec.Int = u32;
            break;
        case TPersistKind::UInt8:
            if (!r.U8(u8)) return Fail(error, "truncated value");
            rec.Int = u8;
            break;
        case TPersistKind::Int16:
            if (!r.U16(u16)) return Fail(error, "truncated value");
            rec.Int = int16_t(u16);
            break;
        case TPersistKind::String:
            if (!r.Str(rec.Str, kPersistMaxString)) return Fail(error, "invalid string");
            break;
        case TPersistKind::Font: {
            if (!r.Str(rec.Font.Name, kPersistMaxFontName)) return Fail(error, "invalid font name");
            if (!r.I64(rec.Font.Size) || !r.U8(u8) || !r.U8(rec.Font.Charset))
                return Fail(error, "truncated font");
            // Sizes from 1/10000 pt up to the largest point size a font takes.
            if (rec.Font.Size <= 0 || rec.Font.Size > int64_t(32767) * 10000)
                return Fail(error, "invalid font size");
            // Only the low four bits have a meaning, so 0x10 is refused rather than ignored.
            if (u8 & ~0x0F) return Fail(error, "invalid font style");
            rec.Font.Bold = u8 & 1;
            rec.Font.Italic = u8 & 2;
            rec.Font.Underline = u8 & 4;
            rec.Font.Strikethrough = u8 & 8;
            break;
        }
        default: return Fail(error, "unknown value kind");
        }
        records.push_back(std::move(rec));
    }
    // Catches a count lower than the records present; a count too high has already failed as a
    // truncated record.
    if (!r.AtEnd()) return Fail(error, "payload longer than its records");
    out = std::move(records);
    return true;
}

}  // namespace veldan::ole
