// Small owning wrappers and helpers for COM: interface pointers, BSTRs, error information.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace veldan::ole {

// An owning interface pointer: releases on destruction, AddRefs on copy.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    explicit TComPtr(T* p, bool addRef = true) : FPtr(p) {
        if (FPtr && addRef) FPtr->AddRef();
    }
    TComPtr(const TComPtr& o) : FPtr(o.FPtr) {
        if (FPtr) FPtr->AddRef();
    }
    TComPtr(TComPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    ~TComPtr() { Reset(); }
    TComPtr& operator=(TComPtr o) noexcept {
        std::swap(FPtr, o.FPtr);
        return *this;
    }
    void Reset() {
        if (T* p = std::exchange(FPtr, nullptr)) p->Release();
    }
    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // For out-parameters: releases what is held first.
    T** Put() {
        Reset();
        return &FPtr;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    // Hands the reference to an out-parameter.
    T* Detach() { return std::exchange(FPtr, nullptr); }
    template <class U>
    TComPtr<U> As(REFIID iid) const {
        TComPtr<U> r;
        if (FPtr) FPtr->QueryInterface(iid, r.PutVoid());
        return r;
    }

private:
    T* FPtr = nullptr;
};

// An owning BSTR.
class TBstr {
public:
    TBstr() = default;
    explicit TBstr(const wchar_t* s) : FStr(s ? SysAllocString(s) : nullptr) {}
    explicit TBstr(const std::wstring& s)
        : FStr(SysAllocStringLen(s.data(), UINT(s.size()))) {}
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    ~TBstr() { SysFreeString(FStr); }
    BSTR Get() const { return FStr; }
    BSTR* Put() {
        SysFreeString(FStr);
        FStr = nullptr;
        return &FStr;
    }
    BSTR Detach() { return std::exchange(FStr, nullptr); }
    std::wstring Str() const { return FStr ? std::wstring(FStr, SysStringLen(FStr)) : std::wstring(); }

private:
    BSTR FStr = nullptr;
};

// A VARIANT that clears itself.
struct TVariant : VARIANT {
    TVariant() { VariantInit(this); }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    ~TVariant() { VariantClear(this); }
    void Clear() { VariantClear(this); }
};

// Text conversions through the ANSI code page, as the control's 8-bit strings use it.
std::string WideToAnsi(const wchar_t* s, size_t len);
inline std::string WideToAnsi(BSTR s) { return s ? WideToAnsi(s, SysStringLen(s)) : std::string(); }
std::wstring AnsiToWide(const std::string& s);
std::wstring GuidToString(REFGUID g);  // {XXXXXXXX-...}, upper case

// Sets the thread's error information and returns code.
HRESULT SetOleError(HRESULT code, const std::wstring& description, const std::wstring& source,
                    REFGUID iid);

// A failure that carries its own OLE error code through the automation guard.
class EOleSysError {
public:
    EOleSysError(HRESULT code, std::wstring message) : FCode(code), FMessage(std::move(message)) {}
    HRESULT Code() const { return FCode; }
    const std::wstring& Message() const { return FMessage; }

private:
    HRESULT FCode;
    std::wstring FMessage;
};

}  // namespace veldan::ole
