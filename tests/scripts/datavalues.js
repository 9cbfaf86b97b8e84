// The data inspector and a copy format from JScript: what the kinds come back as, a FILETIME
// from a date string, 64-bit values as strings, a refusal.
var passed = 0, failed = 0;
function check(name, cond) {
    if (cond) passed++;
    else { failed++; WScript.Echo("FAIL " + name); }
}

var vkInt8 = 0, vkUInt16 = 3, vkUInt32 = 5, vkInt64 = 6, vkFloat32 = 8, vkFloat64 = 9, vkFileTime = 11;
var o = new ActiveXObject("VeldanXControl1.VeldanX");
o.SetDataSize(31);  // 32 bytes

o.SetValueAt(0, vkInt64, true, "-9007199254740993");
check("int64 beyond 2^53 is a string", o.ValueAt(0, vkInt64, true) === "-9007199254740993");
o.SetValueAt(0, vkInt64, true, -9007199254740992);
check("int64 up to 2^53 is a number", o.ValueAt(0, vkInt64, true) === -9007199254740992);
o.SetValueAt(8, vkInt8, false, -128);
check("int8", o.ValueAt(8, vkInt8, false) === -128);
o.SetValueAt(8, vkUInt32, false, 4294967295);
check("uint32", o.ValueAt(8, vkUInt32, false) === 4294967295);
check("uint16 of the same bytes", o.ValueAt(8, vkUInt16, false) === 65535);
o.SetValueAt(8, vkFloat32, false, "inf");
check("float32 infinity", o.ValueAt(8, vkFloat32, false) === Infinity);
o.SetValueAt(8, vkFloat64, false, "nan");
check("float64 NaN", isNaN(o.ValueAt(8, vkFloat64, false)));

o.SetValueAt(16, vkFileTime, false, "1970-01-02T00:00:00Z");
// Wine's JScript cannot even ask a VT_DATE its type (E_NOTIMPL): the bytes tell the time.
check("a FILETIME from an ISO string", o.ValueAt(16, vkInt64, false) === "116445600000000000");
check("past the end", typeof o.ValueAt(30, vkUInt32, false) == "undefined");

o.SetSelection(true, 0, 2);
check("Base64 of the selection", o.FormatSelection(4) == "/+AA");

var e = null;
try { o.SetValueAt(0, vkInt8, false, 128); } catch (x) { e = x; }
check("out of range refused", e != null && (e.number >>> 0) == 0x80070057);
check("the error names the member", e != null && e.description.indexOf("SetValueAt") >= 0);

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
