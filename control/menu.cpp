// The context menu, its visibility properties and the About window.
#include "Veldan.h"

namespace veldan {

void TVeldan::BuildMenu() {}
void TVeldan::AboutClick() {}
void TVeldan::HandleContextMenu(int, int, bool) {}
void TVeldan::SetMenuUndoRedo(bool) {}
void TVeldan::SetMenuCutCopyPaste(bool) {}
void TVeldan::SetMenuDelete(bool) {}
void TVeldan::SetMenuBytesPerLine(bool) {}
void TVeldan::SetMenuNew(bool) {}
void TVeldan::SetMenuOpen(bool) {}
void TVeldan::SetMenuSave(bool) {}
void TVeldan::SetMenuSaveAs(bool) {}
void TVeldan::SetMenuPrint(bool) {}
void TVeldan::SetMenuClose(bool) {}

}  // namespace veldan
