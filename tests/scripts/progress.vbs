' A long search cancelled from VBScript's OnProgress handler through its by-reference argument.
' The document is the sparse file named by the first argument.
Option Explicit
Dim passed, failed, o, reports, busyInside, closing, found
passed = 0
failed = 0
Sub Check(name, cond)
    If cond Then
        passed = passed + 1
    Else
        failed = failed + 1
        Host.Echo "FAIL " & name
    End If
End Sub
Sub X_OnProgress(operation, done, total, cancel)
    If o.Busy Then
        reports = reports + 1
        busyInside = busyInside And operation = 2 And done <= total
        If reports = 2 Then cancel = True
    Else
        closing = closing + 1
    End If
End Sub

Set o = Host.CreateObject("VeldanXControl1.VeldanX")
Host.ConnectObject o, "X_", "IVeldanXEvents2"
Check "opened", o.OpenFile(Host.Argument(0))
o.GotoAdr 16
reports = 0
closing = 0
busyInside = True
found = o.SearchStr("the needle", False, True)
Check "not found once cancelled", Not found
Check "cancelled", o.LastOperationCancelled
Check "stopped at the report that asked", reports = 2
Check "reports inside the operation", busyInside
Check "one closing report", closing = 1
Check "caret where it was", o.GetCurrentAdr() = 16
Check "no longer busy", Not o.Busy

Host.Echo passed & " passed, " & failed & " failed"
Host.Quit failed
