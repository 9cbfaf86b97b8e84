// The data inspector: known encodings of every kind in both byte orders, the values refused,
// the date texts, and reads and writes through the control's document.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>

#include "Fixture.h"
#include "control/datavalue.h"

namespace veldan::test {
namespace {

using datavalue::TAccess;
using datavalue::TKind;
using datavalue::TValue;
using ByteVec = std::vector<uint8_t>;

// Reads the numbers as hex in the order they stand, which is the order of the bytes in memory,
// whatever byte order the case asks for. Reading stops at the first token that is not hex, so a
// typing mistake shortens the result.
ByteVec Hex(const std::string& s) {
    ByteVec b;
    std::istringstream in(s);
    for (unsigned v; in >> std::hex >> v;) b.push_back(uint8_t(v));
    return b;
}

// A value as text, floats by their bits so that NaN and the sign of zero compare too.
std::string Show(const TValue& v) {
    using T = TValue::TType;
    // The prefix makes the type part of the comparison: a signed 5 and an unsigned 5 give
    // different texts. A decoder that returns the right number in the wrong type therefore fails.
    switch (v.Type) {
        case T::Empty: return "empty";
        case T::Invalid: return "invalid";
        case T::Signed: return "i:" + std::to_string(v.I);
        case T::Unsigned: return "u:" + std::to_string(v.U);
        case T::Single: {
            uint32_t bits;
            std::memcpy(&bits, &v.F, 4);
            return "f:" + std::to_string(bits);
        }
        case T::Double: {
            uint64_t bits;
            std::memcpy(&bits, &v.D, 8);
            return "d:" + std::to_string(bits);
        }
        // Seventeen significant digits are enough to keep any two different finite doubles apart,
        // so dates are compared exactly too, with no tolerance.
        case T::Date: {
            std::ostringstream o;
            o.precision(17);
            o << "date:" << v.D;
            return o.str();
        }
        case T::Text: return "s:" + v.S;
    }
    return "?";
}

// value encoded as kind, or nothing when refused: then with a reason and nothing written.
std::optional<ByteVec> Encoded(TKind kind, bool be, const TValue& value) {
    // The buffer is exactly as large as the kind needs and filled with 0xAA, so that an encoder
    // which writes some bytes and then refuses is caught. A refusal is no failure here; the caller
    // decides by comparing with nullopt or with the expected bytes.
    ByteVec out(datavalue::KindSize(kind), 0xAA);
    std::string why;
    if (datavalue::Encode(kind, be, value, out.data(), why)) return out;
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(out, ByteVec(out.size(), 0xAA)) << "nothing written";
    return std::nullopt;
}

constexpr float kFInf = std::numeric_limits<float>::infinity();
constexpr double kDInf = std::numeric_limits<double>::infinity();

// Every row is checked in both directions, so each value must be the very one Decode returns, in
// type as well as number. GUID texts, for example, need their braces and capitals here, although
// Encode takes them without.
TEST(DataValue, KnownEncodingsDecodeAndEncodeBack) {
    // A DOS time is two 16-bit words, the time first. AF 6D is 0x6DAF: hour 13, minute 45 and 15
    // steps of two seconds. 5D 50 is 0x505D: year 1980 + 40, month 2, day 29. Big-endian swaps the
    // bytes within each word but keeps the words in place, giving 6D AF 50 5D. Dates count days
    // from 1899-12-30, so 1970-01-01 is 25569, and the Unix time -1 is day 25568 plus 86399 of
    // 86400 seconds.
    const struct {
        const char* what; TKind kind; bool be; std::string bytes; TValue want;
    } cases[] = {
        {"int8 negative", TKind::Int8, false, "80", TValue::Signed(-128)},
        {"uint8 top", TKind::UInt8, true, "ff", TValue::Unsigned(255)},
        {"int16 little-endian", TKind::Int16, false, "fe ff", TValue::Signed(-2)},
        {"int16 big-endian", TKind::Int16, true, "ff fe", TValue::Signed(-2)},
        {"uint16 both orders agree", TKind::UInt16, false, "34 12", TValue::Unsigned(0x1234)},
        {"uint16 big-endian", TKind::UInt16, true, "12 34", TValue::Unsigned(0x1234)},
        {"int32 minimum", TKind::Int32, false, "00 00 00 80", TValue::Signed(INT32_MIN)},
        {"uint32 maximum", TKind::UInt32, true, "ff ff ff ff", TValue::Unsigned(UINT32_MAX)},
        {"int64 maximum", TKind::Int64, false, "ff ff ff ff ff ff ff 7f", TValue::Signed(INT64_MAX)},
        {"int64 minimum big-endian", TKind::Int64, true, "80 00 00 00 00 00 00 00", TValue::Signed(INT64_MIN)},
        {"uint64 maximum", TKind::UInt64, false, "ff ff ff ff ff ff ff ff", TValue::Unsigned(UINT64_MAX)},
        {"uint64 2^40 big-endian", TKind::UInt64, true, "00 00 01 00 00 00 00 00", TValue::Unsigned(uint64_t(1) << 40)},
        {"float32 one", TKind::Float32, false, "00 00 80 3f", TValue::Single(1.0f)},
        {"float32 one big-endian", TKind::Float32, true, "3f 80 00 00", TValue::Single(1.0f)},
        {"float32 NaN", TKind::Float32, false, "00 00 c0 7f", TValue::Single(std::numeric_limits<float>::quiet_NaN())},
        {"float32 +inf", TKind::Float32, false, "00 00 80 7f", TValue::Single(kFInf)},
        {"float32 -inf big-endian", TKind::Float32, true, "ff 80 00 00", TValue::Single(-kFInf)},
        {"float32 smallest denormal", TKind::Float32, false, "01 00 00 00", TValue::Single(std::numeric_limits<float>::denorm_min())},
        {"float64 one", TKind::Float64, false, "00 00 00 00 00 00 f0 3f", TValue::Double(1.0)},
        {"float64 minus two big-endian", TKind::Float64, true, "c0 00 00 00 00 00 00 00", TValue::Double(-2.0)},
        {"float64 -inf", TKind::Float64, false, "00 00 00 00 00 00 f0 ff", TValue::Double(-kDInf)},
        {"float64 smallest denormal big-endian", TKind::Float64, true, "00 00 00 00 00 00 00 01",
         TValue::Double(std::numeric_limits<double>::denorm_min())},
        {"float64 negative zero", TKind::Float64, false, "00 00 00 00 00 00 00 80", TValue::Double(-0.0)},
        {"DOS 2020-02-29 13:45:30", TKind::DosDateTime, false, "af 6d 5d 50", TValue::Date(43890.0 + 49530.0 / 86400.0)},
        {"DOS big-endian", TKind::DosDateTime, true, "6d af 50 5d", TValue::Date(43890.0 + 49530.0 / 86400.0)},
        {"DOS 1980-01-01 00:00:00", TKind::DosDateTime, false, "00 00 21 00", TValue::Date(29221.0)},
        {"FILETIME epoch 1601-01-01", TKind::FileTime, false, "00 00 00 00 00 00 00 00", TValue::Date(-109205.0)},
        {"FILETIME 1970-01-01", TKind::FileTime, false, "00 80 3e d5 de b1 9d 01", TValue::Date(25569.0)},
        {"FILETIME 1970-01-01 12:00 big-endian", TKind::FileTime, true, "01 9d b2 43 6a 73 60 00", TValue::Date(25569.5)},
        {"unix32 epoch", TKind::UnixTime32, false, "00 00 00 00", TValue::Date(25569.0)},
        {"unix32 one second before", TKind::UnixTime32, true, "ff ff ff ff", TValue::Date(25568.0 + 86399.0 / 86400.0)},
        {"unix32 minimum 1901-12-13 20:45:52", TKind::UnixTime32, false, "00 00 00 80", TValue::Date(713.0 + 74752.0 / 86400.0)},
        {"unix64 1900-01-01", TKind::UnixTime64, false, "80 81 55 7c ff ff ff ff", TValue::Date(2.0)},
        // Before 1899-12-30 the day counts down and its time up: 18:00 of the day before is -1.75.
        {"unix64 1899-12-29 18:00 big-endian", TKind::UnixTime64, true, "ff ff ff ff 7c 52 8a 20", TValue::Date(-1.75)},
        {"GUID Windows layout", TKind::Guid, false, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f",
         TValue::Text("{03020100-0504-0706-0809-0A0B0C0D0E0F}")},
        {"GUID RFC 4122 order", TKind::Guid, true, "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f",
         TValue::Text("{00010203-0405-0607-0809-0A0B0C0D0E0F}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteVec bytes = Hex(c.bytes);
        // Decode gets a pointer and no length, so a row with too few bytes would make it read past
        // the vector. The assertion stops the test before that.
        ASSERT_EQ(bytes.size(), datavalue::KindSize(c.kind));
        // NaN is unequal to itself and -0.0 equals 0.0, so comparing the values directly would
        // fail on the one and miss the other; the texts compare their bits.
        EXPECT_EQ(Show(datavalue::Decode(c.kind, bytes.data(), c.be)), Show(c.want));
        EXPECT_EQ(Encoded(c.kind, c.be, c.want), bytes);
    }
}

// These bytes are all present but make no time, which is Invalid, not the Empty of a read past the
// end. In the DOS rows one field at a time is out of range: 0x01A1 is month 13, 0xC000 is hour 24,
// 0x0780 is minute 60 and 0x001F is 31 steps of two seconds. A FILETIME tick is 100 ns, while a
// double near the year 9999 resolves about 40 microseconds of a day count, so the last tick of
// that year becomes the first day of 10000.
TEST(DataValue, BytesThatMakeNoTimeDecodeAsInvalid) {
    const struct {
        const char* what; TKind kind; std::string bytes;
    } cases[] = {
        {"DOS month 0", TKind::DosDateTime, "00 00 00 00"},
        {"DOS month 13", TKind::DosDateTime, "00 00 a1 01"},
        {"DOS 2021-02-29", TKind::DosDateTime, "00 00 5d 52"},
        {"DOS hour 24", TKind::DosDateTime, "00 c0 21 00"},
        {"DOS minute 60", TKind::DosDateTime, "80 07 21 00"},
        {"DOS second 62", TKind::DosDateTime, "1f 00 21 00"},
        {"FILETIME past the year 9999", TKind::FileTime, "ff ff ff ff ff ff ff ff"},
        {"FILETIME's last tick of 9999 rounds into 10000", TKind::FileTime, "ff 3f c0 d1 5e 5a c8 24"},
        {"unix64 past the year 9999", TKind::UnixTime64, "ff ff ff ff ff ff ff 7f"},
        {"unix64 before the year 100", TKind::UnixTime64, "00 00 00 00 00 00 00 80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteVec bytes = Hex(c.bytes);
        EXPECT_EQ(Show(datavalue::Decode(c.kind, bytes.data(), false)), "invalid");
    }
}

// Here the value's type need not match the kind: numbers may come as text, and integers as doubles
// if they are whole. 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, and so
// the highest one a uint64 can take. Rounding is accepted for float32, where 0.1 becomes the
// nearest float, and for Unix seconds, where 1.6 becomes 2.
TEST(DataValue, ValuesAsHostsGiveThemEncode) {
    const struct {
        const char* what; TKind kind; bool be; TValue value; std::string bytes;
    } cases[] = {
        {"int64 minimum as text", TKind::Int64, false, TValue::Text("-9223372036854775808"), "00 00 00 00 00 00 00 80"},
        {"uint64 maximum as text", TKind::UInt64, true, TValue::Text("18446744073709551615"), "ff ff ff ff ff ff ff ff"},
        {"int8 with a sign and a zero fraction", TKind::Int8, false, TValue::Text("+7.00"), "07"},
        {"minus zero is zero", TKind::UInt8, false, TValue::Double(-0.0), "00"},
        {"int32 minimum as a double", TKind::Int32, false, TValue::Double(-2147483648.0), "00 00 00 80"},
        {"uint16 from an unsigned", TKind::UInt16, true, TValue::Unsigned(65535), "ff ff"},
        {"uint64 from a whole double", TKind::UInt64, false, TValue::Double(18446744073709549568.0), "00 f8 ff ff ff ff ff ff"},
        {"float32 from a double rounds", TKind::Float32, false, TValue::Double(0.1), "cd cc cc 3d"},
        {"float32 from text infinity", TKind::Float32, true, TValue::Text("-inf"), "ff 80 00 00"},
        {"float32 largest", TKind::Float32, false, TValue::Double(double(std::numeric_limits<float>::max())), "ff ff 7f 7f"},
        {"float64 from an integer", TKind::Float64, false, TValue::Signed(-2), "00 00 00 00 00 00 00 c0"},
        {"float64 from text", TKind::Float64, true, TValue::Text("1e-300"), "01 a5 6e 1f c2 f8 f3 59"},
        {"float64 from a single keeps it", TKind::Float64, false, TValue::Single(0.5f), "00 00 00 00 00 00 e0 3f"},
        {"unix32 from an ISO text", TKind::UnixTime32, false, TValue::Text("1970-01-01T00:00:01Z"), "01 00 00 00"},
        {"DOS from an ISO text", TKind::DosDateTime, false, TValue::Text("2020-02-29 13:45:30"), "af 6d 5d 50"},
        {"unix32 rounds to the nearest second", TKind::UnixTime32, false, TValue::Date(25569.0 + 1.6 / 86400.0), "02 00 00 00"},
        // -0.25 is the time 06:00 of day 0, as every automation date counts it.
        {"a negative fraction of day 0", TKind::UnixTime64, false, TValue::Date(-0.25), "e0 32 53 7c ff ff ff ff"},
        {"GUID in lower case without braces", TKind::Guid, false, TValue::Text("03020100-0504-0706-0809-0a0b0c0d0e0f"),
         "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Encoded(c.kind, c.be, c.value), Hex(c.bytes));
    }
}

TEST(DataValue, ValuesThatDoNotFitAreRefusedWithAReason) {
    // 2^63 is exact as a double, but INT64_MAX is not and rounds up to this same number. A range
    // check of the form value <= double(INT64_MAX) would let it through, so the upper bound has to
    // exclude 2^63 itself.
    const double kTwo63 = 9223372036854775808.0;
    // Kinds do not mix: a date is no integer or float, and a plain number is no time. DOS years
    // are seven bits from 1980, which ends at 2107, and DOS seconds go in steps of two, so
    // 10:00:01 is refused and not rounded. A signed 32-bit Unix time ends at 2147483647, which is
    // 2038-01-19 03:14:07.
    const struct {
        const char* what; TKind kind; TValue value;
    } cases[] = {
        {"int8 above", TKind::Int8, TValue::Signed(128)},
        {"int8 below", TKind::Int8, TValue::Signed(-129)},
        {"uint8 negative", TKind::UInt8, TValue::Signed(-1)},
        {"uint8 above", TKind::UInt8, TValue::Unsigned(256)},
        {"int16 fractional", TKind::Int16, TValue::Double(1.5)},
        {"int32 NaN", TKind::Int32, TValue::Double(std::nan(""))},
        {"int32 infinity", TKind::Int32, TValue::Single(kFInf)},
        {"uint32 above", TKind::UInt32, TValue::Double(4294967296.0)},
        {"int64 2^63 as a double", TKind::Int64, TValue::Double(kTwo63)},
        {"uint64 2^64 as a double", TKind::UInt64, TValue::Double(2 * 18446744073709551615.0)},
        {"uint64 above as text", TKind::UInt64, TValue::Text("18446744073709551616")},
        {"int64 below as text", TKind::Int64, TValue::Text("-9223372036854775809")},
        {"int32 text with letters", TKind::Int32, TValue::Text("12abc")},
        {"int32 text with a real fraction", TKind::Int32, TValue::Text("12.5")},
        {"int32 empty text", TKind::Int32, TValue::Text("")},
        {"int32 sign only", TKind::Int32, TValue::Text("-")},
        {"int32 a date", TKind::Int32, TValue::Date(1.0)},
        {"float32 beyond the largest", TKind::Float32, TValue::Double(1e39)},
        {"float32 text not a number", TKind::Float32, TValue::Text("1.5x")},
        {"float64 a date", TKind::Float64, TValue::Date(1.0)},
        {"GUID malformed", TKind::Guid, TValue::Text("{03020100-0504-0706-0809-0A0B0C0D0E0}")},
        {"GUID a number", TKind::Guid, TValue::Signed(1)},
        {"DOS before 1980", TKind::DosDateTime, TValue::Text("1979-12-31 23:59:58")},
        {"DOS after 2107", TKind::DosDateTime, TValue::Text("2108-01-01")},
        {"DOS an odd second", TKind::DosDateTime, TValue::Text("2020-01-01 10:00:01")},
        {"unix32 after 2038-01-19 03:14:07", TKind::UnixTime32, TValue::Text("2038-01-19 03:14:08")},
        {"FILETIME before 1601", TKind::FileTime, TValue::Text("1600-12-31 23:59:59")},
        {"a time from a plain number", TKind::FileTime, TValue::Signed(5)},
        {"a time text that is no date", TKind::UnixTime64, TValue::Text("yesterday")},
        {"a date NaN", TKind::UnixTime64, TValue::Date(std::nan(""))},
        {"a date past the year 9999", TKind::UnixTime64, TValue::Date(2958466.0)},
        {"no value at all", TKind::Int8, TValue{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Encoded also checks that a reason was given and that the buffer still holds its filler.
        EXPECT_EQ(Encoded(c.kind, false, c.value), std::nullopt);
    }
}

// The fields have fixed widths, so "2020-1-01" fails. The time may follow a T or a space and may
// leave out its seconds; a final Z is taken, but an offset such as +01:00 is not, and a decimal
// point needs digits after it. The years run from 0100 to 9999, and the upper limit applies after
// rounding, which is why the last fraction of 9999 is refused.
TEST(DataValue, IsoDateTexts) {
    const struct {
        std::string text; bool ok; double date;
    } cases[] = {
        {"1899-12-30", true, 0.0},
        {"2020-02-29T12:00", true, 43890.5},
        {"2020-02-29 06:00:00Z", true, 43890.25},
        {"1899-12-29 18:00:00", true, -1.75},
        {"0100-01-01", true, -657434.0},
        {"9999-12-31T23:59:59.9996", false, 0.0},  // rounds into the year 10000
        {"2020-01-01T00:00:00.5", true, 43831.0 + 0.5 / 86400.0},
        {"2021-02-29", false, 0.0},
        {"2020-1-01", false, 0.0},
        {"2020-01-01T24:00", false, 0.0},
        {"2020-01-01T10:00:00.", false, 0.0},
        {"2020-01-01 10:00+01:00", false, 0.0},
        {"0099-12-31", false, 0.0},
        {"", false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The preset is the date of none of the rows, so a parser that reports success without
        // setting d fails. What d holds after a refusal is not checked.
        double d = 12345.0;
        EXPECT_EQ(datavalue::ParseIsoDate(c.text, d), c.ok);
        // This comparison allows a few units in the last place, since a day plus a fraction of
        // 86400 can round differently depending on how it is added up.
        if (c.ok) EXPECT_DOUBLE_EQ(d, c.date);
    }
}

class DataValueControlTest : public ControlTest {};

// A read past the end is Done with an empty value, not an error. At offset 4 a UInt32 takes bytes
// 4 to 7, the last four; at offset 5 it would need byte 8, and then no partial value is made from
// the three that are there. A GUID needs 16 bytes and so does not fit even at 0.
TEST_F(DataValueControlTest, ReadsWithinTheDocumentAndEmptyPastItsEnd) {
    Make(8);  // bytes 00 .. 07
    const struct {
        int64_t offset; TKind kind; bool be; std::string want;
    } cases[] = {
        {0, TKind::UInt32, false, "u:50462976"},  // 03 02 01 00
        {4, TKind::UInt32, true, "u:67438087"},   // 04 05 06 07: the last whole one
        {5, TKind::UInt32, false, "empty"},
        {8, TKind::UInt8, false, "empty"},
        {0, TKind::Guid, false, "empty"},
        {0, TKind::UInt64, true, "u:283686952306183"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that no row can pass on a value left over from the one
        // before.
        TValue v;
        EXPECT_EQ(datavalue::ReadValue(*Ctl, c.offset, c.kind, c.be, v), TAccess::Done);
        EXPECT_EQ(Show(v), c.want) << c.offset;
    }
}

// A write must fit inside the document and never makes it longer: four bytes at offset 5 would end
// at 9 of 8, and offset 8 is refused although the caret may stand there. The refused rows share
// one document, so each must leave no change in the bytes, the history or the modified flag, and
// must send no report.
TEST_F(DataValueControlTest, AWriteIsOneStepOfTheHistoryInsideTheDocument) {
    Make(8);
    const ByteVec before = Bytes();
    const uint8_t value[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    const struct {
        const char* what; int64_t offset; bool readOnly; TAccess want;
    } refused[] = {
        {"one byte past the end", 5, false, TAccess::OutOfRange},
        {"at the end", 8, false, TAccess::OutOfRange},
        {"a negative offset", -1, false, TAccess::OutOfRange},
        {"read-only", 0, true, TAccess::ReadOnly},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // Set on every pass, so that the range rows run on a writable document and can only fail
        // for their offset.
        Ctl->SetReadOnly(c.readOnly);
        Log.Clear();
        EXPECT_EQ(datavalue::WriteBytes(*Ctl, c.offset, value, 4), c.want);
        EXPECT_EQ(Bytes(), before);
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_EQ(Log.Count("UndoRedo"), 0u);
    }
    // The last refused row leaves the document read-only, which would turn down the write below.
    Ctl->SetReadOnly(false);

    // Offset 4 is the highest at which four bytes still fit, so this is the accepted neighbour of
    // the refused offset 5.
    ASSERT_EQ(datavalue::WriteBytes(*Ctl, 4, value, 4), TAccess::Done);
    EXPECT_EQ(Bytes(), (ByteVec{0, 1, 2, 3, 0xDE, 0xAD, 0xBE, 0xEF}));
    EXPECT_TRUE(Ctl->Modified());
    EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(1,0)");
    Ctl->Undo();
    EXPECT_EQ(Bytes(), before) << "one Undo restores every byte";
    // An empty history after a single Undo shows that the four bytes were one step. Had each been
    // a step of its own, three would remain.
    EXPECT_FALSE(Ctl->Document().CanUndo());
    Ctl->Redo();
    EXPECT_EQ(Bytes(), (ByteVec{0, 1, 2, 3, 0xDE, 0xAD, 0xBE, 0xEF}));
}

// WriteBytes reports to OnUndoRedo before it returns, and the handler may change the document in
// that moment. Then the handler's byte stays, the written bytes go back to what they were, and the
// result is Refused. A caller must therefore not take Refused to mean that the document is as it
// was before the call.
TEST_F(DataValueControlTest, AHandlerThatChangesTheDocumentDuringTheReportWinsAndTheWriteIsWithdrawn) {
    Make(8);
    Ctl->OnUndoRedo = [this](bool, bool) {
        Ctl->OnUndoRedo = nullptr;
        Ctl->SetByteData(0, 0x55);
    };
    // The write covers bytes 2 and 3 and the handler changes byte 0, so the withdrawal does not
    // depend on the two touching the same bytes.
    const uint8_t value[2] = {0xAA, 0xBB};
    EXPECT_EQ(datavalue::WriteBytes(*Ctl, 2, value, 2), TAccess::Refused);
    EXPECT_EQ(Bytes(), (ByteVec{0x55, 1, 2, 3, 4, 5, 6, 7}));
    // No step is left behind, neither for the withdrawn write nor for the handler's own change, so
    // an Undo cannot bring 0xAA and 0xBB into play.
    EXPECT_FALSE(Ctl->Document().CanUndo());
}

}  // namespace
}  // namespace veldan::test
