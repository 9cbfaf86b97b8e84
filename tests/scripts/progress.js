// A long search cancelled from JScript's OnProgress handler: JScript cannot assign a by-reference
// argument, so the handler calls CancelOperation. The document is the sparse file named by the
// first argument.
var passed = 0, failed = 0, reports = 0, closing = 0, busyInside = true;
function check(name, cond) {
    if (cond) passed++;
    else { failed++; Host.Echo("FAIL " + name); }
}
var o = Host.CreateObject("VeldanXControl1.VeldanX");
function X_OnProgress(operation, done, total, cancel) {
    if (o.Busy) {
        reports++;
        busyInside = busyInside && operation == 2 && done <= total;
        if (reports == 2) o.CancelOperation();
    } else {
        closing++;
    }
}
Host.ConnectObject(o, "X_", "IVeldanXEvents2");
check("opened", o.OpenFile(Host.Argument(0)));
o.GotoAdr(16);
var at = o.SearchFrom("the needle", true, true, 0);
check("nothing found once cancelled", at == -1);
check("cancelled", o.LastOperationCancelled);
check("stopped at the report that asked", reports == 2);
check("reports inside the operation", busyInside);
check("one closing report", closing == 1);
check("caret where it was", o.GetCurrentAdr() == 16);
Host.Echo(passed + " passed, " + failed + " failed");
Host.Quit(failed);
