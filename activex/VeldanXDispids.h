/* VeldanXDispids.h: the dispids of IVeldanX and IVeldanXEvents, one #define each.
 *
 * Included by VeldanXControl1.idl (widl and MIDL run the C preprocessor over it) and by
 * the C++ that fires events, notifies property changes and checks the type library, so
 * a number is written once. These values are published: hosts compiled against the
 * type library call and sink by them, so they never change. Plain #defines of integer
 * literals only: the IDL compiler reads this file too. */
#ifndef VELDANX_DISPIDS_H
#define VELDANX_DISPIDS_H

/* IVeldanXEvents */
#define DISPID_VXEVENT_OnUndoRedo                       1
/* Events and members are numbered separately: 2 is OnChangeSelection here and DataSize in
   IVeldanX. A dispid has to be unique only within its own interface, so the overlap is harmless,
   but a constant of one group must not be passed where the other is expected. */
#define DISPID_VXEVENT_OnChangeSelection                2
#define DISPID_VXEVENT_OnMoveCaret                      3
#define DISPID_VXEVENT_OnChangeInputMode                4
#define DISPID_VXEVENT_OnGetFocus                       5
#define DISPID_VXEVENT_OnKillFocus                      6
#define DISPID_VXEVENT_OnActivate                       7
#define DISPID_VXEVENT_OnPasteEnable                    8
#define DISPID_VXEVENT_OnClose                          9

/* IVeldanX, in slot order (26, 29, 43, 45, 46, 91, 95 and 96 are no members). */
#define DISPID_VX_Modified                              1
/* Offsets and sizes that IVeldanX returns are 32 bits wide: Offset32 turns a value such as
   2147483648 into DISP_E_OVERFLOW and points the caller to the second interface, where this size
   has the number 203. */
#define DISPID_VX_DataSize                              2
/* Set comes before Get in this pair (3, 4), but the 64-bit pair runs the other way, Get 211 and
   Set 212. One number cannot be worked out from the other by adding a constant. */
#define DISPID_VX_SetByteData                           3
/* A byte that cannot be read makes this member fail with E_FAIL through ReadByteArg, so a result
   of 0 stands for a real zero byte. */
#define DISPID_VX_GetByteData                           4
#define DISPID_VX_CanClose                              5
#define DISPID_VX_GotoCurrent                           6
#define DISPID_VX_GotoEnd                               7
#define DISPID_VX_GotoBegin                             8
#define DISPID_VX_GotoAdr                               9
#define DISPID_VX_MoveCells                             10
#define DISPID_VX_OpenFile                              11
#define DISPID_VX_NewFile                               12
#define DISPID_VX_SaveFile                              13
/* Undo and Redo pass over a refusal that comes from inside an OnUndoRedo handler; CheckHistoryBusy
   raises an error only while an operation holds the document. */
#define DISPID_VX_Undo                                  14
#define DISPID_VX_Redo                                  15
#define DISPID_VX_Cut                                   16
#define DISPID_VX_CopyToText                            17
#define DISPID_VX_Copy                                  18
#define DISPID_VX_Paste                                 19
#define DISPID_VX_Delete                                20
#define DISPID_VX_SelectAll                             21
#define DISPID_VX_ToggleOffsetMode                      22
#define DISPID_VX_ToggleHexMode                         23
#define DISPID_VX_ToggleTextMode                        24
#define DISPID_VX_SetActive                             25
/* The step from 25 to 27 must stay. Closing a gap in this list would shift the numbers after it,
   and a host built against the type library would then call the wrong member. */
#define DISPID_VX_ReplaceStr                            27
#define DISPID_VX_SearchStr                             28
#define DISPID_VX_NextCell                              30
#define DISPID_VX_PrevCell                              31
#define DISPID_VX_ScrollLineNext                        32
#define DISPID_VX_ScrollLinePrev                        33
#define DISPID_VX_GetFileName                           34
#define DISPID_VX_PrintFile                             35
#define DISPID_VX_ToggleBytesPerLine                    36
#define DISPID_VX_GetCurrentAdr                         37
#define DISPID_VX_IntToBin                              38
#define DISPID_VX_BinToInt                              39
#define DISPID_VX_SetSelection                          40
#define DISPID_VX_ClearSelection                        41
#define DISPID_VX_DrawGrid                              42
#define DISPID_VX_SetDataSize                           44
#define DISPID_VX_BevelInner                            47
#define DISPID_VX_BevelOuter                            48
#define DISPID_VX_BevelKind                             49
#define DISPID_VX_Ctl3D                                 50
#define DISPID_VX_MaxUndo                               51
#define DISPID_VX_WantTab                               52
#define DISPID_VX_HighLightColor                        53
#define DISPID_VX_HighLightTextColor                    54
#define DISPID_VX_Border                                55
#define DISPID_VX_ClientEdge                            56
#define DISPID_VX_BGColor                               57
#define DISPID_VX_VertScrollBar                         58
#define DISPID_VX_HorzScrollBar                         59
#define DISPID_VX_MenuUndoRedo                          60
#define DISPID_VX_MenuCutCopyPaste                      61
#define DISPID_VX_MenuDelete                            62
#define DISPID_VX_MenuBytesPerLine                      63
#define DISPID_VX_MenuNew                               64
#define DISPID_VX_MenuOpen                              65
#define DISPID_VX_MenuSave                              66
#define DISPID_VX_MenuSaveAs                            67
#define DISPID_VX_MenuPrint                             68
#define DISPID_VX_MenuClose                             69
#define DISPID_VX_HexColor                              70
#define DISPID_VX_OffsetColor                           71
#define DISPID_VX_TextColor                             72
#define DISPID_VX_ReadOnly                              73
#define DISPID_VX_OffsetMode                            74
#define DISPID_VX_HexMode                               75
#define DISPID_VX_TextAllChars                          76
#define DISPID_VX_HexPos                                77
#define DISPID_VX_TextPos                               78
#define DISPID_VX_HexGroup                              79
#define DISPID_VX_HexGap                                80
#define DISPID_VX_OffsetVisible                         81
#define DISPID_VX_HexVisible                            82
#define DISPID_VX_TextVisible                           83
#define DISPID_VX_HexFont                               84
#define DISPID_VX_TextFont                              85
#define DISPID_VX_OffsetFont                            86
#define DISPID_VX_FileName                              87
#define DISPID_VX_BytesPerLine                          88
#define DISPID_VX_DoubleBuffered                        89
#define DISPID_VX_VisibleDockClientCount                90
#define DISPID_VX_DrawTextBiDiModeFlagsReadingOnly      92
/* Its place follows the slot order, not the value: 92 and 93 on either side run on without leaving
   a number for it. The parentheses keep the minus sign bound to 514 wherever the macro is expanded
   inside an expression. */
#define DISPID_VX_Enabled                               (-514)  /* the stock DISPID_ENABLED, so containers treat it as theirs */
#define DISPID_VX_InitiateAction                        93
#define DISPID_VX_IsRightToLeft                         94
#define DISPID_VX_UseRightToLeftReading                 97
#define DISPID_VX_UseRightToLeftScrollBar               98
#define DISPID_VX_Visible                               99
/* 100 is the highest number of IVeldanX. IVeldanX2 inherits these members, so its own numbers must
   not meet any of them; they start at 201, well clear of this range. */
#define DISPID_VX_Cursor                                100

/* IVeldanXEvents2: the nine events of IVeldanXEvents under their numbers, with offsets as
 * double, then the events that only it carries. */
#define DISPID_VXEVENT2_OnHighlightRemoved              10
/* The numbers run on from OnClose at 9 because IVeldanXEvents2 also carries the first nine events.
   Starting again at 1 would give two events of one interface the same dispid. */
#define DISPID_VXEVENT2_OnHighlightClick                11
#define DISPID_VXEVENT2_OnProgress                      12

/* IVeldanX2, after the members it inherits from IVeldanX; numbers from 201 on, never reused. */
#define DISPID_VX2_LargeDocuments                       201
/* put_CharCodePage hands this number to Put, which calls PropertyChanged only after the setter has
   returned normally. A code page that is refused throws first, so no change is announced for it. */
#define DISPID_VX2_CharCodePage                         202
#define DISPID_VX2_DataSize64                           203
#define DISPID_VX2_TopOffset64                          204
#define DISPID_VX2_GetCurrentAdr64                      205
#define DISPID_VX2_GotoAdr64                            206
#define DISPID_VX2_SetSelection64                       207
#define DISPID_VX2_GetSelection64                       208
#define DISPID_VX2_SelStart64                           209
#define DISPID_VX2_SelEnd64                             210
#define DISPID_VX2_GetByteData64                        211
#define DISPID_VX2_SetByteData64                        212
#define DISPID_VX2_SearchFrom                           213
/* The id this member returns is what RemoveHighlight, HighlightRange, HighlightStart,
   HighlightLength and HighlightHint take. HighlightAt, NextHighlight and PrevHighlight go by a
   document offset instead. */
#define DISPID_VX2_AddHighlight                         214
#define DISPID_VX2_RemoveHighlight                      215
#define DISPID_VX2_ClearHighlights                      216
#define DISPID_VX2_HighlightCount                       217
#define DISPID_VX2_HighlightAt                          218
/* Gives start and length together through two VARIANT pointers. HighlightStart and HighlightLength
   give the same two values one at a time as plain doubles, each with a lookup of its own. */
#define DISPID_VX2_HighlightRange                       219
#define DISPID_VX2_HighlightStart                       220
#define DISPID_VX2_HighlightLength                      221
#define DISPID_VX2_HighlightHint                        222
/* Gives back a start offset as a double, not a highlight id, so the result cannot be passed to the
   members that take an id. */
#define DISPID_VX2_NextHighlight                        223
#define DISPID_VX2_PrevHighlight                        224
#define DISPID_VX2_ValueAt                              225
#define DISPID_VX2_SetValueAt                           226
#define DISPID_VX2_FormatSelection                      227
#define DISPID_VX2_CopyAs                               228
#define DISPID_VX2_CancelOperation                      229
/* ShareDocument tests the busy state of both controls and refuses if either has an operation under
   way. */
#define DISPID_VX2_Busy                                 230
/* The last number of IVeldanX2 so far. A new member takes 232, and the range must end before 301,
   because IVeldanX3 inherits these members and starts its own numbers there. */
#define DISPID_VX2_LastOperationCancelled               231


/* IVeldanX3, after the members it inherits from IVeldanX2; a preview that grows in blocks of
 * numbers, each block one ability's. 301-319: one document in several views. */
#define DISPID_VX3_ShareDocument                        301
/* Answers False, not an error, when other is null, is no control of this process and thread, or is
   not attached; ShareDocument fails in those cases. The next number free in this block is 303. */
#define DISPID_VX3_SharesDocument                       302

#endif
