// Construction, window creation, published properties and the unit-level state.
#include "Veldan.h"

namespace veldan {

bool TVeldan::InsertMode = false;
int32_t TVeldan::UndoLimit = 25;
std::array<bool, 256> TVeldan::DigitChars = [] {
    std::array<bool, 256> d{};
    for (int c = '0'; c <= '9'; ++c) d[size_t(c)] = true;
    for (int c = 'A'; c <= 'F'; ++c) d[size_t(c)] = true;
    for (int c = 'a'; c <= 'f'; ++c) d[size_t(c)] = true;
    return d;
}();

TVeldan::TVeldan(IPlatform& platform) : FPlatform(platform) {
    FWindow = FPlatform.NewWindow(*this);
    FHistory = std::make_unique<THistory>(UndoLimit, *this);
}
TVeldan::~TVeldan() = default;
void TVeldan::CreateHandle() {}
void TVeldan::HandleWindowCreated() {}
void TVeldan::RecreateWnd() {}
void TVeldan::HandleChildActivate() {}
void TVeldan::HandleFailure() {}
void TVeldan::Undo() {}
void TVeldan::Redo() {}
void TVeldan::HandleHistoryChange(bool, bool) {}
void TVeldan::SetMaxUndo(int32_t) {}
void TVeldan::SetBorder(bool) {}
void TVeldan::SetClientEdge(bool) {}
void TVeldan::SetBGColor(TColor) {}
void TVeldan::SetHexColor(TColor) {}
void TVeldan::SetOffsetColor(TColor) {}
void TVeldan::SetTextColor(TColor) {}
void TVeldan::SetOffsetMode(uint8_t) {}
void TVeldan::SetHexMode(uint8_t) {}
void TVeldan::SetTextAllChars(bool) {}
void TVeldan::SetHexPos(int8_t) {}
void TVeldan::SetTextPos(int8_t) {}
void TVeldan::SetHexGroup(uint8_t) {}
void TVeldan::SetHexGap(int8_t) {}
void TVeldan::SetOffsetVisible(bool) {}
void TVeldan::SetHexVisible(bool) {}
void TVeldan::SetTextVisible(bool) {}
void TVeldan::SetHexFont(const TFont&) {}
void TVeldan::SetTextFont(const TFont&) {}
void TVeldan::SetOffsetFont(const TFont&) {}
void TVeldan::SetBytesPerLine(uint8_t) {}
bool TVeldan::Enabled() const { return true; }
void TVeldan::SetEnabled(bool) {}
bool TVeldan::Visible() const { return true; }
void TVeldan::SetVisible(bool) {}
void TVeldan::SetCursor(int16_t) {}

}  // namespace veldan
