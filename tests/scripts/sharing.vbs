' Two controls of one script showing one document through ShareDocument, late bound.
Option Explicit
Dim passed, failed, a, b, c, id, errNumber, errText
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

Set a = CreateObject("VeldanXControl1.VeldanX")
Set b = CreateObject("VeldanXControl1.VeldanX")
a.SetDataSize 31
Check "two documents to begin with", Not a.SharesDocument(b)
b.ShareDocument a
Check "shared both ways", a.SharesDocument(b) And b.SharesDocument(a)
Check "the size is the other's", b.DataSize = 32
a.SetByteData 5, 200
Check "a byte written in one is read in the other", b.GetByteData(5) = 200
b.SetValueAt 6, 1, False, 77
a.Undo
Check "one history: Undo in one takes back the other's edit", b.GetByteData(6) = 0
id = b.AddHighlight(8, 2, 255, 65535, "mark")
Check "highlights are the document's", a.HighlightAt(9) = id And a.HighlightHint(id) = "mark"
b.GotoAdr 20
a.GotoAdr 3
Check "each keeps its caret", b.GetCurrentAdr() = 20 And a.GetCurrentAdr() = 3

' Refusals: what is not another control, and the control itself.
Set c = CreateObject("Scripting.Dictionary")
On Error Resume Next
a.ShareDocument c
errNumber = Err.Number
errText = Err.Description
On Error GoTo 0
Check "an object that is no control refused", errNumber = &H80070057
Check "the refusal says why", InStr(errText, "not a VeldanX control") > 0
Check "and SharesDocument is False for it", Not a.SharesDocument(c)
On Error Resume Next
a.ShareDocument a
errNumber = Err.Number
On Error GoTo 0
Check "the control itself refused", errNumber = &H80070057

' NewFile leaves the share; the other keeps the document.
b.NewFile "Untitled", 9
Check "left", Not a.SharesDocument(b)
Check "the other keeps its bytes", a.DataSize = 32 And a.GetByteData(5) = 200
Check "the one that left has its own", b.DataSize = 9

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
