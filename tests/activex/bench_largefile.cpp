// Benchmark: the private memory an open of a 2^31-1-byte file through IVeldanX costs, alone and
// with a second control holding another such document open, against the goal of 128 MiB each,
// and the same after reading the document from end to end (sparse files, so the disk is spared).
#include <windows.h>
#include <ole2.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ModuleContext.h"
#include "SparseFile.h"
#include "VeldanXControl1_TLB.h"

namespace {

constexpr int64_t kLargest = 0x7FFFFFFF;
constexpr double kGoalMiB = 128;

// The process's private bytes. Windows keeps the same count in PrivateUsage and PagefileUsage
// (the commit charge); Wine fills only the second, so PrivateUsage reading 0 falls back to it.
double PrivateMiB() {
    PROCESS_MEMORY_COUNTERS_EX c{};
    c.cb = sizeof(c);
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&c), sizeof(c)))
        return -1;
    return double(c.PrivateUsage ? c.PrivateUsage : c.PagefileUsage) / (1 << 20);
}

void Figure(const char* what, double before, double after, double seconds) {
    const double cost = after - before;
    std::printf("%-46s %7.1f MiB private (%.1f -> %.1f), %.3f s  (target <= %.0f MiB) %s\n", what, cost, before,
                after, seconds, kGoalMiB, cost <= kGoalMiB ? "ok" : "OVER");
}

double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Opens path in x and prints what the open cost; then what reading one byte of every block from
// end to end cost on top (the file's cache is bounded). False when the open was refused or failed.
bool Measure(IVeldanX* x, const std::wstring& path, const char* what, const char* walked) {
    BSTR name = SysAllocString(path.c_str());
    VARIANT_BOOL ok = VARIANT_FALSE;
    const double before = PrivateMiB();
    auto t0 = std::chrono::steady_clock::now();
    const HRESULT hr = x->OpenFile(name, &ok);
    const double seconds = Since(t0);
    const double opened = PrivateMiB();
    SysFreeString(name);
    LONG size = 0;
    x->get_DataSize(&size);
    if (FAILED(hr) || !ok || size != kLargest) {
        std::printf("%-46s refused (hr %08lX, size %ld)  (target <= %.0f MiB) OVER\n", what, hr, long(size), kGoalMiB);
        return false;
    }
    Figure(what, before, opened, seconds);
    t0 = std::chrono::steady_clock::now();
    unsigned char b = 0;
    for (int64_t at = 0; at < kLargest; at += 64 << 10) x->GetByteData(LONG(at), &b);
    Figure(walked, before, PrivateMiB(), Since(t0));
    return true;
}

}  // namespace

int main() {
    OleInitialize(nullptr);
    vxtest::TModuleContext module;
    if (!module.Ok()) {
        std::printf("no activation context\n");
        return 1;
    }
    IVeldanX* first = nullptr;
    IVeldanX* second = nullptr;
    if (FAILED(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX,
                                reinterpret_cast<void**>(&first))) ||
        FAILED(CoCreateInstance(CLSID_VeldanX, nullptr, CLSCTX_INPROC_SERVER, IID_IVeldanX,
                                reinterpret_cast<void**>(&second)))) {
        std::printf("cannot create the control\n");
        return 1;
    }
    int status = 0;
    {
        vxtest::TSparseFile a(L"vx-bench-a", kLargest, {});
        vxtest::TSparseFile b(L"vx-bench-b", kLargest, {});
        std::printf("== activex_bench_largefile (%d-bit: OpenFile of a %lld-byte file, private bytes)\n",
                    int(sizeof(void*) * 8), (long long)kLargest);
        if (a.Path.empty() || b.Path.empty()) {
            std::printf("no room for the sparse files\n");
            status = 1;
        } else if (!Measure(first, a.Path, "open", "  then a byte of every 64 KiB read") ||
                   !Measure(second, b.Path, "open beside another such document", "  then a byte of every 64 KiB read")) {
            status = 1;
        }
        // The documents' files close before they are deleted.
        first->Release();
        second->Release();
    }
    OleUninitialize();
    return status;
}
