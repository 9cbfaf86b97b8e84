// Persistence: property bag, stream and storage round trips restore every property; a bag
// value that fails is skipped; damaged streams fail with an error and leave the control usable.
#include "Common.h"
#include "SparseFile.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "activex/VeldanXDispids.h"
#include "platform/ole/PersistFormat.h"

using namespace vxtest;

namespace {

// A container's object of one interface that lives on the test's stack: not counted.
template <class I>
class OnStack : public I {
public:
    // The identifier is passed in because a template parameter alone does not give QueryInterface
    // a value to compare with.
    explicit OnStack(REFIID iid) : FIid(iid) {}
    // Nothing is counted on success, since AddRef has no effect here. IUnknown and the one named
    // interface both give the same pointer, and anything else is refused with a null result.
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, FIid)) {
            *out = static_cast<I*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The two counts are constants and never reach zero. The scope that declares the object ends
    // its life, so whatever is given a pointer must be done with it by then.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

private:
    IID FIid;
};

// An in-memory property bag, as a container keeps one.
class Bag : public OnStack<IPropertyBag> {
public:
    Bag() : OnStack(IID_IPropertyBag) {}
    // The bag owns these copies and clears them in its destructor, which frees their strings and
    // releases their objects.
    std::map<std::wstring, VARIANT> Values;
    // Only names found in the bag are recorded, so for a partly filled bag this is the order of
    // the hits and not of all the questions asked.
    std::vector<std::wstring> ReadOrder;
    ~Bag() {
        for (auto& [k, v] : Values) VariantClear(&v);
    }
    // A missing name returns E_INVALIDARG, which the control has to take as a property that was
    // not saved. The value comes back in the type it was stored with, whatever type v asked for,
    // so any conversion is left to the control.
    STDMETHODIMP Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
        auto it = Values.find(name);
        if (it == Values.end()) return E_INVALIDARG;
        ReadOrder.push_back(name);
        return VariantCopy(v, &it->second);
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* v) override {
        // For a new name the map creates a zeroed VARIANT, which is VT_EMPTY, so the clear below
        // does nothing. For a name written twice it frees the earlier value.
        VARIANT& slot = Values[name];
        VariantClear(&slot);
        return VariantCopy(&slot, v);
    }
};

struct Prop {
    DISPID Id;
    std::wstring Name;
};

// Holds two controls: A is customised and saved, B is loaded and compared with it. Properties
// finds out from the type library what to compare and Text turns each value into a string, so a
// property added to the interface is covered without a new line here. MaxUndo is shared by the
// controls, so it is remembered at the start and put back at the end.
class PersistTest : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        if (HasFatalFailure()) return;
        Create(A);
        if (HasFatalFailure()) return;
        Create(B);
        A->get_MaxUndo(&SavedMaxUndo);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and A may then be empty. The value is put back
        // while a control still exists to do it through, so later tests do not inherit the 77 from
        // Customise.
        if (A) A->put_MaxUndo(SavedMaxUndo);
        A.Reset();
        B.Reset();
        ComTest::TearDown();
    }
    // The properties with a get and a put, in interface order, from the type library.
    std::vector<Prop> Properties() {
        std::vector<Prop> r;
        Ptr<ITypeInfo> ti;
        A->GetTypeInfo(0, 0, ti.Put());
        TYPEATTR* ta = nullptr;
        ti->GetTypeAttr(&ta);
        std::map<DISPID, int> kinds;
        std::vector<DISPID> order;
        for (UINT i = 0; i < ta->cFuncs; ++i) {
            FUNCDESC* fd = nullptr;
            ti->GetFuncDesc(i, &fd);
            // Offsets as doubles (the view's position) are state, not stored.
            const bool offset = fd->invkind == INVOKE_PROPERTYPUT && fd->cParams == 1 &&
                                fd->lprgelemdescParam[0].tdesc.vt == VT_R8;
            // Leaving out the put of an offset property is enough to drop it: its get is still
            // recorded, but the id then lacks the put bit and fails the test for both.
            if ((fd->invkind == INVOKE_PROPERTYGET || fd->invkind == INVOKE_PROPERTYPUT) && !offset) {
                if (!kinds.count(fd->memid)) order.push_back(fd->memid);
                // The get and the put of a property are two functions with the same member id.
                // INVOKE_PROPERTYGET is 2 and INVOKE_PROPERTYPUT is 4, so an id seen with both
                // ends up as 6.
                kinds[fd->memid] |= fd->invkind;
            }
            ti->ReleaseFuncDesc(fd);
        }
        ti->ReleaseTypeAttr(ta);
        for (DISPID id : order) {
            // Read-only properties have only the get bit and are left out, since a load could not
            // put them back.
            if (kinds[id] != (INVOKE_PROPERTYGET | INVOKE_PROPERTYPUT)) continue;
            Bstr n;
            ti->GetDocumentation(id, n.Put(), nullptr, nullptr, nullptr);
            r.push_back({id, n.Str()});
        }
        return r;
    }
    // Reads a property through Invoke by its id, so that properties of every type can be compared
    // in the same way. A font is an object whose pointer differs between controls, so it is
    // described by name, size and style instead.
    static std::wstring Text(IVeldanX* x, DISPID id) {
        DISPPARAMS none{};
        Var v;
        if (FAILED(x->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr)))
            return L"<failed>";
        if (v.vt == VT_DISPATCH) {
            Ptr<IFont> f;
            if (!v.pdispVal || FAILED(v.pdispVal->QueryInterface(IID_IFont, f.PutVoid()))) return L"<not a font>";
            Bstr name;
            f->get_Name(name.Put());
            CY size{};
            f->get_Size(&size);
            BOOL bold = FALSE, italic = FALSE;
            f->get_Bold(&bold);
            f->get_Italic(&italic);
            // A CY holds ten-thousandths, so adding 5000 before dividing rounds to whole points.
            // 130000 gives 13, and a slightly adjusted 129750 gives 13 as well, so a small
            // correction by the font object does not count as a difference.
            return name.Str() + L" " + std::to_wstring((size.int64 + 5000) / 10000) +
                   (bold ? L" bold" : L"") + (italic ? L" italic" : L"");
        }
        Var s;
        VariantChangeType(&s, &v, 0, VT_BSTR);
        return s.bstrVal ? s.bstrVal : L"";
    }
    // Non-default values on A, reached through the ordinary puts.
    void Customise() {
        // This setting is shared, so it changes for B too. A test that wants to see it restored
        // must reset it between the save and the load.
        A->put_MaxUndo(77);
        A->put_WantTab(VARIANT_TRUE);
        A->put_HighLightColor(0x123456);
        A->put_HighLightTextColor(0x654321);
        A->put_BGColor(0x00EEFF);
        A->put_HorzScrollBar(VARIANT_FALSE);
        A->put_MenuUndoRedo(VARIANT_FALSE);
        A->put_MenuPrint(VARIANT_FALSE);
        A->put_HexColor(0x0000FF);
        A->put_OffsetColor(0x00FF00);
        A->put_TextColor(0xFF0000);
        A->put_ReadOnly(VARIANT_TRUE);
        A->put_OffsetMode(omDec);
        A->put_HexMode(hmBin);
        A->put_TextAllChars(VARIANT_TRUE);
        // A negative position checks that the sign survives being stored.
        A->put_HexPos(-3);
        A->put_TextPos(7);
        A->put_HexGroup(4);
        A->put_HexGap(2);
        A->put_TextVisible(VARIANT_FALSE);
        A->put_BytesPerLine(8);
        A->put_BevelInner(bvRaised);
        A->put_BevelKind(bkFlat);
        A->put_Ctl3D(VARIANT_FALSE);
        A->put_DoubleBuffered(VARIANT_TRUE);
        A->put_Cursor(-11);
        Ptr<IVeldanX2> a2;
        if (SUCCEEDED(A->QueryInterface(IID_IVeldanX2, a2.PutVoid()))) a2->put_CharCodePage(65001);
        FONTDESC fd{sizeof(FONTDESC), const_cast<LPOLESTR>(L"Courier New"), {}, FW_BOLD, ANSI_CHARSET, TRUE, FALSE, FALSE};
        // The size is in ten-thousandths of a point, so this is 13 points. Text then describes the
        // font as Courier New 13 bold italic.
        fd.cySize.int64 = 13 * 10000;
        Ptr<IFontDisp> font;
        ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFontDisp, font.PutVoid()), S_OK);
        ASSERT_EQ(A->put_OffsetFont(font.p), S_OK);
    }
    // Compares B with A as A is now, not as it was when saved. A test that changes A after the
    // save has to undo that before calling this.
    void ExpectSameProperties() {
        std::vector<Prop> props = Properties();
        // Without this an empty list would let the loop below pass without comparing anything.
        ASSERT_FALSE(props.empty());
        for (const Prop& p : props) {
            // Comparing MaxUndo would prove nothing, because both controls read the same shared
            // value.
            if (p.Name == L"FileName" || p.Name == L"MaxUndo") continue;  // below; shared
            EXPECT_EQ(Text(B.p, p.Id), Text(A.p, p.Id)) << std::string(p.Name.begin(), p.Name.end());
        }
    }
    Ptr<IVeldanX> A, B;
    LONG SavedMaxUndo = 0;
};

TEST_F(PersistTest, PropertiesInBagInInterfaceOrder) {
    std::vector<Prop> props = Properties();
    std::vector<std::wstring> names;
    for (const Prop& p : props) names.push_back(p.Name);
    // The first interface's (its table, the bevels and Ctl3D, and the hidden four), then the
    // two the second interface adds.
    ASSERT_EQ(names.size(), 38u + 4u + 4u + 2u);
    EXPECT_EQ(names.front(), L"BevelInner");
    // Of the 48 names the last two, at 46 and 47, come from the second interface, so index 45 is
    // the last one of the first.
    EXPECT_EQ(names[names.size() - 3], L"Cursor");
    EXPECT_EQ(names[names.size() - 2], L"LargeDocuments");
    EXPECT_EQ(names.back(), L"CharCodePage");
    // These names must not pass the filter for properties with both a get and a put.
    for (const wchar_t* absent : {L"Modified", L"DataSize", L"VisibleDockClientCount"})
        EXPECT_EQ(std::count(names.begin(), names.end(), absent), 0);

    Customise();
    Bag bag;
    Ptr<IPersistPropertyBag> save, load;
    ASSERT_EQ(A->QueryInterface(IID_IPersistPropertyBag, save.PutVoid()), S_OK);
    // The second TRUE asks for all properties, including those at their default. That is why each
    // name is expected in the bag, whether or not Customise changed it.
    ASSERT_EQ(save->Save(&bag, TRUE, TRUE), S_OK);
    for (const std::wstring& n : names) EXPECT_EQ(bag.Values.count(n), 1u) << std::string(n.begin(), n.end());
    ASSERT_EQ(B->QueryInterface(IID_IPersistPropertyBag, load.PutVoid()), S_OK);
    // The shared value is 77 since Customise. Resetting it here means that the 77 read from B at
    // the end can only have come from the bag.
    A->put_MaxUndo(SavedMaxUndo);
    ASSERT_EQ(load->Load(&bag, nullptr), S_OK);
    // LargeDocuments comes first: it decides whether FileName may open a large file.
    std::vector<std::wstring> loadOrder = names;
    // The stable partition moves LargeDocuments to the front and leaves the other names in
    // interface order, so the comparison below also catches any other change of order.
    std::stable_partition(loadOrder.begin(), loadOrder.end(), [](const std::wstring& n) { return n == L"LargeDocuments"; });
    EXPECT_EQ(bag.ReadOrder, loadOrder);
    ExpectSameProperties();
    LONG undo = 0;
    B->get_MaxUndo(&undo);
    EXPECT_EQ(undo, 77);
}

TEST_F(PersistTest, FailingBagValueIsSkipped) {
    Bag bag;
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(L"not a number");
    // Write stores a copy, so the string can be freed right after it and v used again.
    bag.Write(L"HexMode", &v);
    VariantClear(&v);
    v.vt = VT_I4;
    v.lVal = 4;
    // This value and ReadOnly are good ones. They show that the load goes on past the text that
    // cannot become a HexMode.
    bag.Write(L"BytesPerLine", &v);
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    bag.Write(L"ReadOnly", &v);
    Ptr<IPersistPropertyBag> load;
    ASSERT_EQ(B->QueryInterface(IID_IPersistPropertyBag, load.PutVoid()), S_OK);
    // The error log is null, which a container may pass, so the failed value has to be skipped
    // without a place to report it.
    ASSERT_EQ(load->Load(&bag, nullptr), S_OK);
    // The variable starts with a mode other than the expected one, so hmHex must come from the
    // control. It is also the mode B had before, which shows that the failed value changed
    // nothing.
    TxHexMode m = hmDec;
    B->get_HexMode(&m);
    EXPECT_EQ(m, hmHex);
    BYTE bpl = 0;
    B->get_BytesPerLine(&bpl);
    EXPECT_EQ(bpl, 4);
    VARIANT_BOOL ro = 0;
    B->get_ReadOnly(&ro);
    EXPECT_EQ(ro, VARIANT_TRUE);
}

// IVeldanX's enumerated properties with a value outside their enumeration in a stored bag or
// stream: each loads as its put takes it, the low 8 bits (a mode the setter does not know is
// its first), with no error; the other properties still load.
struct Outside {
    const wchar_t* Name;
    DISPID Id;
    LONG Stored, Reads;
};
// Reads is Stored with all but the low 8 bits dropped: 300 is 256 + 44 and reads 44, -1 reads 255,
// 257 reads 1 and 258 reads 2. The 4 of BevelKind already fits in 8 bits and comes back unchanged.
const Outside kOutsideEnumerations[] = {
    {L"BevelInner", 47, 300, 44}, {L"BevelOuter", 48, -1, 255}, {L"BevelKind", 49, 4, 4},
    {L"OffsetMode", 74, 257, 1}, {L"HexMode", 75, 258, 2},
};

// The two failure values are negative, while every expected value lies between 0 and 255, so a
// failed call or a wrong type can never pass for a right answer.
LONG EnumValue(IVeldanX* x, DISPID id) {
    DISPPARAMS none{};
    Var v;
    if (FAILED(x->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr))) return -99;
    return v.vt == VT_I4 ? v.lVal : -98;
}

// Counts what a load reports to the container's error log.
class ErrorLog : public OnStack<IErrorLog> {
public:
    ErrorLog() : OnStack(IID_IErrorLog) {}
    std::vector<std::wstring> Names;
    // Only the name is kept, as the test needs to know whether anything was reported. A null name
    // still adds an entry, so the report is not lost.
    STDMETHODIMP AddError(LPCOLESTR name, EXCEPINFO*) override {
        Names.push_back(name ? name : L"");
        return S_OK;
    }
};

TEST_F(PersistTest, BagValueOutsideItsEnumerationLoadsItsLowEightBits) {
    Bag bag;
    for (const Outside& o : kOutsideEnumerations) {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = o.Stored;
        bag.Write(o.Name, &v);
    }
    VARIANT v;
    v.vt = VT_UI1;
    v.bVal = 4;
    // Here the value is stored as a byte, while FailingBagValueIsSkipped stores the same property
    // as VT_I4. Both types must load.
    bag.Write(L"BytesPerLine", &v);
    v.vt = VT_BOOL;
    v.boolVal = VARIANT_TRUE;
    bag.Write(L"ReadOnly", &v);
    Ptr<IPersistPropertyBag> load;
    ASSERT_EQ(B->QueryInterface(IID_IPersistPropertyBag, load.PutVoid()), S_OK);
    ErrorLog log;
    ASSERT_EQ(load->Load(&bag, &log), S_OK);
    // Values outside the enumeration are converted and not rejected, so unlike text that is not a
    // number they must leave no entry in the log.
    EXPECT_TRUE(log.Names.empty());
    for (const Outside& o : kOutsideEnumerations)
        EXPECT_EQ(EnumValue(B.p, o.Id), o.Reads) << std::string(o.Name, o.Name + wcslen(o.Name));
    BYTE bpl = 0;
    B->get_BytesPerLine(&bpl);
    EXPECT_EQ(bpl, 4);
    VARIANT_BOOL ro = 0;
    B->get_ReadOnly(&ro);
    EXPECT_EQ(ro, VARIANT_TRUE);
}

TEST_F(PersistTest, RestoredFileNameOpensThatFile) {
    wchar_t dir[MAX_PATH], path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // With 0 as the number this call creates an empty file to reserve the name, which CreateFileW
    // below replaces.
    GetTempFileNameW(dir, L"vxp", 0, path);
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const char bytes[] = "persisted file";
    DWORD w = 0;
    // 14 is the length of the text without its terminating zero, and the same 14 is expected as
    // the size of the document.
    WriteFile(h, bytes, 14, &w, nullptr);
    CloseHandle(h);
    Bag bag;
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(path);
    bag.Write(L"FileName", &v);
    VariantClear(&v);
    Ptr<IPersistPropertyBag> load;
    B->QueryInterface(IID_IPersistPropertyBag, load.PutVoid());
    ASSERT_EQ(load->Load(&bag, nullptr), S_OK);
    LONG n = 0;
    B->get_DataSize(&n);
    EXPECT_EQ(n, 14);
    BYTE b = 0;
    // The size alone could match by chance, so the first byte is checked to show that the content
    // is that of the file.
    B->GetByteData(0, &b);
    EXPECT_EQ(b, 'p');
    DeleteFileW(path);
}

// Saves into a stream in memory and returns exactly the bytes written. Saving passes TRUE for
// clearing the modified mark, which StreamAndStorageRoundTrips relies on when it asks IsDirty
// afterwards.
std::vector<BYTE> SaveStream(IVeldanX* x) {
    Ptr<IPersistStreamInit> ps;
    x->QueryInterface(IID_IPersistStreamInit, ps.PutVoid());
    Ptr<IStream> s;
    CreateStreamOnHGlobal(nullptr, TRUE, s.Put());
    EXPECT_EQ(ps->Save(s.p, TRUE), S_OK);
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::vector<BYTE> bytes(size_t(st.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    // Saving leaves the position at the end of the stream, so reading without this step would
    // return nothing.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    s->Read(bytes.data(), ULONG(bytes.size()), &got);
    return bytes;
}

// The opposite of SaveStream. It returns the result of Load unchecked, because some tests expect a
// failure. An empty vector gives a stream of length zero, which is one of the damaged cases.
HRESULT LoadStream(IVeldanX* x, const std::vector<BYTE>& bytes) {
    Ptr<IPersistStreamInit> ps;
    x->QueryInterface(IID_IPersistStreamInit, ps.PutVoid());
    Ptr<IStream> s;
    CreateStreamOnHGlobal(nullptr, TRUE, s.Put());
    ULONG w = 0;
    if (!bytes.empty()) s->Write(bytes.data(), ULONG(bytes.size()), &w);
    LARGE_INTEGER zero{};
    // Load reads from the current position, which is the end after the write above.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return ps->Load(s.p);
}

TEST_F(PersistTest, StreamAndStorageRoundTrips) {
    Customise();
    std::vector<BYTE> bytes = SaveStream(A.p);
    ASSERT_GT(bytes.size(), 16u);
    Ptr<IPersistStreamInit> ps;
    A->QueryInterface(IID_IPersistStreamInit, ps.PutVoid());
    ULARGE_INTEGER max{};
    ASSERT_EQ(ps->GetSizeMax(&max), S_OK);
    // The size announced must be exactly the size written and not just an upper limit, so a new
    // stored property has to be counted in both places.
    EXPECT_EQ(max.QuadPart, bytes.size());
    EXPECT_EQ(ps->IsDirty(), S_FALSE);
    // HexGroup is changed only to see the modified mark appear. The next put brings back the 4
    // from Customise, so A again matches the bytes saved earlier and the comparison with B holds.
    A->put_HexGroup(2);
    EXPECT_EQ(ps->IsDirty(), S_OK);
    A->put_HexGroup(4);
    ASSERT_EQ(LoadStream(B.p, bytes), S_OK);
    ExpectSameProperties();

    // The same through a storage.
    Ptr<IVeldanX> c;
    Create(c);
    Ptr<ILockBytes> lb;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, lb.Put()), S_OK);
    Ptr<IStorage> stg;
    // The storage lies over a block of memory, so the test leaves no file behind.
    ASSERT_EQ(StgCreateDocfileOnILockBytes(lb.p, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, stg.Put()), S_OK);
    Ptr<IPersistStorage> save, load;
    A->QueryInterface(IID_IPersistStorage, save.PutVoid());
    // FALSE says that this is not the storage the control was loaded from, so everything has to be
    // written to it.
    ASSERT_EQ(save->Save(stg.p, FALSE), S_OK);
    c->QueryInterface(IID_IPersistStorage, load.PutVoid());
    ASSERT_EQ(load->Load(stg.p), S_OK);
    for (const Prop& p : Properties())
        if (p.Name != L"FileName")
            EXPECT_EQ(Text(c.p, p.Id), Text(A.p, p.Id)) << std::string(p.Name.begin(), p.Name.end());
}

// Streams of the first version (what controls before the second interface wrote) still load,
// leaving the second interface's properties as they are; such a stream may not carry them.
TEST_F(PersistTest, FirstVersionStreamsLoadAndCarryOnlyTheirProperties) {
    // This control is never loaded or changed. It supplies the values that the second interface's
    // properties must keep in B.
    Ptr<IVeldanX> fresh;
    Create(fresh);
    Customise();
    Ptr<IVeldanX2> a2;
    ASSERT_EQ(A->QueryInterface(IID_IVeldanX2, a2.PutVoid()), S_OK);
    // 437 replaces the 65001 from Customise. Both properties of the second interface now have
    // values a load could carry over by mistake, and 437 is what the last check looks for.
    ASSERT_EQ(a2->put_CharCodePage(437), S_OK);
    ASSERT_EQ(a2->put_LargeDocuments(VARIANT_TRUE), S_OK);
    std::vector<BYTE> bytes = SaveStream(A.p);
    std::vector<veldan::ole::TPersistRecord> records, first;
    std::string why;
    uint16_t version = 0;
    ASSERT_TRUE(veldan::ole::DecodePersist(bytes.data(), bytes.size(), records, why, &version)) << why;
    EXPECT_EQ(version, 2);
    for (const auto& r : records)
        if (r.DispId != DISPID_VX2_CharCodePage && r.DispId != DISPID_VX2_LargeDocuments) first.push_back(r);
    // Confirms that both records were present and exactly these two were removed. Had one been
    // absent from the stream, the test below would prove less than it seems to.
    ASSERT_EQ(first.size() + 2, records.size());

    ASSERT_EQ(LoadStream(B.p, veldan::ole::EncodePersist(first, 1)), S_OK);
    for (const Prop& p : Properties()) {
        if (p.Name == L"FileName" || p.Name == L"MaxUndo") continue;
        const bool second = p.Id == DISPID_VX2_CharCodePage || p.Id == DISPID_VX2_LargeDocuments;
        // A property of the first interface must equal the one in A, which wrote the stream, and
        // one of the second must equal the one in the untouched control.
        EXPECT_EQ(Text(B.p, p.Id), Text(second ? fresh.p : A.p, p.Id)) << std::string(p.Name.begin(), p.Name.end());
    }
    // A first-version stream naming a property of the second is not one any control wrote.
    Ptr<IVeldanX> c;
    Create(c);
    // The records are the same as in the valid stream and only the version differs, so it is the
    // combination that is refused.
    EXPECT_TRUE(FAILED(LoadStream(c.p, veldan::ole::EncodePersist(records, 1))));
    // The refusal must come before anything is applied, so the code page is still that of a new
    // control and not 437.
    EXPECT_EQ(Text(c.p, DISPID_VX2_CharCodePage), Text(fresh.p, DISPID_VX2_CharCodePage));
    // The same control then accepts the version 2 stream, so a refused load has no lasting effect
    // on it.
    EXPECT_EQ(LoadStream(c.p, bytes), S_OK);
    EXPECT_EQ(Text(c.p, DISPID_VX2_CharCodePage), L"437");
}

TEST_F(PersistTest, StreamValueOutsideItsEnumerationLoadsItsLowEightBits) {
    Customise();
    // The stream of a writer that stored such values as they were given.
    std::vector<BYTE> bytes = SaveStream(A.p);
    std::vector<veldan::ole::TPersistRecord> records;
    std::string why;
    ASSERT_TRUE(veldan::ole::DecodePersist(bytes.data(), bytes.size(), records, why)) << why;
    size_t patched = 0;
    for (veldan::ole::TPersistRecord& rec : records)
        for (const Outside& o : kOutsideEnumerations)
            if (rec.DispId == o.Id) {
                rec.Int = o.Stored;
                ++patched;
            }
    // Each of the five table rows must have matched one record. Otherwise a property missing from
    // the stream would go through the checks without having been stored outside its range.
    ASSERT_EQ(patched, std::size(kOutsideEnumerations));
    // The records are encoded again instead of changing the bytes in place, because a stream with
    // an altered payload byte is refused, as DamagedStreamsFailAndLeaveTheControlUsable shows.
    bytes = veldan::ole::EncodePersist(records);
    ASSERT_EQ(LoadStream(B.p, bytes), S_OK);
    for (const Outside& o : kOutsideEnumerations)
        EXPECT_EQ(EnumValue(B.p, o.Id), o.Reads) << std::string(o.Name, o.Name + wcslen(o.Name));
    // The rest came from the stream.
    for (const Prop& p : Properties()) {
        // The five enumerated properties were patched, so B differs from A in them on purpose and
        // they are left out here.
        bool enumerated = std::any_of(std::begin(kOutsideEnumerations), std::end(kOutsideEnumerations),
                                      [&](const Outside& o) { return o.Id == p.Id; });
        if (enumerated || p.Name == L"FileName" || p.Name == L"MaxUndo") continue;
        EXPECT_EQ(Text(B.p, p.Id), Text(A.p, p.Id)) << std::string(p.Name.begin(), p.Name.end());
    }
}

// A restored FileName of more than 2 GiB opens only under LargeDocuments, which a load applies
// first, from a stream, a storage's stream and a bag alike. Loaded into a control that holds such
// a document, a small file with LargeDocuments False ends with both as stored.
TEST_F(PersistTest, LargeDocumentsComeBackWithTheirFile) {
    // 5 GiB is 5368709120 bytes, which exceeds both the signed and the unsigned 32-bit range, so a
    // size cut to 32 bits anywhere would show up as a wrong number.
    const int64_t kSize = 5LL << 30;
    // Only the last byte is given a value. Reading it back shows that the document is reachable to
    // its very end, and being sparse the file takes little room on disk.
    TSparseFile big(L"vx-persist-5g", kSize, {{kSize - 1, "z"}});
    TSparseFile small(L"vx-persist-small", 3, {{0, "abc"}});
    ASSERT_FALSE(big.Path.empty() || small.Path.empty()) << "no room for a sparse file";
    auto second = [&](IVeldanX* x) {
        Ptr<IVeldanX2> x2;
        EXPECT_EQ(x->QueryInterface(IID_IVeldanX2, x2.PutVoid()), S_OK);
        return x2;
    };
    // The size starts at -1, so a failed call cannot look like an empty document.
    auto size = [&](IVeldanX* x) {
        double n = -1;
        second(x)->get_DataSize64(&n);
        return n;
    };
    auto large = [&](IVeldanX* x) {
        VARIANT_BOOL b = 0;
        second(x)->get_LargeDocuments(&b);
        return b;
    };
    // Saved from a control that holds the given file, under the given LargeDocuments.
    auto saved = [&](const std::wstring& path, bool largeDocuments, std::vector<BYTE>& stream, Bag& bag) {
        Ptr<IVeldanX> x;
        Create(x);
        // The permission is set before the name for the same reason a load applies it first: the
        // big file opens only under it.
        ASSERT_EQ(second(x.p)->put_LargeDocuments(largeDocuments ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        Bstr name(path.c_str());
        ASSERT_EQ(x->put_FileName(name.s), S_OK);
        stream = SaveStream(x.p);
        Ptr<IPersistPropertyBag> pb;
        ASSERT_EQ(x->QueryInterface(IID_IPersistPropertyBag, pb.PutVoid()), S_OK);
        ASSERT_EQ(pb->Save(&bag, TRUE, TRUE), S_OK);
    };
    std::vector<BYTE> bigStream, smallStream;
    Bag bigBag, smallBag;
    saved(big.Path, true, bigStream, bigBag);
    saved(small.Path, false, smallStream, smallBag);
    // A fatal assertion inside the lambda only leaves the lambda, so the test has to stop here
    // itself if one of the saves failed.
    if (HasFatalFailure()) return;
    auto loadBag = [&](IVeldanX* x, Bag& bag) {
        Ptr<IPersistPropertyBag> pb;
        if (FAILED(x->QueryInterface(IID_IPersistPropertyBag, pb.PutVoid()))) return E_NOINTERFACE;
        return pb->Load(&bag, nullptr);
    };
    struct Case {
        const char* What;
        // Hides where the properties come from, so the steps below run unchanged for the stream
        // and for the bag.
        std::function<HRESULT(IVeldanX*, bool)> Load;  // the big document's save, or the small one's
    };
    const Case cases[] = {
        {"stream", [&](IVeldanX* x, bool toBig) { return LoadStream(x, toBig ? bigStream : smallStream); }},
        {"bag", [&](IVeldanX* x, bool toBig) { return loadBag(x, toBig ? bigBag : smallBag); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Ptr<IVeldanX> x;
        Create(x);
        ASSERT_EQ(c.Load(x.p, true), S_OK);
        EXPECT_EQ(large(x.p), VARIANT_TRUE);
        // A double holds whole numbers up to 2 to the power of 53 exactly, so these sizes can be
        // compared for equality.
        EXPECT_EQ(size(x.p), double(kSize));
        BYTE last = 0;
        EXPECT_EQ(second(x.p)->GetByteData64(double(kSize - 1), &last), S_OK);
        EXPECT_EQ(last, 'z');
        // And back to the small document, whose save has LargeDocuments False.
        ASSERT_EQ(c.Load(x.p, false), S_OK);
        EXPECT_EQ(size(x.p), 3.0);
        EXPECT_EQ(large(x.p), VARIANT_FALSE);
    }
}

TEST_F(PersistTest, DamagedStreamsFailAndLeaveTheControlUsable) {
    Customise();
    const std::vector<BYTE> good = SaveStream(A.p);
    // Both helpers work on a copy, so every case starts from the same good stream and has a single
    // kind of damage.
    auto with = [&](size_t at, BYTE value) {
        std::vector<BYTE> b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<BYTE>(good.begin(), good.begin() + n); };
    struct Case {
        const char* What;
        std::vector<BYTE> Bytes;
    };
    // The header takes 16 bytes, so cut(7) ends inside it and cut(16) leaves no payload at all.
    // The flipped byte is changed with an exclusive or, which guarantees that it differs from the
    // original whatever it was.
    const Case cases[] = {
        {"empty", {}},
        {"half a header", cut(7)},
        {"header only", cut(16)},
        {"truncated payload", cut(good.size() - 1)},
        {"foreign magic", with(0, 'X')},
        {"newer version", with(4, 3)},
        {"oversized length", with(11, 0x7F)},
        {"flipped payload byte", with(good.size() / 2, BYTE(good[good.size() / 2] ^ 0x40))},
        {"too many records", with(6, 0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Clears the error object of this thread, so that one left by the previous case is not
        // carried into this one.
        SetErrorInfo(0, nullptr);
        EXPECT_TRUE(FAILED(LoadStream(B.p, c.Bytes)));
        // Nothing was applied, and the control goes on working.
        TxHexMode m = hmDec;
        B->get_HexMode(&m);
        // The good stream carries hmBin and 8 bytes per line, so finding hmHex here and something
        // other than 8 below shows that no part of the damaged stream was applied.
        EXPECT_EQ(m, hmHex);
        // A call that changes the document must still succeed after the failed load.
        EXPECT_EQ(B->SetDataSize(9), S_OK);
        BYTE bpl = 0;
        B->get_BytesPerLine(&bpl);
        EXPECT_NE(bpl, 8);
    }
    // B has been through all the failed loads by now and still takes the undamaged stream. This
    // also shows that the refusals above were due to the damage and not to the stream itself.
    EXPECT_EQ(LoadStream(B.p, good), S_OK);
}

}  // namespace
