// The control from JScript through late binding: properties, methods, conversions, errors.
var passed = 0, failed = 0;
function check(name, cond) {
    if (cond) passed++;
    else { failed++; WScript.Echo("FAIL " + name); }
}
function error(f) {
    try { f(); } catch (e) { return e; }
    return null;
}

var o = new ActiveXObject("VeldanXControl1.VeldanX");
check("starts empty", o.DataSize == 0);
o.SetDataSize(99);
check("size is a last offset", o.DataSize == 100);
o.SetByteData(3, 0xAB);
check("byte stored", o.GetByteData(3) == 0xAB);
check("IntToBin low byte", o.IntToBin(257) == "00000001");
check("BinToInt", o.BinToInt("11") == 3);
o.HexPos = 300;
check("HexPos low 8 bits", o.HexPos == 44);
o.OffsetMode = 1;
check("OffsetMode", o.OffsetMode == 1);
check("ToggleOffsetMode", o.ToggleOffsetMode() == 0);
o.ReadOnly = true;
check("ReadOnly", o.ReadOnly === true);
o.GotoAdr(7);
check("caret offset", o.GetCurrentAdr() == 7);

var e = error(function () { o.SetDataSize(-5); });
check("refused size raises", e != null);
check("E_INVALIDARG", e != null && (e.number >>> 0) == 0x80070057);
check("error description", e != null && e.description.indexOf("SetDataSize") >= 0);
check("DataSize has no put", error(function () { o.DataSize = 3; }) != null);
check("wrong argument count", error(function () { o.GotoAdr(1, 2); }) != null);
check("still usable", o.DataSize == 100);

// Enumerated properties take the low 8 bits of any number, without an error.
e = error(function () { o.HexMode = 258; });
check("HexMode 258 taken", e == null && o.HexMode == 2);
e = error(function () { o.HexMode = 7; });
check("HexMode 7 is hexadecimal", e == null && o.HexMode == 0);
e = error(function () { o.BevelKind = -1; });
check("BevelKind -1 reads 255", e == null && o.BevelKind == 255);

// An object assigned to a font property binds it.
var p = new ActiveXObject("VeldanXControl1.VeldanX");
p.HexFont = o.HexFont;
o.HexFont.Size = 21;  // a size the font takes exactly (28 pixels)
check("assigned font followed", p.HexFont.Size == 21);

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
