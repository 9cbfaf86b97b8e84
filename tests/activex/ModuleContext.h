// Where the module lies beside the test programs, and the activation context of its manifest, through
// which the benchmarks create the control without anything in the registry.
#pragma once

#include <windows.h>

#include <string>

namespace vxtest {

// Folder of the running test program, with a trailing backslash.
inline std::wstring ExeDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// The module and its manifest, as the build lays them out.
inline std::wstring ModuleDir() { return ExeDir() + L"..\\..\\activex\\"; }
inline std::wstring ModulePath() { return ModuleDir() + L"VeldanXControl1.ocx"; }

// Active from construction to destruction; Ok() tells whether it could be made and activated.
class TModuleContext {
public:
    TModuleContext() {
        const std::wstring dir = ModuleDir(), manifest = dir + L"VeldanXControl1.manifest";
        ACTCTXW ctx{};
        ctx.cbSize = sizeof(ctx);
        ctx.dwFlags = ACTCTX_FLAG_ASSEMBLY_DIRECTORY_VALID;
        ctx.lpSource = manifest.c_str();
        ctx.lpAssemblyDirectory = dir.c_str();
        FContext = CreateActCtxW(&ctx);
        if (FContext != INVALID_HANDLE_VALUE && !ActivateActCtx(FContext, &FCookie)) FCookie = 0;
    }
    TModuleContext(const TModuleContext&) = delete;
    TModuleContext& operator=(const TModuleContext&) = delete;
    ~TModuleContext() {
        if (FCookie) DeactivateActCtx(0, FCookie);
        if (FContext != INVALID_HANDLE_VALUE) ReleaseActCtx(FContext);
    }
    bool Ok() const { return FCookie != 0; }

private:
    HANDLE FContext = INVALID_HANDLE_VALUE;
    ULONG_PTR FCookie = 0;
};

}  // namespace vxtest
