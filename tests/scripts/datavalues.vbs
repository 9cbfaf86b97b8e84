' The data inspector from VBScript: 64-bit values as decimal strings both ways, the subtypes
' the kinds come back as, dates, one Undo per write, refusals with their errors.
Option Explicit
Dim passed, failed, o, d
passed = 0
failed = 0
Sub Check(name, cond)
    If cond Then
        passed = passed + 1
    Else
        failed = failed + 1
        WScript.Echo "FAIL " & name
    End If
End Sub

' The kinds, as TxValueKind numbers them.
Const vkInt8 = 0, vkUInt8 = 1, vkInt16 = 2, vkUInt16 = 3, vkUInt32 = 5, vkInt64 = 6, vkUInt64 = 7
Const vkFloat32 = 8, vkUnixTime32 = 12, vkGuid = 14

Set o = CreateObject("VeldanXControl1.VeldanX")
o.SetDataSize 31  ' 32 bytes

o.SetValueAt 0, vkUInt64, False, "18446744073709551615"
Check "uint64 maximum back as a string", o.ValueAt(0, vkUInt64, False) = "18446744073709551615"
Check "uint64 maximum is a String", VarType(o.ValueAt(0, vkUInt64, False)) = vbString
o.SetValueAt 8, vkInt64, True, "-9223372036854775808"
Check "int64 minimum back", o.ValueAt(8, vkInt64, True) = "-9223372036854775808"
Check "big-endian: the sign byte first", o.GetByteData(8) = 128 And o.GetByteData(15) = 0
o.SetValueAt 0, vkInt64, False, 1234567
Check "a small int64 is a Double", VarType(o.ValueAt(0, vkInt64, False)) = vbDouble
Check "and exact", o.ValueAt(0, vkInt64, False) = 1234567
o.SetValueAt 0, vkInt64, False, "9007199254740993"
Check "beyond 2^53 a string", o.ValueAt(0, vkInt64, False) = "9007199254740993"
o.Undo
Check "one Undo gives the value before", o.ValueAt(0, vkInt64, False) = 1234567

o.SetValueAt 16, vkInt8, False, -5
Check "int8 is an Integer", VarType(o.ValueAt(16, vkInt8, False)) = vbInteger And o.ValueAt(16, vkInt8, False) = -5
Check "uint8 is a Byte", VarType(o.ValueAt(16, vkUInt8, False)) = vbByte And o.ValueAt(16, vkUInt8, False) = 251
o.SetValueAt 16, vkUInt16, False, 65535
Check "uint16 is a Long", VarType(o.ValueAt(16, vkUInt16, False)) = vbLong And o.ValueAt(16, vkUInt16, False) = 65535
Check "int16 of the same bytes", o.ValueAt(16, vkInt16, False) = -1
o.SetValueAt 16, vkUInt32, False, "4294967295"
Check "uint32 is a Double", VarType(o.ValueAt(16, vkUInt32, False)) = vbDouble And o.ValueAt(16, vkUInt32, False) = 4294967295
o.SetValueAt 16, vkFloat32, False, 0.5
Check "float32 is a Single", VarType(o.ValueAt(16, vkFloat32, False)) = vbSingle And o.ValueAt(16, vkFloat32, False) = 0.5

d = DateSerial(2001, 9, 9) + TimeSerial(1, 46, 40)
o.SetValueAt 16, vkUnixTime32, False, d
Check "unix time 1000000000", o.GetByteData(16) = 0 And o.GetByteData(17) = &HCA And o.GetByteData(18) = &H9A And o.GetByteData(19) = &H3B
Check "a date back", VarType(o.ValueAt(16, vkUnixTime32, False)) = vbDate
Check "the same date", Abs(CDbl(o.ValueAt(16, vkUnixTime32, False)) - CDbl(d)) < 1 / 864000
o.SetValueAt 16, vkGuid, False, "{00112233-4455-6677-8899-AABBCCDDEEFF}"
Check "a GUID round trip", o.ValueAt(16, vkGuid, False) = "{00112233-4455-6677-8899-AABBCCDDEEFF}"
Check "past the end: Empty", IsEmpty(o.ValueAt(30, vkUInt32, False))

o.SetSelection True, 8, 10
Check "FormatSelection", o.FormatSelection(0) = "80 00 00"

On Error Resume Next
o.SetValueAt 0, vkUInt64, False, "18446744073709551616"
Check "uint64 overflow refused", Err.Number = &H80070057
Check "the error names the member", InStr(Err.Description, "SetValueAt") > 0
Err.Clear
o.SetValueAt 0, vkInt16, False, 1.5
Check "a fraction refused", Err.Number = &H80070057
Err.Clear
o.SetValueAt 31, vkInt16, False, 1
Check "past the end refused", Err.Number = &H80070057
Err.Clear
Dim v
v = o.ValueAt(0, 99, False)
Check "a bad kind refused", Err.Number = &H80070057
Err.Clear
o.ReadOnly = True
o.SetValueAt 0, vkInt8, False, 1
Check "read-only refuses", Err.Number = &H80070005
Err.Clear
On Error GoTo 0
Check "nothing changed", o.ValueAt(8, vkInt64, True) = "-9223372036854775808"

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
