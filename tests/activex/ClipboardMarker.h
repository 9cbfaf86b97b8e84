// A private format put on the system clipboard before a test, to tell whether a command emptied it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

namespace vxtest {

inline UINT MarkerFormat() { return RegisterClipboardFormatW(L"VeldanX test marker"); }

inline void PlaceMarker() {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(g, nullptr);
    SetClipboardData(MarkerFormat(), g);
    CloseClipboard();
}

}  // namespace vxtest
