// A 5 GiB document from JScript through late binding: the file (made sparse by the test that
// runs this, its path the first argument) holds "start" at 0x10, "past four" at 2^32 + 3 and
// "the end" in its last 7 bytes.
var passed = 0, failed = 0;
function check(name, cond) {
    if (cond) passed++;
    else { failed++; WScript.Echo("FAIL " + name); }
}
function error(f) {
    try { f(); } catch (e) { return e; }
    return null;
}
function hresult(e) { return e == null ? 0 : (e.number >>> 0); }

var path = WScript.Arguments(0);
var size = 5 * 1024 * 1024 * 1024, four = 4 * 1024 * 1024 * 1024;
var o = new ActiveXObject("VeldanXControl1.VeldanX");

check("refused while LargeDocuments is off", o.OpenFile(path) === false);
check("LargeDocuments starts off", o.LargeDocuments === false);
o.LargeDocuments = true;
check("opened", o.OpenFile(path) === true);
check("DataSize64", o.DataSize64 == size);
var e = error(function () { return o.DataSize; });
check("DataSize overflows", hresult(e) == 0x8002000A);
check("the error names DataSize", e != null && e.description.indexOf("DataSize") >= 0);
check("back to 32 bits refused", hresult(error(function () { o.LargeDocuments = false; })) == 0x80070057);

o.GotoAdr64(size - 3);
check("caret near the end", o.GetCurrentAdr64() == size - 3);
check("GetCurrentAdr overflows", hresult(error(function () { return o.GetCurrentAdr(); })) == 0x8002000A);
var top = o.TopOffset64;
check("the view follows", top > four && top <= size - 3 && top % 16 == 0);

check("bytes at the end", o.GetByteData64(size - 7) == 0x74 && o.GetByteData64(size - 1) == 0x64);
check("bytes past 4 GiB", o.GetByteData64(four + 3) == 0x70 && o.GetByteData64(four + 2) == 0);
check("the first interface's offsets", o.GetByteData(0x10) == 0x73);
o.SetByteData64(size - 1, 0x44);
check("written at the end", o.GetByteData64(size - 1) == 0x44);
check("past the end refused", hresult(error(function () { o.GetByteData64(size); })) == 0x80070057);
check("negative refused", hresult(error(function () { o.SetByteData64(-1, 0); })) == 0x80070057);

check("search forward near the end", o.SearchFrom("THE END", true, true, size - 1048576) == size - 7);
check("case kept", o.SearchFrom("THE END", true, false, size - 1048576) == -1 && o.SearchFrom("the enD", true, false, size - 1048576) == size - 7);
check("search backward past 4 GiB", o.SearchFrom("past four", false, false, four + 100) == four + 3);
check("nothing after", o.SearchFrom("past four", true, false, size - 100) == -1);
check("the caret stays", o.GetCurrentAdr64() == size - 3);
check("no selection", o.SelStart64 == -1 && o.SelEnd64 == -1);

o.SetSelection64(true, size - 1, four + 3);
check("selection beyond 32 bits", o.SelStart64 == four + 3 && o.SelEnd64 == size - 1);
o.TopOffset64 = four + 17;
check("top row", o.TopOffset64 == four + 16);
o.TopOffset64 = 0;
check("top again", o.TopOffset64 == 0);

WScript.Echo(passed + " passed, " + failed + " failed");
WScript.Quit(failed);
