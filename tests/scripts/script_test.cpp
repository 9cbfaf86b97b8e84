// The scripts of this folder against the registered control: through the system's cscript
// (late binding and errors) and through our script host (events). Each script prints its own
// "N passed, M failed" line and exits with the number failed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/activex/SparseFile.h"

namespace {

std::wstring ExeDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    return p.substr(0, p.find_last_of(L"\\/") + 1);
}

// Runs a command line, returning its exit code and what it printed.
DWORD RunProgram(const std::wstring& cmdline, std::string& output) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) return DWORD(-1);
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = wr;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::wstring cmd = cmdline;
    BOOL ok = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(wr);
    if (!ok) {
        CloseHandle(rd);
        return DWORD(-1);
    }
    char buf[4096];
    DWORD got;
    while (ReadFile(rd, buf, sizeof(buf), &got, nullptr) && got) output.append(buf, got);
    CloseHandle(rd);
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Runs a script's command line: it exits 0 and prints its summary (cscript exits 0 and prints
// nothing on a syntax error, so the summary line must be there).
void ExpectPasses(const std::wstring& cmdline) {
    std::string out;
    DWORD code = RunProgram(cmdline, out);
    EXPECT_EQ(code, 0u) << out;
    EXPECT_NE(out.find(" passed, 0 failed"), std::string::npos) << out;
}

class ScriptTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    static std::wstring Module() { return ExeDir() + L"..\\..\\activex\\VeldanXControl1.ocx"; }
    static void SetUpTestSuite() {
        std::string out;
        ASSERT_EQ(RunProgram(L"regsvr32.exe /s \"" + Module() + L"\"", out), 0u);
    }
    static void TearDownTestSuite() {
        std::string out;
        RunProgram(L"regsvr32.exe /s /u \"" + Module() + L"\"", out);
    }
};

TEST_P(ScriptTest, RunsAndPasses) {
    std::wstring name = GetParam();
    std::wstring script = ExeDir() + name;
    bool events = name.rfind(L"events", 0) == 0;
    std::wstring cmd = events ? L"\"" + ExeDir() + L"scripthost.exe\" \"" + script + L"\""
                              : L"cscript.exe //nologo \"" + script + L"\"";
    ExpectPasses(cmd);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest,
                         ::testing::Values(L"automation.vbs", L"automation.js", L"events.vbs", L"events.js", L"datavalues.vbs",
                                           L"datavalues.js", L"sharing.vbs"),
                         [](const auto& info) {
                             std::wstring n = info.param;
                             std::string s;
                             for (wchar_t c : n) s += std::isalnum(int(c)) ? char(c) : '_';
                             return s;
                         });

// A 5 GiB sparse file driven end to end by a script, its path given as the script's argument.
class LargeScriptTest : public ScriptTest {};

TEST_P(LargeScriptTest, DrivesAFiveGigabyteDocument) {
    const int64_t size = int64_t(5) << 30;
    vxtest::TSparseFile file(L"vx-script-5g", size,
                             {{0x10, "start"}, {(int64_t(1) << 32) + 3, "past four"}, {size - 7, "the end"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    ExpectPasses(L"cscript.exe //nologo \"" + ExeDir() + GetParam() + L"\" \"" + file.Path + L"\"");
}

INSTANTIATE_TEST_SUITE_P(Scripts, LargeScriptTest, ::testing::Values(L"large.js", L"large.vbs"),
                         [](const auto& info) {
                             return std::wstring(info.param) == L"large.js" ? std::string("large_js")
                                                                             : std::string("large_vbs");
                         });

// A long search over a 1 GiB sparse file, cancelled from a script's OnProgress handler.
class ProgressScriptTest : public ScriptTest {};

TEST_P(ProgressScriptTest, CancelsALongSearchFromItsHandler) {
    const int64_t size = int64_t(1) << 30;
    vxtest::TSparseFile file(L"vx-script-progress", size, {{size - 16, "the needle"}});
    ASSERT_FALSE(file.Path.empty()) << "no room for a sparse file";
    ExpectPasses(L"\"" + ExeDir() + L"scripthost.exe\" \"" + ExeDir() + GetParam() + L"\" \"" + file.Path + L"\"");
}

INSTANTIATE_TEST_SUITE_P(Scripts, ProgressScriptTest, ::testing::Values(L"progress.vbs", L"progress.js"),
                         [](const auto& info) {
                             return std::wstring(info.param) == L"progress.js" ? std::string("progress_js")
                                                                                : std::string("progress_vbs");
                         });

}  // namespace
