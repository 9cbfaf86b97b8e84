' A 5 GiB document from VBScript through late binding (the file as for large.js): doubles for
' offsets, the selection through GetSelection64's out arguments, DISP_E_OVERFLOW as an error.
Option Explicit
Dim passed, failed, o, size, four, a, b, any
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

size = 5368709120
four = 4294967296
Set o = CreateObject("VeldanXControl1.VeldanX")
o.LargeDocuments = True
Check "opened", o.OpenFile(WScript.Arguments(0))
Check "DataSize64", o.DataSize64 = size
On Error Resume Next
a = o.DataSize
Check "DataSize overflows", Err.Number = &H8002000A
Err.Clear
On Error GoTo 0

o.GotoAdr64 size - 7
Check "caret", o.GetCurrentAdr64 = size - 7
Check "byte at the end", o.GetByteData64(size - 7) = 116
Check "search backward", o.SearchFrom("START", False, True, 100) = 16
Check "caret stays", o.GetCurrentAdr64 = size - 7

o.SetSelection64 True, four + 3, size - 1
any = o.GetSelection64(a, b)
Check "a selection", any
Check "its start", a = four + 3
Check "its end", b = size - 1
o.SetSelection64 False, 0, 0
any = o.GetSelection64(a, b)
Check "none", Not any And a = -1 And b = -1

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
