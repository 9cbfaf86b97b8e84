' Events reach VBScript through our script host's ConnectObject.
Option Explicit
Dim passed, failed, o, log
passed = 0
failed = 0
log = ""
Sub Check(name, cond)
    If cond Then
        passed = passed + 1
    Else
        failed = failed + 1
        Host.Echo "FAIL " & name & " (" & log & ")"
    End If
End Sub
Sub X_OnMoveCaret(offset)
    log = log & "M" & offset & ";"
End Sub
Sub X_OnChangeSelection(sel, a, b)
    log = log & "S" & CInt(sel) & "," & a & "," & b & ";"
End Sub
Sub X_OnUndoRedo(u, r)
    log = log & "U" & CInt(u) & CInt(r) & ";"
End Sub

Set o = Host.CreateObject("VeldanXControl1.VeldanX")
Host.ConnectObject o, "X_"
o.SetDataSize 63
log = ""
o.GotoAdr 5
Check "caret event", InStr(log, "M5;") > 0
log = ""
o.SetSelection True, 10, 5
Check "selection event as given", log = "S-1,10,5;"
log = ""
o.DrawGrid
Check "repaint places the caret", InStr(log, "M5;") > 0
log = ""
o.Undo
Check "undo state", InStr(log, "U00;") > 0

Host.Echo passed & " passed, " & failed & " failed"
Host.Quit failed
