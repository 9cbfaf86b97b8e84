// Checks that docs/reference.md lists exactly the members of the VeldanX type library.
//
//   refcheck TLB REFERENCE.md      compare; exit 1 and list the differences when they differ
//   refcheck TLB --emit            print the rows the reference must hold (to start a section)
//
// Rows of the reference that the check reads (Markdown table rows under a heading that
// names the type in backticks, e.g. "## Interface `IVeldanX`"):
//   | 9 | `GotoAdr(long adr)` | method | what it does |           members and events
//   | 22 | `ToggleOffsetMode() → TxOffsetMode` | method | ... |
//   | 51 | `MaxUndo: long` | get/put | ... |                     properties (", hidden" appended)
//   | `omHex` | 0 | ... |                                         enumeration values
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Converts to UTF-8. The first call returns the size with the terminator, so the string gets n - 1
// characters; the second writes n bytes, its terminator falling on the string's own. Null gives an
// empty string, as happens when GetNames fills nothing.
std::string Narrow(const wchar_t* w) {
    if (!w) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Spells a type as the reference does. Pointers recurse on the type pointed to, so a pointer to
// VT_I4 becomes "long*". A type without a case appears by number, such as "vt18", so it shows up
// as a visible difference instead of vanishing.
std::string TypeName(ITypeInfo* info, const TYPEDESC& t) {
    switch (t.vt) {
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_I4: return "long";
    case VT_UI1: return "unsigned char";
    case VT_I2: return "short";
    case VT_R8: return "double";
    case VT_BSTR: return "BSTR";
    case VT_VOID: return "void";
    case VT_HRESULT: return "HRESULT";
    case VT_DISPATCH: return "IDispatch*";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_VARIANT: return "VARIANT";
    case VT_UI4: return "unsigned long";
    case VT_INT: return "int";
    case VT_PTR: return TypeName(info, *t.lptdesc) + "*";
    case VT_USERDEFINED: {
        // Enumerations and interfaces are known here by a handle that only the type info that
        // issued it can resolve, which is why info is passed along. If that fails, the name stays
        // "?".
        ITypeInfo* ref = nullptr;
        std::string name = "?";
        if (SUCCEEDED(info->GetRefTypeInfo(t.hreftype, &ref))) {
            BSTR b = nullptr;
            if (SUCCEEDED(ref->GetDocumentation(MEMBERID_NIL, &b, nullptr, nullptr, nullptr))) name = Narrow(b);
            SysFreeString(b);
            ref->Release();
        }
        return name;
    }
    default: return "vt" + std::to_string(t.vt);
    }
}

// Takes off one star. A retval parameter points to the place for the result, so "long*" there
// means that the member returns long.
std::string Pointee(const std::string& t) { return !t.empty() && t.back() == '*' ? t.substr(0, t.size() - 1) : t; }

// Each documented row, keyed by type and member, rendered as "dispid | signature | kind".
using Rows = std::map<std::string, std::string>;
std::vector<std::string> gSlotOrder;  // keys of the type library's rows, in slot order, for --emit

// Records a key's position the first time it appears and lets later calls replace the value, so
// gSlotOrder has no repeats.
void Put(Rows& rows, const std::string& key, const std::string& value) {
    if (!rows.count(key)) gSlotOrder.push_back(key);
    rows[key] = value;
}

// Methods and events become rows at once. The accessors of a property are gathered in props by
// member id, as get and put come as separate descriptors, and their rows are written after the
// loop.
void AddFunctions(ITypeInfo* info, const TYPEATTR* attr, const std::string& type, Rows& rows) {
    struct Prop { std::string name, valueType; bool get = false, put = false, hidden = false; };
    std::map<MEMBERID, Prop> props;
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(info->GetFuncDesc(i, &fd))) continue;
        BSTR names[32] = {};
        UINT count = 0;
        info->GetNames(fd->memid, names, 32, &count);
        const std::string name = Narrow(names[0]);
        // IDispatch's and IUnknown's own slots are not the control's members.
        if (fd->oVft >= 0 && fd->oVft < static_cast<SHORT>(7 * sizeof(void*)) && attr->typekind == TKIND_DISPATCH &&
            (attr->wTypeFlags & TYPEFLAG_FDUAL) && fd->memid >= 0x60000000) {
            // The continue bypasses the releases at the foot of the loop, so they are done here as
            // well.
            for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
            info->ReleaseFuncDesc(fd);
            continue;
        }
        const bool hidden = (fd->wFuncFlags & FUNCFLAG_FHIDDEN) != 0;
        if (fd->invkind == INVOKE_FUNC) {
            std::string sig = name + "(";
            std::string ret;
            bool first = true;
            for (SHORT p = 0; p < fd->cParams; ++p) {
                const ELEMDESC& e = fd->lprgelemdescParam[p];
                const std::string t = TypeName(info, e.tdesc);
                // The retval parameter is left out of the list and becomes the result after the
                // arrow.
                if (e.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) { ret = Pointee(t); continue; }
                if (!first) sig += ", ";
                first = false;
                // names[0] is the member itself, so parameter p has its name at p + 1. A parameter
                // beyond the names returned is shown as "?".
                sig += t + " " + (static_cast<UINT>(p) + 1 < count ? Narrow(names[p + 1]) : std::string("?"));
            }
            sig += ")";
            // In a vtable view the function returns HRESULT and the real result is the retval
            // parameter. A dispinterface has its result in elemdescFunc instead, which is used
            // when no retval was found; void and HRESULT there mean no result.
            if (!ret.empty()) sig += " \xE2\x86\x92 " + ret;  // the arrow of the reference
            else if (fd->elemdescFunc.tdesc.vt != VT_VOID && fd->elemdescFunc.tdesc.vt != VT_HRESULT)
                sig += " \xE2\x86\x92 " + TypeName(info, fd->elemdescFunc.tdesc);
            const std::string kind = std::string(type.rfind("IVeldanXEvents", 0) == 0 ? "event" : "method") + (hidden ? ", hidden" : "");
            Put(rows, type + "." + name, std::to_string(fd->memid) + " | `" + sig + "` | " + kind);
        } else {
            // Reserves the property's place at its first accessor, so that --emit lists it in slot
            // order. The empty value is replaced once both accessors have been seen.
            if (!props.count(fd->memid)) Put(rows, type + "." + name, "");
            Prop& pr = props[fd->memid];
            pr.name = name;
            // One hidden accessor is enough to mark the property hidden.
            pr.hidden = pr.hidden || hidden;
            if (fd->invkind == INVOKE_PROPERTYGET) {
                pr.get = true;
                for (SHORT p = 0; p < fd->cParams; ++p)
                    if (fd->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)
                        pr.valueType = Pointee(TypeName(info, fd->lprgelemdescParam[p].tdesc));
                // Covers a dispinterface, whose getter returns the value directly and has no
                // retval parameter.
                if (pr.valueType.empty()) pr.valueType = TypeName(info, fd->elemdescFunc.tdesc);
            } else {
                pr.put = true;
                // The new value is the last parameter of a put, after any index parameters. It is
                // used only while no type is known; a getter's retval overrides it.
                if (fd->cParams > 0 && pr.valueType.empty())
                    pr.valueType = TypeName(info, fd->lprgelemdescParam[fd->cParams - 1].tdesc);
            }
        }
        for (UINT k = 0; k < count; ++k) SysFreeString(names[k]);
        info->ReleaseFuncDesc(fd);
    }
    for (const auto& [id, pr] : props) {
        const std::string kind = std::string(pr.get && pr.put ? "get/put" : pr.get ? "get" : "put") +
                                 (pr.hidden ? ", hidden" : "");
        // Assigns directly instead of through Put, since the key already has its place from the
        // loop above.
        rows[type + "." + pr.name] = std::to_string(id) + " | `" + pr.name + ": " + pr.valueType + "` | " + kind;
    }
}

// Collects the rows of the library's enumerations and interfaces. The order list gets each type
// whose attributes can be read, even those that yield no rows, such as a coclass; it supplies the
// headings for --emit and the names ReadReference looks for.
bool ReadTypeLib(const wchar_t* path, Rows& rows, std::vector<std::string>& order) {
    ITypeLib* lib = nullptr;
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) return false;
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ITypeInfo* info = nullptr;
        if (FAILED(lib->GetTypeInfo(i, &info))) continue;
        BSTR b = nullptr;
        info->GetDocumentation(MEMBERID_NIL, &b, nullptr, nullptr, nullptr);
        const std::string type = Narrow(b);
        SysFreeString(b);
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(info->GetTypeAttr(&attr))) {
            order.push_back(type);
            if (attr->typekind == TKIND_ENUM) {
                for (UINT v = 0; v < attr->cVars; ++v) {
                    VARDESC* vd = nullptr;
                    if (FAILED(info->GetVarDesc(v, &vd))) continue;
                    BSTR n = nullptr;
                    UINT got = 0;
                    info->GetNames(vd->memid, &n, 1, &got);
                    VARIANT val;
                    VariantInit(&val);
                    // Converts whatever integer type the constant is stored in, so that lVal can
                    // be read.
                    VariantChangeType(&val, vd->lpvarValue, 0, VT_I4);
                    // Enumeration values have no dispid column; the row is the name in backticks
                    // and the number, matching what ReadReference builds.
                    Put(rows, type + "." + Narrow(n), "`" + Narrow(n) + "` | " + std::to_string(val.lVal));
                    SysFreeString(n);
                    info->ReleaseVarDesc(vd);
                }
            } else if (attr->typekind == TKIND_DISPATCH || attr->typekind == TKIND_INTERFACE) {
                // A dual interface reads best through its vtable side, without IDispatch's slots.
                ITypeInfo* use = info;
                HREFTYPE href = 0;
                ITypeInfo* vt = nullptr;
                // Index -1 asks a dual interface for its vtable partner. When either call fails,
                // use keeps pointing to the dispatch view.
                if ((attr->wTypeFlags & TYPEFLAG_FDUAL) && SUCCEEDED(info->GetRefTypeOfImplType(-1, &href)) &&
                    SUCCEEDED(info->GetRefTypeInfo(href, &vt))) {
                    use = vt;
                }
                TYPEATTR* a2 = nullptr;
                if (SUCCEEDED(use->GetTypeAttr(&a2))) {
                    // The rows stay under the name of the listed type even when the functions come
                    // from its partner.
                    AddFunctions(use, a2, type, rows);
                    use->ReleaseTypeAttr(a2);
                }
                // use may be the same pointer as vt and holds no reference of its own, so this
                // release has to follow the last access through use.
                if (vt) vt->Release();
            }
            info->ReleaseTypeAttr(attr);
        }
        info->Release();
    }
    lib->Release();
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Splits a table row into trimmed cells. A cell is stored when its closing bar is reached, so text
// after the last bar is dropped. Bars inside backticks belong to the cell.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cur;
    bool inCode = false;
    for (size_t i = 1; i < line.size(); ++i) {  // skip the leading '|'
        const char c = line[i];
        if (c == '`') inCode = !inCode;
        if (c == '|' && !inCode) { cells.push_back(Trim(cur)); cur.clear(); continue; }
        cur += c;
    }
    return cells;
}

// Accepts a leading minus because dispids and enumeration values can be negative. Header cells and
// separator cells such as "---" fail, which keeps those rows out of the comparison.
bool IsNumber(const std::string& s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(isdigit(static_cast<unsigned char>(s[i])) || (i == 0 && s[i] == '-'))) return false;
    return true;
}

// The rows of the reference, keyed like the type library's.
bool ReadReference(const char* path, const std::vector<std::string>& types, Rows& rows, std::vector<std::string>& dup) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') {
            // A heading that names no known type leaves the current one in force, so subheadings
            // can divide a type's tables. The backticks in the search keep `IVeldanX` from
            // matching a longer name that starts the same way.
            for (const auto& t : types)
                if (line.find("`" + t + "`") != std::string::npos) current = t;
            continue;
        }
        // Table rows before the first heading that names a type are ignored.
        if (current.empty() || line.size() < 2 || line[0] != '|') continue;
        const auto c = Cells(line);
        std::string key, value;
        if (c.size() >= 3 && IsNumber(c[0]) && c[1].size() > 2 && c[1].front() == '`') {
            // "name(" or "name:" starts the signature
            const std::string sig = c[1].substr(1, c[1].size() - 2);
            // For `GotoAdr(long adr)` the cut is at 7, giving the member name GotoAdr. The value
            // is rebuilt from the first three cells with fixed separators, so spacing and the
            // description do not affect the comparison.
            const size_t cut = sig.find_first_of("(:");
            key = current + "." + sig.substr(0, cut);
            value = c[0] + " | " + c[1] + " | " + c[2];
        } else if (c.size() >= 2 && c[0].size() > 2 && c[0].front() == '`' && IsNumber(c[1])) {
            key = current + "." + c[0].substr(1, c[0].size() - 2);
            value = c[0] + " | " + c[1];
        } else {
            continue;
        }
        // The later row wins in the map, so the repeat has to be noted here or it would go
        // unnoticed.
        if (rows.count(key)) dup.push_back(key);
        rows[key] = value;
    }
    return true;
}

}  // namespace

// Exit code 0 means the two agree or the rows were printed, 1 that they differ, and 2 wrong usage
// or an unreadable file.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: refcheck TLB REFERENCE.md | refcheck TLB --emit\n");
        return 2;
    }
    std::wstring tlb;
    // Widens byte by byte, which leaves an ASCII path unchanged.
    for (const char* p = argv[1]; *p; ++p) tlb += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    Rows lib;
    std::vector<std::string> types;
    if (!ReadTypeLib(tlb.c_str(), lib, types)) {
        std::fprintf(stderr, "refcheck: cannot load the type library %s\n", argv[1]);
        return 2;
    }
    if (std::string(argv[2]) == "--emit") {
        for (const auto& t : types) {
            std::printf("\n## `%s`\n\n", t.c_str());
            // The dot is part of the comparison, so the section for IVeldanX does not also take
            // the rows of IVeldanXEvents. Each printed row ends with an empty cell for the
            // description.
            for (const auto& key : gSlotOrder)
                if (key.compare(0, t.size() + 1, t + ".") == 0) std::printf("| %s |  |\n", lib[key].c_str());
        }
        return 0;
    }
    Rows doc;
    std::vector<std::string> dup;
    if (!ReadReference(argv[2], types, doc, dup)) {
        std::fprintf(stderr, "refcheck: cannot read %s\n", argv[2]);
        return 2;
    }
    int problems = 0;
    for (const auto& k : dup) { std::printf("listed twice in the reference: %s\n", k.c_str()); ++problems; }
    // This pass finds missing and differing rows, the one after it rows that only the reference
    // has. A misspelt member name therefore counts as two problems, one from each pass.
    for (const auto& [key, value] : lib) {
        auto it = doc.find(key);
        if (it == doc.end()) { std::printf("missing from the reference: | %s |\n", value.c_str()); ++problems; }
        else if (it->second != value) {
            std::printf("differs: %s\n  type library: | %s |\n  reference:    | %s |\n", key.c_str(), value.c_str(),
                        it->second.c_str());
            ++problems;
        }
    }
    for (const auto& [key, value] : doc)
        if (!lib.count(key)) { std::printf("not in the type library: | %s |\n", value.c_str()); ++problems; }
    std::printf("%zu members in the type library, %zu in the reference, %d difference(s)\n", lib.size(), doc.size(),
                problems);
    return problems ? 1 : 0;
}
