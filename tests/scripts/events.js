// Events reach JScript through our script host's ConnectObject.
var passed = 0, failed = 0, log = "";
function check(name, cond) {
    if (cond) passed++;
    else { failed++; Host.Echo("FAIL " + name + " (" + log + ")"); }
}
function X_OnMoveCaret(offset) { log += "M" + offset + ";"; }
function X_OnChangeSelection(sel, a, b) { log += "S" + (sel ? 1 : 0) + "," + a + "," + b + ";"; }
function X_OnUndoRedo(u, r) { log += "U" + (u ? 1 : 0) + (r ? 1 : 0) + ";"; }

var o = Host.CreateObject("VeldanXControl1.VeldanX");
Host.ConnectObject(o, "X_");
o.SetDataSize(31);
log = "";
o.GotoAdr(9);
check("caret event", log.indexOf("M9;") >= 0);
log = "";
o.SetSelection(true, 3, 9);
check("selection event", log == "S1,3,9;");
log = "";
o.Undo();
check("undo state", log.indexOf("U00;") >= 0);

Host.Echo(passed + " passed, " + failed + " failed");
Host.Quit(failed);
