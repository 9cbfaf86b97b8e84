// The data inspector's and the copy formats' members of IVeldanX2, reached early bound (the
// generated header's vtable) or late bound (IDispatch by name), for tests that run both ways.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common.h"

namespace vxtest {

class DataClient {
public:
    virtual ~DataClient() = default;
    virtual HRESULT ValueAt(double offset, LONG kind, bool bigEndian, VARIANT& v) = 0;
    virtual HRESULT SetValueAt(double offset, LONG kind, bool bigEndian, const VARIANT& v) = 0;
    virtual HRESULT FormatSelection(LONG format, std::wstring& s) = 0;
    virtual HRESULT CopyAs(LONG format) = 0;
    // The error information of the last failure, however the path delivers it.
    virtual std::wstring LastDescription() = 0;
};

class EarlyData : public DataClient {
public:
    explicit EarlyData(IVeldanX2* x) : X(x) {}
    HRESULT ValueAt(double offset, LONG kind, bool be, VARIANT& v) override {
        return X->ValueAt(offset, TxValueKind(kind), be ? VARIANT_TRUE : VARIANT_FALSE, &v);
    }
    HRESULT SetValueAt(double offset, LONG kind, bool be, const VARIANT& v) override {
        return X->SetValueAt(offset, TxValueKind(kind), be ? VARIANT_TRUE : VARIANT_FALSE, v);
    }
    HRESULT FormatSelection(LONG format, std::wstring& s) override {
        Bstr b;
        const HRESULT hr = X->FormatSelection(TxCopyFormat(format), b.Put());
        s = b.Str();
        return hr;
    }
    HRESULT CopyAs(LONG format) override { return X->CopyAs(TxCopyFormat(format)); }
    std::wstring LastDescription() override {
        const ErrorText e = LastError();
        return e.Present ? e.Description : L"";
    }
    IVeldanX2* X;
};

// Arguments as a script passes them: offsets and enumerations as plain integers.
class LateData : public DataClient {
public:
    explicit LateData(IDispatch* d) : D(d) {}
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> args, VARIANT* result) {
        Description.clear();
        std::wstring source;
        return CallByName(D, name, DISPATCH_METHOD, std::move(args), result, Description, source);
    }
    static VARIANT Int(LONG v) {
        VARIANT x;
        V_VT(&x) = VT_I4, V_I4(&x) = v;
        return x;
    }
    // Whole offsets as a script's integers, the others as doubles.
    static VARIANT Offset(double v) {
        if (v == double(LONG(v))) return Int(LONG(v));
        VARIANT x;
        V_VT(&x) = VT_R8, V_R8(&x) = v;
        return x;
    }
    HRESULT ValueAt(double offset, LONG kind, bool be, VARIANT& v) override {
        return Call(L"ValueAt", {Offset(offset), Int(kind), Int(be ? VARIANT_TRUE : VARIANT_FALSE)}, &v);
    }
    HRESULT SetValueAt(double offset, LONG kind, bool be, const VARIANT& v) override {
        // A script hands its variables by reference.
        VARIANT ref;
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = const_cast<VARIANT*>(&v);
        return Call(L"SetValueAt", {Offset(offset), Int(kind), Int(be ? VARIANT_TRUE : VARIANT_FALSE), ref}, nullptr);
    }
    HRESULT FormatSelection(LONG format, std::wstring& s) override {
        Var r;
        const HRESULT hr = Call(L"FormatSelection", {Int(format)}, &r);
        s = r.vt == VT_BSTR && r.bstrVal ? std::wstring(r.bstrVal, SysStringLen(r.bstrVal)) : L"";
        return hr;
    }
    HRESULT CopyAs(LONG format) override { return Call(L"CopyAs", {Int(format)}, nullptr); }
    std::wstring LastDescription() override { return Description; }
    IDispatch* D;
    std::wstring Description;
};

// A control with both clients: the first interface for setting the scene, the chosen path for
// the members under test.
class DataTest : public ComTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ComTest::SetUp();
        Create(X);
        ASSERT_TRUE(X);
        ASSERT_EQ(X->QueryInterface(IID_IVeldanX2, X2.PutVoid()), S_OK);
        ASSERT_EQ(X->QueryInterface(IID_IDispatch, D.PutVoid()), S_OK);
        if (GetParam()) C = std::make_unique<LateData>(D.p);
        else C = std::make_unique<EarlyData>(X2.p);
    }
    void TearDown() override {
        C.reset();
        D.Reset();
        X2.Reset();
        X.Reset();
        ComTest::TearDown();
    }
    // size bytes, i & 0xFF at offset i.
    void Fill(LONG size) {
        ASSERT_EQ(X->SetDataSize(size - 1), S_OK);
        for (LONG i = 0; i < size; ++i) ASSERT_EQ(X->SetByteData(i, BYTE(i)), S_OK);
    }
    std::vector<BYTE> Bytes() {
        LONG n = 0;
        X->get_DataSize(&n);
        std::vector<BYTE> b(size_t(n > 0 ? n : 0));
        for (LONG i = 0; i < n; ++i) X->GetByteData(i, &b[size_t(i)]);
        return b;
    }
    Ptr<IVeldanX> X;
    Ptr<IVeldanX2> X2;
    Ptr<IDispatch> D;
    std::unique_ptr<DataClient> C;
};

inline std::string PathName(const ::testing::TestParamInfo<bool>& i) { return i.param ? "Late" : "Early"; }

}  // namespace vxtest
