// The data inspector: the bytes at an offset read and written as numbers, times and GUIDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldan {

class TVeldan;

namespace datavalue {

// The kinds, numbered as TxValueKind.
enum class TKind : uint8_t {
    Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float32, Float64,
    DosDateTime, FileTime, UnixTime32, UnixTime64, Guid
};
constexpr int kKindCount = 15;
constexpr bool IsKind(int32_t k) { return k >= 0 && k < kKindCount; }
// The bytes a kind takes.
size_t KindSize(TKind kind);
bool IsTimeKind(TKind kind);

// A value as the inspector reads it and as a host hands one to write. Dates are days since
// 1899-12-30 00:00 as the automation date counts them (the fraction is the time of day, its
// sign that of the day); times carry no zone, they are the clock reading stored.
struct TValue {
    enum class TType : uint8_t {
        Empty,     // not enough bytes there
        Invalid,   // bytes there, but no value of the kind (a time outside the dates, a bad DOS date)
        Signed, Unsigned, Single, Double, Date, Text
    };
    TType Type = TType::Empty;
    int64_t I = 0;
    uint64_t U = 0;
    float F = 0;
    double D = 0;  // Double and Date
    std::string S;

    static TValue Signed(int64_t v) { TValue r; r.Type = TType::Signed; r.I = v; return r; }
    static TValue Unsigned(uint64_t v) { TValue r; r.Type = TType::Unsigned; r.U = v; return r; }
    static TValue Single(float v) { TValue r; r.Type = TType::Single; r.F = v; return r; }
    static TValue Double(double v) { TValue r; r.Type = TType::Double; r.D = v; return r; }
    static TValue Date(double v) { TValue r; r.Type = TType::Date; r.D = v; return r; }
    static TValue Text(std::string v) { TValue r; r.Type = TType::Text; r.S = std::move(v); return r; }
};

// KindSize(kind) bytes as kind.
TValue Decode(TKind kind, const uint8_t* bytes, bool bigEndian);

// value as KindSize(kind) bytes into out; false, with why set and out untouched, when the value
// does not fit the kind: out of its range, fractional for an integer, a string that does not
// parse, a date the kind cannot hold.
bool Encode(TKind kind, bool bigEndian, const TValue& value, uint8_t* out, std::string& why);

// The automation date of a day counted from 1899-12-30 and the fraction of it gone, and back to
// the day and the milliseconds into it (rounded to the millisecond); false for a date outside
// the years 100 to 9999.
double OleDate(int64_t day, double dayFraction);
bool SplitOleDate(double date, int64_t& day, int64_t& msOfDay);
// "YYYY-MM-DD", optionally followed by "T" or a space and "hh:mm[:ss[.fff]]", optionally "Z".
bool ParseIsoDate(const std::string& s, double& date);

// What reading or writing at an offset of the control's document gave.
enum class TAccess : uint8_t { Done, OutOfRange, ReadOnly, ReadFailed, Refused, Busy };

// The value at offset; Empty when the document ends before its last byte. ReadFailed when the
// bytes are there but cannot be read (nothing is invented).
TAccess ReadValue(TVeldan& v, int64_t offset, TKind kind, bool bigEndian, TValue& value);
// Writes bytes (KindSize(kind) of them) over the document's at offset in one step of the
// history, through the edit primitive. OutOfRange unless they lie wholly inside the document;
// ReadOnly as the other editing members; Busy while an operation holds the document; Refused
// when the edit primitive did not make the change otherwise (the document changed by a handler
// meanwhile, no memory).
TAccess WriteBytes(TVeldan& v, int64_t offset, const uint8_t* bytes, size_t count);

}  // namespace datavalue
}  // namespace veldan
