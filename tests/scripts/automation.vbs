' The control from VBScript through late binding: properties, methods, conversions, errors, highlights.
Option Explicit
Dim passed, failed, o, p, h, a, b, s, l, at, n, errNumber, errText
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

Set o = CreateObject("VeldanXControl1.VeldanX")
Check "starts empty", o.DataSize = 0
o.SetDataSize 99
Check "size is a last offset", o.DataSize = 100
o.SetByteData 3, 171
Check "byte stored", o.GetByteData(3) = 171
o.SetByteData 100, 1
Check "outside the document ignored", o.DataSize = 100
Check "IntToBin low byte", o.IntToBin(257) = "00000001"
Check "BinToInt", o.BinToInt("101") = 5
o.HexPos = 300
Check "HexPos low 8 bits", o.HexPos = 44
o.FileName = ""
Check "empty FileName is Untitled", o.FileName = "Untitled"
Check "a new document", o.DataSize = 0
o.SetDataSize 99
o.GotoAdr 42
Check "caret offset", o.GetCurrentAdr() = 42
Check "ToggleHexMode", o.ToggleHexMode() = 1
Check "ToggleTextMode is boolean", VarType(o.ToggleTextMode()) = vbBoolean
Set p = CreateObject("VeldanXControl1.VeldanX")
o.MaxUndo = 50
Check "MaxUndo shared", p.MaxUndo = 50
Check "documents separate", p.DataSize = 0
Check "font object", o.HexFont.Size > 0

' Set assigns by reference: each font property takes the other control's font object, and
' follows its later changes.
Set p.HexFont = o.HexFont
Check "Set HexFont binds the object", p.HexFont Is o.HexFont
o.HexFont.Size = 21  ' a size the font takes exactly (28 pixels)
Check "bound font followed", p.HexFont.Size = 21
Set p.TextFont = o.TextFont
Check "Set TextFont binds the object", p.TextFont Is o.TextFont
Set p.OffsetFont = o.OffsetFont
Check "Set OffsetFont binds the object", p.OffsetFont Is o.OffsetFont

On Error Resume Next
o.SetDataSize -5
Check "refused size: E_INVALIDARG", Err.Number = &H80070057
Check "error source", Err.Source = "VeldanXControl1.VeldanX"
Check "error description", InStr(Err.Description, "SetDataSize") > 0
Err.Clear
o.MoveCells 0, 500, 0
Check "refused move", Err.Number = &H80070057
Err.Clear
o.DataSize = 3
Check "DataSize has no put", Err.Number <> 0
Err.Clear
o.GotoAdr 1, 2
Check "wrong argument count", Err.Number <> 0
Err.Clear
o.GotoAdr "abc"
Check "wrong argument type", Err.Number <> 0
Err.Clear
' Enumerated properties take the low 8 bits of any number, without an error: a mode the
' control does not know is its first, a bevel keeps the 8 bits.
o.HexMode = 258
Check "HexMode 258 taken", Err.Number = 0
Check "HexMode 258 is binary", o.HexMode = 2
o.HexMode = 257
Check "HexMode 257 is decimal", Err.Number = 0 And o.HexMode = 1
o.HexMode = 7
Check "HexMode 7 is hexadecimal", Err.Number = 0 And o.HexMode = 0
o.OffsetMode = 257
Check "OffsetMode 257 is decimal", Err.Number = 0 And o.OffsetMode = 1
o.OffsetMode = 2
Check "OffsetMode 2 is hexadecimal", Err.Number = 0 And o.OffsetMode = 0
o.BevelInner = 300
Check "BevelInner 300 reads 44", Err.Number = 0 And o.BevelInner = 44
o.BevelOuter = -1
Check "BevelOuter -1 reads 255", Err.Number = 0 And o.BevelOuter = 255
o.BevelKind = 4
Check "BevelKind 4 kept", Err.Number = 0 And o.BevelKind = 4
Err.Clear
On Error GoTo 0
Check "still usable", o.DataSize = 100

' Highlights: bookmarks to walk, ranges by reference, errors.
Set h = CreateObject("VeldanXControl1.VeldanX")
h.SetDataSize 199
a = h.AddHighlight(16, 4, &HFF, &HFF00&, "header")
b = h.AddHighlight(64, 8, 0, &HFFFF&, "record")
Check "ids", a <> 0 And b > a
Check "count", h.HighlightCount = 2
Check "covering", h.HighlightAt(18) = a And h.HighlightAt(20) = 0
Check "hint", h.HighlightHint(b) = "record"

' Walking the bookmarks forwards and back.
at = h.NextHighlight(0)
n = 0
Do While at >= 0
    n = n + 1
    at = h.NextHighlight(at)
Loop
Check "two bookmarks forwards", n = 2
Check "back from the end", h.PrevHighlight(200) = 64 And h.PrevHighlight(64) = 16 And h.PrevHighlight(16) = -1

h.HighlightRange b, s, l
Check "range by reference", s = 64 And l = 8 And VarType(s) = vbDouble
' In parentheses a variable goes by value: the out-parameter is refused (a type mismatch,
' VBScript's 13) and the text stays.
s = "kept"
On Error Resume Next
h.HighlightRange b, (s), l
errNumber = Err.Number
On Error GoTo 0
Check "out-parameter by value refused as a type mismatch", errNumber = 13
Check "its value kept", s = "kept"
On Error Resume Next
h.HighlightRange 12345, s, l
errNumber = Err.Number
On Error GoTo 0
Check "range of an unknown id refused", errNumber = &H80070057
Check "and emptied", IsEmpty(s) And IsEmpty(l)

On Error Resume Next
h.RemoveHighlight 12345
errNumber = Err.Number
errText = Err.Description
On Error GoTo 0
Check "unknown id refused", errNumber = &H80070057
Check "error names the member", InStr(errText, "RemoveHighlight") > 0
On Error Resume Next
h.AddHighlight 198, 5, 0, 0, ""
errNumber = Err.Number
On Error GoTo 0
Check "range past the end refused", errNumber = &H80070057

h.ClearHighlights
Check "cleared", h.HighlightCount = 0 And h.HighlightAt(18) = 0

WScript.Echo passed & " passed, " & failed & " failed"
WScript.Quit failed
