// The VeldanXControl1 module: its entry point and the exports of an in-process COM server.
#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <cwchar>

#include "VeldanImpl1.h"

using veldan::TVeldanX;
using veldan::ole::TComServer;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        TComServer::Instance().SetModule(instance);
        TVeldanX::Factory();  // the one factory exists from load on
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // Unloaded while the process goes on: the class must not outlive the module.
        veldan::ole::UnregisterParkingClass(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return TComServer::Instance().GetClassObject(clsid, iid, out);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return TComServer::Instance().CanUnloadNow();
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    return TComServer::Instance().RegisterServer(false);
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    return TComServer::Instance().UnregisterServer(false);
}

// regsvr32 /i:user (with /n) registers for the current user only, under
// HKEY_CURRENT_USER\Software\Classes, so no administrator rights are needed.
extern "C" HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR cmdLine) {
    bool perUser = cmdLine && _wcsicmp(cmdLine, L"user") == 0;
    if (cmdLine && *cmdLine && !perUser) return E_INVALIDARG;
    TComServer& server = TComServer::Instance();
    if (install) {
        HRESULT hr = server.RegisterServer(perUser);
        if (FAILED(hr)) server.UnregisterServer(perUser);
        return hr;
    }
    return server.UnregisterServer(perUser);
}
