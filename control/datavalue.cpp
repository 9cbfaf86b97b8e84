// The data inspector: the kinds' byte layouts, the date arithmetic, and the reads and writes.
#include "datavalue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Veldan.h"
#include "format.h"

namespace veldan::datavalue {

namespace {

// The 64-bit type carries into every product with a day number: the last automation day gives
// 2958465 * 86400000, about 2.56e14, far past 32 bits.
constexpr int64_t kMsPerDay = 86400000;
// Automation dates run from 100-01-01 to 9999-12-31.
constexpr int64_t kFirstOleDay = -657434, kLastOleDay = 2958465;
// The epochs as automation days.
constexpr int64_t kUnixEpochDay = 25569;     // 1970-01-01
// Negative because 1601 lies before day 0, 1899-12-30. Subtracting it in EncodeTime therefore adds
// 109205 days.
constexpr int64_t kFileTimeEpochDay = -109205;  // 1601-01-01
// Unsigned like the raw FILETIME it divides in Decode, so a count with its top bit set is not
// taken for a negative one.
constexpr uint64_t kTicksPerDay = 864000000000ull;  // 100 ns ticks

// C++ division truncates toward zero, which would put times before an epoch on the wrong day. With
// -1 second and 86400 the quotient is 0, the remainder is not zero and the signs differ, so the
// result is -1. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days from 1970-01-01 of a day of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count with the year before, so a year runs from March and its leap day
    // comes last. The month lengths then follow one formula without a leap-year case.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    // Days since 1 March: March becomes month 0 and February month 11. For 1 January that is (153
    // * 10 + 2) / 5 + 0 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days passed so far, so that the division by 365 gives the
    // year within the era. Day 135080 gives (135080 - 92 + 3 - 0) / 365 = 369.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March start: January and February belong to the next calendar year. For z = 0
    // this is 369 + 1600 + 1 = 1970.
    y = yoe + era * 400 + (m <= 2);
}

// m must be 1 to 12, since it indexes the table, so callers test the month first. 2000 is a leap
// year, 1900 is not.
int DaysInMonth(int64_t y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

bool InOleRange(int64_t day) { return day >= kFirstOleDay && day <= kLastOleDay; }

// Takes the most significant byte first, whichever end it lies at: 34 12 read little-endian gives
// 0x1234. n may be at most 8, and the bytes above n stay zero, so signed kinds still need
// SignExtend.
uint64_t Load(const uint8_t* p, size_t n, bool bigEndian) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(p[bigEndian ? i : n - 1 - i]) << (8 * (n - 1 - i));
    return v;
}

// The inverse of Load. Bits above the low n bytes are dropped, which is how a 64-bit
// two's-complement value becomes a narrower one: -2 stored in one byte is FE.
void Store(uint64_t v, uint8_t* p, size_t n, bool bigEndian) {
    for (size_t i = 0; i < n; ++i) p[bigEndian ? n - 1 - i : i] = uint8_t(v >> (8 * i));
}

// The value of the low n bytes as a signed number.
int64_t SignExtend(uint64_t v, size_t n) {
    // The width test comes first because shifting a 64-bit value by 64 is undefined. For n = 1,
    // 0xFF has bit 7 set and the upper 56 bits are filled, giving -1.
    if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t(0) << (8 * n);
    return int64_t(v);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The GUID's 16 bytes in text order: Data1, Data2 and Data3 as big-endian numbers, then Data4.
// The Windows layout stores the first three little-endian.
void SwapGuidFields(uint8_t* b) {
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[5]);
    std::swap(b[6], b[7]);
}

std::string GuidText(const uint8_t* bytes, bool bigEndian) {
    uint8_t b[16];
    std::memcpy(b, bytes, 16);
    // Works on the local copy, so the caller's bytes keep their order. Big-endian bytes are
    // already in text order.
    if (!bigEndian) SwapGuidFields(b);
    std::string s = "{";
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
        char pair[2];
        WriteHex2(pair, b[i]);
        s.append(pair, 2);
    }
    return s + "}";
}

// Takes the 36 characters with or without braces, in either letter case. out is written only once
// the whole text has parsed.
bool ParseGuid(const std::string& text, uint8_t* out, bool bigEndian) {
    std::string s = text;
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return false;
    uint8_t b[16];
    size_t k = 0;
    // The dashes at 8, 13, 18 and 23 leave an even number of digits in every group, so a pair
    // never straddles one. The last pair is at 34 and 35, which keeps s[i + 1] inside the text and
    // k at 16 at most.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i++] != '-') return false;
            continue;
        }
        const int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        b[k++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    if (!bigEndian) SwapGuidFields(b);
    std::memcpy(out, b, 16);
    return true;
}

// A decimal integer: an optional sign, digits, and a fraction of zeros only ("12", "-3", "+7.00").
bool ParseInteger(const std::string& s, bool& negative, uint64_t& magnitude) {
    size_t i = 0;
    negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t digits = i;
    magnitude = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t d = uint64_t(s[i] - '0');
        // Tests before multiplying, since unsigned overflow would wrap unnoticed. With magnitude
        // 1844674407370955161 a next digit of 5 just fits and gives 2^64 - 1, while 6 is refused.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - d) / 10) return false;
        magnitude = magnitude * 10 + d;
    }
    // A sign alone or a text like ".0" has no digit before the point and is refused.
    if (i == digits) return false;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] == '0'; ++i) {
        }
    }
    // Anything left over fails the text: "12.50" stops at the 5, "12 " at the space.
    return i == s.size();
}

bool ParseReal(const std::string& s, double& v) {
    const char* first = s.data();
    const char* last = first + s.size();
    // from_chars takes a minus sign but no plus, so the plus is skipped here. It also skips no
    // leading blanks, and the end test refuses trailing ones.
    if (first != last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, v);
    return r.ec == std::errc() && r.ptr == last;
}

// Min is signed and Max unsigned because no single 64-bit type holds both INT64_MIN and
// UINT64_MAX.
struct TRange {
    int64_t Min;
    uint64_t Max;
};

// The default serves UInt64. Encode sends the real, time and GUID kinds elsewhere, so they do not
// reach it.
TRange IntegerRange(TKind kind) {
    switch (kind) {
        case TKind::Int8: return {INT8_MIN, uint64_t(INT8_MAX)};
        case TKind::UInt8: return {0, UINT8_MAX};
        case TKind::Int16: return {INT16_MIN, uint64_t(INT16_MAX)};
        case TKind::UInt16: return {0, UINT16_MAX};
        case TKind::Int32: return {INT32_MIN, uint64_t(INT32_MAX)};
        case TKind::UInt32: return {0, UINT32_MAX};
        case TKind::Int64: return {INT64_MIN, uint64_t(INT64_MAX)};
        default: return {0, UINT64_MAX};
    }
}

// The integer value asks for as the kind's two's-complement bits.
bool EncodeInteger(TKind kind, const TValue& value, uint64_t& bits, std::string& why) {
    const TRange range = IntegerRange(kind);
    bool negative = false;
    uint64_t magnitude = 0;
    switch (value.Type) {
        case TValue::TType::Signed:
            negative = value.I < 0;
            // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has
            // no signed 64-bit form.
            magnitude = negative ? 0 - uint64_t(value.I) : uint64_t(value.I);
            break;
        case TValue::TType::Unsigned: magnitude = value.U; break;
        case TValue::TType::Single:
        case TValue::TType::Double: {
            const double d = value.Type == TValue::TType::Single ? double(value.F) : value.D;
            // Infinities and NaN are refused here too, before the conversion to an integer, which
            // is undefined for them.
            if (!std::isfinite(d) || std::floor(d) != d) {
                why = "an integer kind takes a whole number";
                return false;
            }
            // 2^64: beyond it no kind reaches, below it the magnitude converts exactly.
            if (std::fabs(d) >= 18446744073709551616.0) {
                why = "the value is out of the kind's range";
                return false;
            }
            negative = d < 0;
            magnitude = uint64_t(std::fabs(d));
            break;
        }
        case TValue::TType::Text:
            if (!ParseInteger(value.S, negative, magnitude)) {
                why = "the text is not a whole decimal number";
                return false;
            }
            break;
        default: why = "an integer kind takes a number"; return false;
    }
    // "-0" is plain zero. Left negative, it would fail the test below for the unsigned kinds.
    if (negative && magnitude == 0) negative = false;
    // The negative side compares magnitudes: for Int8 the limit is 0 - uint64_t(-128) = 128, so
    // -128 fits and -129 does not. A kind whose Min is 0 takes no negative value.
    const bool fits = negative ? magnitude <= 0 - uint64_t(range.Min) && range.Min < 0 : magnitude <= range.Max;
    if (!fits) {
        why = "the value is out of the kind's range";
        return false;
    }
    // The full 64-bit pattern; Encode stores as many low bytes of it as the kind has.
    bits = negative ? 0 - magnitude : magnitude;
    return true;
}

// A Single lands in the default case, so Encode deals with singles itself before calling this.
// Integers of more than 53 significant bits may round on their way to double.
bool EncodeReal(const TValue& value, double& d, std::string& why) {
    switch (value.Type) {
        case TValue::TType::Signed: d = double(value.I); return true;
        case TValue::TType::Unsigned: d = double(value.U); return true;
        case TValue::TType::Double: d = value.D; return true;
        case TValue::TType::Text:
            if (ParseReal(value.S, d)) return true;
            why = "the text is not a number";
            return false;
        default: why = "a floating-point kind takes a number"; return false;
    }
}

// The milliseconds from 1899-12-30 00:00 of a date or a date text.
bool EncodeMs(const TValue& value, int64_t& ms, std::string& why) {
    // D counts only when the value is a Date. For a text ParseIsoDate replaces it, and any other
    // type is refused below.
    double date = value.D;
    if (value.Type == TValue::TType::Text) {
        if (!ParseIsoDate(value.S, date)) {
            why = "the text is not a date";
            return false;
        }
    } else if (value.Type != TValue::TType::Date) {
        why = "a time kind takes a date";
        return false;
    }
    int64_t day = 0, msOfDay = 0;
    if (!SplitOleDate(date, day, msOfDay)) {
        why = "the date is outside the years 100 to 9999";
        return false;
    }
    ms = day * kMsPerDay + msOfDay;
    return true;
}

// Brings the date to whole milliseconds first, then to the kind's own unit and epoch. Each kind
// tests its range before storing, so out is untouched on failure.
bool EncodeTime(TKind kind, const TValue& value, uint8_t* out, bool bigEndian, std::string& why) {
    int64_t ms = 0;
    if (!EncodeMs(value, ms, why)) return false;
    const auto outOfRange = [&] {
        why = "the date is outside what the kind holds";
        return false;
    };
    if (kind == TKind::FileTime) {
        const int64_t fromEpoch = ms - kFileTimeEpochDay * kMsPerDay;
        if (fromEpoch < 0) return outOfRange();
        // One millisecond is 10000 ticks of 100 ns. Even the end of 9999 gives about 2.65e18, well
        // within 64 bits.
        Store(uint64_t(fromEpoch) * 10000, out, 8, bigEndian);
        return true;
    }
    // The other kinds count whole seconds: the date's nearest one.
    const int64_t secs = FloorDiv(ms - kUnixEpochDay * kMsPerDay + 500, 1000);
    // The years 100 to 9999 all fit in 64-bit seconds, so no range test is needed. Dates before
    // 1970 are stored as negative counts.
    if (kind == TKind::UnixTime64) {
        Store(uint64_t(secs), out, 8, bigEndian);
        return true;
    }
    if (kind == TKind::UnixTime32) {
        if (secs < INT32_MIN || secs > INT32_MAX) return outOfRange();
        Store(uint64_t(secs), out, 4, bigEndian);
        return true;
    }
    // Flooring keeps the second of the day between 0 and 86399 before 1970 as well.
    const int64_t days = FloorDiv(secs, 86400), sod = secs - days * 86400;
    int64_t y = 0;
    int m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    // The year has seven bits, 1980 to 1980 + 127. The test follows the rounding to seconds, which
    // can carry the last half second of 2107 into 2108.
    if (y < 1980 || y > 2107) return outOfRange();
    if (sod % 2 != 0) {
        why = "a DOS time holds even seconds only";
        return false;
    }
    // Hour, minute and half the seconds in 5, 6 and 5 bits: 13:45:30 gives 13 << 11 | 45 << 5 | 15
    // = 0x6DAF.
    const uint64_t time = uint64_t(sod / 3600) << 11 | uint64_t(sod / 60 % 60) << 5 | uint64_t(sod % 60 / 2);
    // Year, month and day in 7, 4 and 5 bits: 2024-05-17 gives 44 << 9 | 5 << 5 | 17 = 0x58B1.
    const uint64_t date = uint64_t(y - 1980) << 9 | uint64_t(m) << 5 | uint64_t(d);
    // The time word comes first in either byte order; bigEndian turns only the bytes within each
    // word. Decode reads the two words the same way.
    Store(time, out, 2, bigEndian);
    Store(date, out + 2, 2, bigEndian);
    return true;
}

TValue Invalid() {
    TValue v;
    v.Type = TValue::TType::Invalid;
    return v;
}

// dayFraction counts forward from midnight, also for days before 1899-12-30; OleDate puts the sign
// right.
TValue TimeOf(int64_t oleDay, double dayFraction) {
    if (!InOleRange(oleDay)) return Invalid();
    // Dates are read and written to the millisecond: the last half millisecond of 9999-12-31
    // rounds into the year 10000, which is no date.
    const double date = OleDate(oleDay, dayFraction);
    int64_t day = 0, ms = 0;
    return SplitOleDate(date, day, ms) ? TValue::Date(date) : Invalid();
}

TValue SecondsTime(int64_t secs) {
    // The remainder of a negative count is negative, so a day is added and the remainder taken
    // again. -1 gives 86399 on day 25568, which is 1969-12-31 23:59:59.
    const int64_t sod = (secs % 86400 + 86400) % 86400;
    return TimeOf(FloorDiv(secs, 86400) + kUnixEpochDay, double(sod) / 86400.0);
}

// The bit fields can hold more than a clock or calendar has: a seconds field of 30 means 60, and a
// zero date word has month 0. Such words give Invalid. The month is tested before DaysInMonth,
// which indexes a table by it.
TValue DosTime(uint32_t time, uint32_t date) {
    const int hour = int(time >> 11), minute = int(time >> 5 & 63), second = int(time & 31) * 2;
    const int64_t year = 1980 + int64_t(date >> 9);
    const int month = int(date >> 5 & 15), day = int(date & 31);
    if (hour > 23 || minute > 59 || second > 59 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return Invalid();
    return TimeOf(DaysFromCivil(year, month, day) + kUnixEpochDay, (hour * 3600 + minute * 60 + second) / 86400.0);
}

// Digits, exactly n of them, at s[i]; i moves past them.
bool Digits(const std::string& s, size_t& i, size_t n, int& v) {
    v = 0;
    for (size_t k = 0; k < n; ++k, ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

// The sizes stand in the order of TKind, so a kind added or moved there needs the same change
// here. The 16-byte buffers in Encode and ReadValue rely on 16 being the largest.
size_t KindSize(TKind kind) {
    static const uint8_t sizes[kKindCount] = {1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 4, 8, 4, 8, 16};
    return sizes[size_t(kind)];
}

// Relies on the time kinds being neighbours in TKind, from DosDateTime to UnixTime64.
bool IsTimeKind(TKind kind) { return kind >= TKind::DosDateTime && kind <= TKind::UnixTime64; }

double OleDate(int64_t day, double dayFraction) {
    // Before 1899-12-30 the day counts down while its time still counts up: -1.25 is 06:00 of
    // the day before.
    return day >= 0 ? double(day) + dayFraction : double(day) - dayFraction;
}

bool SplitOleDate(double date, int64_t& day, int64_t& msOfDay) {
    // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused as
    // well. The bounds are a day wide of the range because the fraction runs away from zero:
    // -657434.5 is noon of the first day.
    if (!(date > double(kFirstOleDay - 1) && date < double(kLastOleDay + 1))) return false;
    const double whole = std::trunc(date);
    // The fraction's size is added whatever the sign. For -1.25 that is -86400000 + 21600000 =
    // -64800000, which the floor below splits into day -1 and 21600000 ms, 06:00.
    const int64_t ms = int64_t(whole) * kMsPerDay + std::llround(std::fabs(date - whole) * double(kMsPerDay));
    day = FloorDiv(ms, kMsPerDay);
    msOfDay = ms - day * kMsPerDay;
    // Tested after the rounding, which can carry the last half millisecond of a day into the next
    // one, here past the last day.
    return InOleRange(day);
}

// Takes YYYY-MM-DD, then optionally T or a blank with HH:MM, then seconds, then a fraction. Each
// later part needs the ones before it, and date is set only on success.
bool ParseIsoDate(const std::string& s, double& date) {
    size_t i = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    if (!Digits(s, i, 4, y) || i >= s.size() || s[i++] != '-' || !Digits(s, i, 2, mo) || i >= s.size() ||
        s[i++] != '-' || !Digits(s, i, 2, d))
        return false;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) {
        ++i;
        if (!Digits(s, i, 2, h) || i >= s.size() || s[i++] != ':' || !Digits(s, i, 2, mi)) return false;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!Digits(s, i, 2, sec)) return false;
            if (i < s.size() && s[i] == '.') {
                ++i;
                // Milliseconds from the first three digits; the digits after them only round.
                int scale = 100, digits = 0;
                for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
                    if (scale > 0) ms += (s[i] - '0') * scale;
                    else if (digits == 3 && s[i] >= '5') ++ms;
                    // After three digits scale is 0, so the fourth can only round and the rest are
                    // read past. ".9996" gives 999 + 1 = 1000 ms, which the sum below carries into
                    // the next second.
                    scale /= 10;
                }
                if (digits == 0) return false;
            }
        }
    }
    // A closing Z is read past and shifts nothing: the date is taken as written, with or without
    // it.
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size() || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 || sec > 59)
        return false;
    // The rounded milliseconds may reach the next day.
    const int64_t all = (DaysFromCivil(y, mo, d) + kUnixEpochDay) * kMsPerDay + ((h * 60 + mi) * 60 + sec) * 1000 + ms;
    // Split again into day and time because of that carry, and the range is tested on the
    // resulting day.
    const int64_t day = FloorDiv(all, kMsPerDay);
    if (!InOleRange(day)) return false;
    date = OleDate(day, double(all - day * kMsPerDay) / double(kMsPerDay));
    return true;
}

TValue Decode(TKind kind, const uint8_t* bytes, bool bigEndian) {
    const size_t n = KindSize(kind);
    // Load handles at most 8 bytes, so a GUID's 16 go to GuidText directly.
    const uint64_t raw = n <= 8 ? Load(bytes, n, bigEndian) : 0;
    switch (kind) {
        case TKind::Int8:
        case TKind::Int16:
        case TKind::Int32:
        case TKind::Int64: return TValue::Signed(SignExtend(raw, n));
        case TKind::UInt8:
        case TKind::UInt16:
        case TKind::UInt32:
        case TKind::UInt64: return TValue::Unsigned(raw);
        case TKind::Float32: {
            const uint32_t bits = uint32_t(raw);
            float f;
            std::memcpy(&f, &bits, 4);
            return TValue::Single(f);
        }
        case TKind::Float64: {
            double d;
            std::memcpy(&d, &raw, 8);
            return TValue::Double(d);
        }
        case TKind::DosDateTime: return DosTime(uint32_t(Load(bytes, 2, bigEndian)), uint32_t(Load(bytes + 2, 2, bigEndian)));
        case TKind::FileTime:
            // Days are split off in integer arithmetic, so the day stays exact and only the part
            // within it passes through double.
            return TimeOf(int64_t(raw / kTicksPerDay) + kFileTimeEpochDay, double(raw % kTicksPerDay) / double(kTicksPerDay));
        case TKind::UnixTime32:
        case TKind::UnixTime64: return SecondsTime(SignExtend(raw, n));
        case TKind::Guid: return TValue::Text(GuidText(bytes, bigEndian));
    }
    return {};
}

// The bytes are built in b and copied to out at the end, so a refused value leaves out as it was
// and puts the reason in why.
bool Encode(TKind kind, bool bigEndian, const TValue& value, uint8_t* out, std::string& why) {
    const size_t n = KindSize(kind);
    uint8_t b[16] = {};
    switch (kind) {
        case TKind::Float32: {
            float f = value.F;
            if (value.Type != TValue::TType::Single) {
                double d = 0;
                if (!EncodeReal(value, d, why)) return false;
                // Infinities and NaN pass through to the float. A finite double above the float's
                // largest value is refused rather than converted.
                if (std::isfinite(d) && std::fabs(d) > double(std::numeric_limits<float>::max())) {
                    why = "the value is beyond the largest single-precision number";
                    return false;
                }
                f = float(d);
            }
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Store(bits, b, 4, bigEndian);
            break;
        }
        case TKind::Float64: {
            // Widening a float to double is exact, so a Single needs no further check. For other
            // types EncodeReal replaces this value.
            double d = double(value.F);
            if (value.Type != TValue::TType::Single && !EncodeReal(value, d, why)) return false;
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            Store(bits, b, 8, bigEndian);
            break;
        }
        case TKind::Guid:
            // ParseGuid applies the byte order itself, so no Store follows.
            if (value.Type != TValue::TType::Text || !ParseGuid(value.S, b, bigEndian)) {
                why = "a GUID takes its registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
                return false;
            }
            break;
        default:
            if (IsTimeKind(kind)) {
                if (!EncodeTime(kind, value, b, bigEndian, why)) return false;
            } else {
                uint64_t bits = 0;
                if (!EncodeInteger(kind, value, bits, why)) return false;
                Store(bits, b, n, bigEndian);
            }
            break;
    }
    std::memcpy(out, b, n);
    return true;
}

TAccess ReadValue(TVeldan& v, int64_t offset, TKind kind, bool bigEndian, TValue& value) {
    const int64_t n = int64_t(KindSize(kind));
    value = TValue{};
    // Subtracting n from the size avoids the overflow that offset + n could have. With fewer than
    // n bytes of data the limit is negative and every offset is refused. The result is then Done
    // with a default value, not an error.
    if (offset < 0 || offset > v.DataSize() - n) return TAccess::Done;
    uint8_t b[16];
    if (!v.Document().Read(offset, b, size_t(n))) {
        // The value was reset above, so a failed read hands on no earlier one.
        v.NoteReadFailure();
        return TAccess::ReadFailed;
    }
    value = Decode(kind, b, bigEndian);
    return TAccess::Done;
}

TAccess WriteBytes(TVeldan& v, int64_t offset, const uint8_t* bytes, size_t count) {
    const int64_t n = int64_t(count);
    // The range is tested before ReadOnly, so a bad offset is reported as OutOfRange in a
    // read-only control too.
    if (offset < 0 || n > v.DataSize() || offset > v.DataSize() - n) return TAccess::OutOfRange;
    if (v.ReadOnly()) return TAccess::ReadOnly;
    // The bytes give way to as many new ones: one record, one Undo.
    if (const TOutcome r = v.Document().Replace(offset, n, bytes, n); !r) {
        // The grid is redrawn after a refusal as well as after a success.
        v.DrawGrid();
        return r.Reason() == TReason::Busy ? TAccess::Busy : TAccess::Refused;
    }
    // Reached only when Replace succeeded, so a refused write does not mark the document as
    // modified.
    v.Document().SetModified(true);
    v.DrawGrid();
    return TAccess::Done;
}

}  // namespace veldan::datavalue
