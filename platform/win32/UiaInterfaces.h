// The UI Automation declarations our providers need that mingw-w64's headers lack: the
// Value, Scroll and Text pattern interfaces, their enumerations and the identifiers we use,
// declared from their documented IIDs and values.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <uiautomationcore.h>

namespace veldan::win32::uia {

// IIDs, also of the interfaces mingw-w64 declares (its uuid library does not define them).
constexpr IID kIRawElementProviderSimple = {0xd6dd68d1, 0x86fd, 0x4332, {0x86, 0x66, 0x9a, 0xbe, 0xde, 0xa2, 0xd2, 0x4c}};
constexpr IID kIRawElementProviderFragment = {0xf7063da8, 0x8359, 0x439c, {0x92, 0x97, 0xbb, 0xc5, 0x29, 0x9a, 0x7d, 0x87}};
constexpr IID kIRawElementProviderFragmentRoot = {0x620ce2a5, 0xab8f, 0x40a9, {0x86, 0xcb, 0xde, 0x3c, 0x75, 0x59, 0x9b, 0x58}};
// The interfaces below carry no uuid attribute, so __uuidof does not work on them: a
// QueryInterface has to compare the requested IID with these constants, and a wrong digit makes
// the pattern look unsupported.
constexpr IID kIValueProvider = {0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};
constexpr IID kIScrollProvider = {0xb38b8077, 0x1fc3, 0x42a5, {0x8c, 0xae, 0xd4, 0x0c, 0x22, 0x15, 0x05, 0x5a}};
constexpr IID kITextProvider = {0x3589c92c, 0x63f3, 0x4367, {0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2}};
constexpr IID kITextRangeProvider = {0x5347ad7b, 0xc355, 0x46f8, {0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63}};

// Identifiers (UIAutomationClient's numbering).
enum : int {
    // The pattern identifiers name the interface a client wants: 10002 goes with IValueProvider,
    // 10004 with IScrollProvider and 10014 with ITextProvider.
    kValuePattern = 10002,
    kScrollPattern = 10004,
    kTextPattern = 10014,
    kAutomationFocusChangedEvent = 20005,
    kTextSelectionChangedEvent = 20014,
    kTextChangedEvent = 20015,
    kControlTypeProperty = 30003,
    kNameProperty = 30005,
    kHasKeyboardFocusProperty = 30008,
    kIsKeyboardFocusableProperty = 30009,
    kIsEnabledProperty = 30010,
    kValueValueProperty = 30045,
    kValueIsReadOnlyProperty = 30046,
    // A value for kControlTypeProperty, not a property to be asked for itself.
    kDocumentControlType = 50030,
    // Negative, so a WM_GETOBJECT lParam has to be compared as a signed 32-bit number; a
    // zero-extended 64-bit one would never match.
    kRootObjectId = -25,
};

// The literal does not fit a positive 32-bit HRESULT, hence the cast; the top bit stays set, so
// FAILED() is true for it.
constexpr HRESULT kElementNotAvailable = HRESULT(0x80040201);  // UIA_E_ELEMENTNOTAVAILABLE
constexpr HRESULT kInvalidOperation = HRESULT(0x80131509);     // UIA_E_INVALIDOPERATION
// Outside the 0 to 100 range of a percentage, so it cannot be mistaken for a real scroll position.
constexpr double kNoScroll = -1.0;                             // UIA_ScrollPatternNoScroll

// These numbers cross the COM boundary and must stay as they are. They do not run in order of
// size: the large step comes before the small one in both directions, so the direction cannot be
// had by comparing magnitudes.
enum ScrollAmount { LargeDecrement = 0, SmallDecrement = 1, NoAmount = 2, LargeIncrement = 3, SmallIncrement = 4 };
enum SupportedTextSelection { SelectionNone = 0, SelectionSingle = 1, SelectionMultiple = 2 };
// Ordered from the smallest unit to the largest, so two units can be compared by value: UnitWord
// (2) is finer than UnitParagraph (4).
enum TextUnit { UnitCharacter = 0, UnitFormat = 1, UnitWord = 2, UnitLine = 3, UnitParagraph = 4, UnitPage = 5, UnitDocument = 6 };
enum TextPatternRangeEndpoint { EndpointStart = 0, EndpointEnd = 1 };

// Handed by value across the COM boundary in RangeFromPoint, so it has to remain exactly two
// doubles with x first.
struct Point {
    double x, y;
};

// Clients call through the vtable by position. After IUnknown's three slots SetValue is slot 3,
// get_Value 4 and get_IsReadOnly 5; reordering, inserting or overloading a method would send calls
// to the wrong function without a compile error. The same holds for the other interfaces here.
struct IValueProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) = 0;
    // The caller frees the string with SysFreeString, so an implementation must allocate it with
    // SysAllocString or a relative of it.
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
};

struct IScrollProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Scroll(ScrollAmount horizontal, ScrollAmount vertical) = 0;
    // Either axis may be kNoScroll, which leaves that axis where it is.
    virtual HRESULT STDMETHODCALLTYPE SetScrollPercent(double horizontal, double vertical) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HorizontalScrollPercent(double* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VerticalScrollPercent(double* v) = 0;
    // A percentage of the whole content rather than pixels: 25 lines visible out of 100 give 25.0.
    virtual HRESULT STDMETHODCALLTYPE get_HorizontalViewSize(double* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VerticalViewSize(double* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HorizontallyScrollable(BOOL* v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_VerticallyScrollable(BOOL* v) = 0;
};

struct ITextRangeProvider : public IUnknown {
    // As with the other interface out-parameters, the range returned carries a reference that the
    // caller releases.
    virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* same) = 0;
    // The result's sign carries the order: negative when this range's endpoint comes before the
    // target's, zero when they coincide, positive when it comes after.
    virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                       TextPatternRangeEndpoint targetEndpoint, int* result) = 0;
    virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID id, VARIANT value, BOOL backward,
                                                    ITextRangeProvider** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignoreCase, ITextRangeProvider** found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID id, VARIANT* value) = 0;
    // A flat array of doubles, four to a rectangle: left, top, width, height. Two visible lines
    // therefore give eight elements.
    virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** rects) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** element) = 0;
    // A maxLength of -1 means no limit, so it must not be used as a count unchecked.
    virtual HRESULT STDMETHODCALLTYPE GetText(int maxLength, BSTR* text) = 0;
    // moved receives the units really travelled, negative for backward, which may be fewer than
    // count at either end of the text.
    virtual HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* moved) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(TextPatternRangeEndpoint endpoint, TextUnit unit, int count,
                                                         int* moved) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(TextPatternRangeEndpoint endpoint, ITextRangeProvider* target,
                                                          TextPatternRangeEndpoint targetEndpoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL alignToTop) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** children) = 0;
};

struct ITextProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** ranges) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** ranges) = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child, ITextRangeProvider** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(Point point, ITextRangeProvider** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** range) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* kind) = 0;
};

}  // namespace veldan::win32::uia
