// Small owning wrappers for the COM and Win32 handles VeldanX Pad holds.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace pad {

// A counted reference to a COM interface; releases on destruction.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Pass addRef as false to take over a reference the caller already holds, such as the one a
    // new object starts with; with true the caller still has to release its own.
    explicit ComPtr(T* p, bool addRef = true) : FPtr(p) { if (FPtr && addRef) FPtr->AddRef(); }
    ComPtr(const ComPtr& o) : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
    ComPtr(ComPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    ~ComPtr() { Reset(); }
    // Taking o by value does the copy or the move first. After the swap, o carries the old pointer
    // and releases it on return, so assigning a ComPtr to itself is harmless.
    ComPtr& operator=(ComPtr o) noexcept { std::swap(FPtr, o.FPtr); return *this; }

    // The member is cleared before Release runs, so code that Release calls back into finds this
    // pointer already empty.
    void Reset() { if (T* p = std::exchange(FPtr, nullptr)) p->Release(); }
    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // For out-parameters: drops the current reference first.
    T** Put() { Reset(); return &FPtr; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    template <class U>
    ComPtr<U> As(REFIID iid) const {
        ComPtr<U> out;
        // QueryInterface returns a pointer that is already counted, so out takes it without
        // another AddRef. When the interface is not supported it stores null, and the caller tests
        // the result instead of an HRESULT.
        if (FPtr) FPtr->QueryInterface(iid, out.PutVoid());
        return out;
    }

private:
    T* FPtr = nullptr;
};

// An owned BSTR.
class Bstr {
public:
    Bstr() = default;
    // The length is passed explicitly, so null characters inside s survive. FStr is null if the
    // allocation fails.
    explicit Bstr(const std::wstring& s) : FStr(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(FStr); }
    BSTR Get() const { return FStr; }
    // The callee overwrites the pointer without freeing it, so the old string has to go first.
    // Even a call that then fails leaves this object empty.
    BSTR* Put() { SysFreeString(FStr); FStr = nullptr; return &FStr; }
    std::wstring Str() const { return FStr ? std::wstring(FStr, SysStringLen(FStr)) : std::wstring(); }

private:
    BSTR FStr = nullptr;
};

// A module loaded with LoadLibrary.
class Module {
public:
    Module() = default;
    explicit Module(const wchar_t* name) : FModule(LoadLibraryW(name)) {}
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() { if (FModule) FreeLibrary(FModule); }
    // Only the first successful load counts: a later call with another name keeps the module
    // already held and still returns true.
    bool Load(const wchar_t* name) {
        if (!FModule) FModule = LoadLibraryW(name);
        return FModule != nullptr;
    }
    HMODULE Get() const { return FModule; }
    // F is the caller's function pointer type and is not checked against the export. The result is
    // null when the module did not load or lacks the name, so test it before calling.
    template <class F>
    F Proc(const char* name) const {
        return FModule ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(FModule, name))) : nullptr;
    }

private:
    HMODULE FModule = nullptr;
};

// OleInitialize for the life of the application thread.
class OleSession {
public:
    OleSession() : FOk(SUCCEEDED(OleInitialize(nullptr))) {}
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    // Only a successful OleInitialize may be balanced here; S_FALSE, meaning already initialised
    // on this thread, counts as success and needs its matching call too.
    ~OleSession() { if (FOk) OleUninitialize(); }
    bool Ok() const { return FOk; }

private:
    bool FOk;
};

}  // namespace pad
