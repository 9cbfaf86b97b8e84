// Checks the uses of the control in a VB6, C# or Delphi example against the type library:
// every member named exists, properties are read or assigned and methods called as the
// library declares them, with as many arguments as they take, literal arguments of the
// parameter's kind, and event handlers with the event's parameters.
//   members.exe TYPELIB BLOCK-FILE vb|csharp|pascal OBJECT WHERE(file:line)
#include <windows.h>
#include <oleauto.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// What the library says about one name. A property's get and put arrive as separate function
// descriptors, so ReadInterface merges them here and a read/write property ends with both flags
// set.
struct Member {
    bool method = false, get = false, put = false;
    std::vector<VARTYPE> params;  // a method's parameters, the result left out
};

// The three maps are keyed by lower-cased name, so a name in the block matches whatever its case.
// The parameter names held as values keep the library's spelling, because CheckCsHandler compares
// them exactly.
std::map<std::string, Member, std::less<>> gMembers;
std::map<std::string, std::vector<VARTYPE>, std::less<>> gEvents;
std::map<std::string, std::vector<std::string>, std::less<>> gEventParamNames;
std::string gLibrary, gClass, gInterface = "IVeldanX";
std::string gWhere;
int gFirstLine = 1;
int gFailures = 0;
int gUses = 0;

// Keeps the low eight bits of each character, so ASCII text passes unchanged. Null gives an empty
// string, which covers a BSTR that a failed call never filled.
std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; w && *w; ++w) s += char(*w);
    return s;
}

std::string Arguments(size_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reports and counts without stopping, so one run lists the mistakes of the whole block. The count
// decides the exit code in wmain.
void Fail(int line, const std::string& what) {
    std::printf("%s:%d: %s\n", gWhere.c_str(), gFirstLine + line, what.c_str());
    ++gFailures;
}

// Passing MEMBERID_NIL as the id yields the name of the type itself. The BSTR belongs to the
// caller and is freed after the copy; SysFreeString accepts null.
std::string Name(ITypeInfo* ti, MEMBERID id) {
    BSTR name = nullptr;
    ti->GetDocumentation(id, &name, nullptr, nullptr, nullptr);
    std::string s = Narrow(name);
    SysFreeString(name);
    return s;
}

// Fills gMembers from an interface. For a dual interface it calls itself once on the vtable view
// and returns; that view is a plain interface, so the recursion ends there. If the view cannot be
// had, the dispatch view is read instead.
void ReadInterface(ITypeInfo* ti) {
    TYPEATTR* ta = nullptr;
    ti->GetTypeAttr(&ta);
    // The dual interface's vtable view carries the parameters with their flags.
    if (ta->typekind == TKIND_DISPATCH && (ta->wTypeFlags & TYPEFLAG_FDUAL)) {
        HREFTYPE ref;
        ITypeInfo* vt = nullptr;
        // Index -1 is the documented way to ask a dual interface for its other half.
        if (SUCCEEDED(ti->GetRefTypeOfImplType(UINT(-1), &ref)) && SUCCEEDED(ti->GetRefTypeInfo(ref, &vt))) {
            // The early return skips the release at the end of the function, so the attributes are
            // given back here.
            ti->ReleaseTypeAttr(ta);
            ReadInterface(vt);
            vt->Release();
            return;
        }
    }
    gInterface = Name(ti, MEMBERID_NIL);
    for (UINT i = 0; i < ta->cFuncs; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(ti->GetFuncDesc(i, &fd))) continue;
        // The first descriptor of a name creates the entry and later ones add to it, which is how
        // the get and the put of one property meet.
        Member& m = gMembers[Lower(Name(ti, fd->memid))];
        if (fd->invkind == INVOKE_FUNC) {
            m.method = true;
            // The vtable view writes a result as a last parameter marked retval. Leaving it out
            // makes the size of params the number of arguments a caller writes: (long a, [retval]
            // long* r) counts as 1.
            for (SHORT p = 0; p < fd->cParams; ++p)
                if (!(fd->lprgelemdescParam[p].paramdesc.wParamFlags & PARAMFLAG_FRETVAL))
                    m.params.push_back(fd->lprgelemdescParam[p].tdesc.vt);
        } else if (fd->invkind == INVOKE_PROPERTYGET) {
            m.get = true;
        } else {
            // Both kinds of put, by value and by reference, land here.
            m.put = true;
        }
        ti->ReleaseFuncDesc(fd);
    }
    ti->ReleaseTypeAttr(ta);
}

// Stores types and names of an event's parameters in two maps, in the same order. VB handlers are
// checked against the types by position, C# handlers against the names.
void ReadEvents(ITypeInfo* ti) {
    TYPEATTR* ta = nullptr;
    ti->GetTypeAttr(&ta);
    for (UINT i = 0; i < ta->cFuncs; ++i) {
        FUNCDESC* fd = nullptr;
        if (FAILED(ti->GetFuncDesc(i, &fd))) continue;
        std::string name = Lower(Name(ti, fd->memid));
        auto& types = gEvents[name];
        for (SHORT p = 0; p < fd->cParams; ++p) types.push_back(fd->lprgelemdescParam[p].tdesc.vt);
        BSTR names[32] = {};
        UINT got = 0;
        ti->GetNames(fd->memid, names, 32, &got);
        // GetNames returns the event's own name first, so the parameters start at 1. The loop
        // after this one frees from 0, since each returned name is an allocated BSTR.
        for (UINT k = 1; k < got; ++k) {
            gEventParamNames[name].push_back(Narrow(names[k]));
        }
        for (UINT k = 0; k < got; ++k) SysFreeString(names[k]);
        ti->ReleaseFuncDesc(fd);
    }
    ti->ReleaseTypeAttr(ta);
}

// Walks the coclasses and takes from each its default interface for the members and its default
// source interface for the events. Interfaces without the default flag are passed over. Succeeds
// when at least one member and one event were found, as the checks would otherwise reject
// everything.
bool LoadLibraryInfo(const wchar_t* path) {
    ITypeLib* tl = nullptr;
    // REGKIND_NONE loads the file without registering it on the machine.
    if (FAILED(LoadTypeLibEx(path, REGKIND_NONE, &tl))) return false;
    BSTR lib = nullptr;
    // Index -1 asks for the library's own name, which CheckLine needs to build the aximp class
    // names.
    tl->GetDocumentation(-1, &lib, nullptr, nullptr, nullptr);
    gLibrary = Narrow(lib);
    SysFreeString(lib);
    for (UINT i = 0; i < tl->GetTypeInfoCount(); ++i) {
        TYPEKIND kind;
        if (FAILED(tl->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
        ITypeInfo* co = nullptr;
        tl->GetTypeInfo(i, &co);
        gClass = Name(co, MEMBERID_NIL);
        TYPEATTR* ta = nullptr;
        co->GetTypeAttr(&ta);
        for (UINT k = 0; k < ta->cImplTypes; ++k) {
            INT flags = 0;
            HREFTYPE ref;
            ITypeInfo* it = nullptr;
            co->GetImplTypeFlags(k, &flags);
            if (FAILED(co->GetRefTypeOfImplType(k, &ref)) || FAILED(co->GetRefTypeInfo(ref, &it))) continue;
            if (flags & IMPLTYPEFLAG_FDEFAULT) {
                // FSOURCE marks an interface that the control calls rather than implements, which
                // means its events.
                if (flags & IMPLTYPEFLAG_FSOURCE) ReadEvents(it);
                else ReadInterface(it);
            }
            it->Release();
        }
        co->ReleaseTypeAttr(ta);
        co->Release();
    }
    tl->Release();
    return !gMembers.empty() && !gEvents.empty();
}

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool IsIdent(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The line without its comment, strings kept.
std::string StripComment(const std::string& line, const std::string& lang) {
    // Pascal strings use the apostrophe, the other two the double quote. A doubled quote inside a
    // string flips the state twice and so leaves it as it was.
    char quote = lang == "pascal" ? '\'' : '"';
    bool in = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == quote) in = !in;
        // Comment marks inside a string do not count, so "a//b" in C# stays whole.
        if (in) continue;
        if (lang == "vb" && c == '\'') return line.substr(0, i);
        if (lang != "vb" && c == '/' && i + 1 < line.size() && line[i + 1] == '/') return line.substr(0, i);
    }
    return line;
}

// Splits "a, f(b, c), "x,y"" at its top-level commas.
std::vector<std::string> SplitArgs(const std::string& s, const std::string& lang) {
    std::vector<std::string> out;
    std::string cur;
    // Commas count as separators at depth 0 and outside strings. The example above gives three
    // arguments: a, then f(b, c), then "x,y".
    int depth = 0;
    char quote = lang == "pascal" ? '\'' : '"';
    bool in = false;
    for (char c : s) {
        if (c == quote) in = !in;
        if (!in) {
            if (c == '(') ++depth;
            if (c == ')') --depth;
            if (c == ',' && depth == 0) {
                out.push_back(cur);
                cur.clear();
                continue;
            }
        }
        cur += c;
    }
    auto blank = [](const std::string& t) { return t.find_first_not_of(" \t") == std::string::npos; };
    // Blank input means no arguments at all, but once a comma was seen the last piece counts even
    // when blank: "1," gives two arguments, the second empty.
    if (!blank(cur) || !out.empty()) out.push_back(cur);
    for (auto& a : out) {
        // For an all-blank argument the first erase gets npos and clears it; the second then
        // computes npos + 1 = 0, which is fine on an empty string.
        a.erase(0, a.find_first_not_of(" \t"));
        a.erase(a.find_last_not_of(" \t") + 1);
    }
    return out;
}

// The text inside the parenthesis that opens at s[open], or the rest of the line.
std::string Parenthesised(const std::string& s, size_t open, size_t& end) {
    // The parenthesis at s[open] raises the depth to 1, so the match is the one that brings it
    // back to 0. For "x.F(a(1), 2) + 3" with open = 3 the result is "a(1), 2" and end is 12, just
    // past the closing parenthesis.
    int depth = 0;
    bool in = false;
    for (size_t i = open; i < s.size(); ++i) {
        if (s[i] == '"' || s[i] == '\'') in = !in;
        if (in) continue;
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) {
            end = i + 1;
            return s.substr(open + 1, i - open - 1);
        }
    }
    end = s.size();
    return s.substr(open + 1);
}

// The whole argument must be one literal: decimal, VB's &H or C-style 0x, with an optional minus.
// Something like n + 1 does not match and is therefore left unchecked by CheckCall.
bool IsNumber(const std::string& a) { return std::regex_match(a, std::regex(R"(-?(\d+|&H[0-9A-Fa-f]+|0x[0-9A-Fa-f]+))")); }
// Matches a single literal with no quote inside, optionally with C#'s @ or $ prefix. A
// concatenation such as "a" & "b" fails the match and goes unchecked.
bool IsString(const std::string& a) {
    return std::regex_match(a, std::regex(R"([@$]?"[^"]*")")) || std::regex_match(a, std::regex(R"('[^']*')"));
}
// VT_USERDEFINED is included because enumeration parameters have that type and take numbers.
bool IsIntegerType(VARTYPE vt) { return vt == VT_I2 || vt == VT_I4 || vt == VT_UI1 || vt == VT_USERDEFINED; }

void CheckCall(int line, const std::string& object, const std::string& name, const Member& m,
               const std::vector<std::string>& args) {
    std::string what = object + "." + name;
    if (!m.method) {
        Fail(line, what + " is a property of " + gInterface + ", not a method: it takes no arguments");
        return;
    }
    if (args.size() != m.params.size()) {
        Fail(line, what + " takes " + Arguments(m.params.size()) + ", the example passes " + std::to_string(args.size()));
        return;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        VARTYPE vt = m.params[i];
        if (IsString(args[i]) && vt != VT_BSTR)
            Fail(line, what + ": argument " + std::to_string(i + 1) + " is text, the parameter is not a string");
        if (IsNumber(args[i]) && !IsIntegerType(vt))
            Fail(line, what + ": argument " + std::to_string(i + 1) + " is a number, the parameter is not numeric");
    }
}

// VB6 widths: Integer is 16 bits and Long 32, hence VT_I2 and VT_I4.
const std::map<std::string, VARTYPE> kVbTypes = {
    {"long", VT_I4}, {"boolean", VT_BOOL}, {"integer", VT_I2}, {"byte", VT_UI1}, {"string", VT_BSTR}};

// Compares a handler's parameter list with the event by position; names are free to differ. For
// "Adr As Long" the word after As is looked up and must give the event's type, here VT_I4.
void CheckVbHandler(int line, const std::string& event, const std::string& params) {
    auto it = gEvents.find(Lower(event));
    if (it == gEvents.end()) {
        Fail(line, "the control has no event " + event);
        return;
    }
    auto list = SplitArgs(params, "vb");
    if (list.size() != it->second.size()) {
        Fail(line, event + " has " + std::to_string(it->second.size()) + " parameters, the handler " +
                       std::to_string(list.size()));
        return;
    }
    std::smatch mt;
    for (size_t i = 0; i < list.size(); ++i) {
        // A parameter without an As clause has no stated type to compare.
        if (!std::regex_search(list[i], mt, std::regex(R"(\bAs\s+(\w+))", std::regex::icase))) continue;
        auto t = kVbTypes.find(Lower(mt[1]));
        if (t == kVbTypes.end() || t->second != it->second[i])
            Fail(line, event + ": parameter " + std::to_string(i + 1) + " is not of type " + std::string(mt[1]));
    }
    ++gUses;
}

// In C#, "object.Event += (s, e) => ... e.field": the fields are the event's parameter names.
void CheckCsHandler(int line, const std::string& event, const std::string& rest) {
    auto it = gEvents.find(Lower(event));
    if (it == gEvents.end()) {
        Fail(line, "the control has no event " + event);
        return;
    }
    std::smatch mt;
    // Only a two-parameter lambda on this line shows its fields. With a method name on the right,
    // only the event's existence is checked.
    if (std::regex_search(rest, mt, std::regex(R"(\(\s*\w+\s*,\s*(\w+)\s*\)\s*=>)"))) {
        std::string e = mt[1];
        // The word boundary keeps a parameter called e from matching the end of node in "node.x".
        std::regex field("\\b" + e + "\\.(\\w+)");
        for (std::sregex_iterator f(rest.begin(), rest.end(), field), end; f != end; ++f) {
            std::string name = (*f)[1];
            const auto& names = gEventParamNames[Lower(event)];
            bool known = false;
            for (const auto& n : names) known = known || n == name;
            if (!known) Fail(line, event + " has no parameter named " + name);
        }
    }
    ++gUses;
}

// Checks one line. A VB event procedure header is handled alone and ends the check; otherwise each
// use of the object is found and sorted into event subscription, assignment, call or read, in that
// order.
void CheckLine(int line, const std::string& raw, const std::string& lang, const std::string& object) {
    std::string s = StripComment(raw, lang);
    std::smatch mt;
    if (lang == "vb" && std::regex_search(s, mt, std::regex("\\bSub\\s+" + object + "_(\\w+)\\s*\\(([^)]*)\\)", std::regex::icase))) {
        CheckVbHandler(line, mt[1], mt[2]);
        return;
    }
    if (lang == "csharp") {
        std::regex created(R"(new\s+(\w+)\.(\w+))");
        // Qualified creations must name the wrapper that aximp generates, which puts Ax before
        // both library and class name. The substr(4) in the message drops the leading "new ".
        for (std::sregex_iterator f(s.begin(), s.end(), created), end; f != end; ++f) {
            if ((*f)[1] != "Ax" + gLibrary || (*f)[2] != "Ax" + gClass)
                Fail(line, "aximp makes Ax" + gLibrary + ".Ax" + gClass + ", not " + std::string((*f)[0]).substr(4));
            ++gUses;
        }
    }
    const std::string key = object + ".";
    for (size_t pos = s.find(key); pos != std::string::npos; pos = s.find(key, pos + 1)) {
        // Skips a match that is the tail of a longer identifier, or that is itself reached through
        // a dot.
        if (pos > 0 && (IsIdent(s[pos - 1]) || s[pos - 1] == '.')) continue;
        size_t b = pos + key.size(), e = b;
        while (e < s.size() && IsIdent(s[e])) ++e;
        std::string name = s.substr(b, e - b);
        size_t k = e;
        while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
        std::string rest = s.substr(k);
        // Subscriptions go first because event names are not in gMembers and would be reported as
        // unknown there. CheckCsHandler counts the use itself.
        if (lang == "csharp" && (rest.rfind("+=", 0) == 0 || rest.rfind("-=", 0) == 0)) {
            CheckCsHandler(line, name, rest);
            continue;
        }
        ++gUses;
        auto it = gMembers.find(Lower(name));
        if (it == gMembers.end()) {
            Fail(line, object + "." + name + ": " + gInterface + " has no member of that name");
            continue;
        }
        const Member& m = it->second;
        std::string before = s.substr(0, pos);
        before.erase(0, before.find_first_not_of(" \t"));
        // VB writes = for both assignment and comparison, so position decides. "x.Value = 3" and
        // "Then x.Value = 3" assign, while "If x.Value = 3" has "If" before it and counts as a
        // read.
        bool statement = before.empty() || std::regex_search(before, std::regex(R"((\bThen|\bElse|:)\s*$)", std::regex::icase));
        bool assigns = (lang == "pascal" && rest.rfind(":=", 0) == 0) ||
                       (lang == "csharp" && rest.size() > 1 && rest[0] == '=' && rest[1] != '=' && rest[1] != '>') ||
                       (lang == "vb" && statement && !rest.empty() && rest[0] == '=');
        if (assigns) {
            if (!m.put) Fail(line, object + "." + name + " cannot be assigned: it is not a property with a put");
            // The search resumes one character further on, so other uses on the right-hand side
            // are still checked; the same holds for uses inside call arguments.
            continue;
        }
        if (!rest.empty() && rest[0] == '(') {
            size_t end;
            std::string inside = Parenthesised(s, k, end);
            CheckCall(line, object, name, m, SplitArgs(inside, lang));
            continue;
        }
        if (lang == "vb" && statement && !rest.empty()) {
            // A statement call: the arguments run to the end of the statement.
            size_t colon = 0;
            // A colon ends the statement in VB, except inside a string.
            for (bool in = false; colon < rest.size() && (in || rest[colon] != ':'); ++colon)
                if (rest[colon] == '"') in = !in;
            std::string args = rest.substr(0, colon);
            CheckCall(line, object, name, m, SplitArgs(args, lang));
            continue;
        }
        // A read, or a call without arguments.
        if (m.method && !m.params.empty())
            Fail(line, object + "." + name + " takes " + Arguments(m.params.size()) + ", the example passes none");
        if (!m.method && !m.get) Fail(line, object + "." + name + " cannot be read");
    }
}

}  // namespace

// Exit code 0 means no mistakes, 1 at least one, and 2 that the check could not run.
int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::printf("usage: members TYPELIB BLOCK vb|csharp|pascal OBJECT WHERE\n");
        return 2;
    }
    if (!LoadLibraryInfo(argv[1])) {
        std::printf("cannot read the type library %s\n", Narrow(argv[1]).c_str());
        return 2;
    }
    std::string lang = Narrow(argv[3]), object = Narrow(argv[4]), where = Narrow(argv[5]);
    // Splits at the last colon, so a drive letter stays in the path: "C:\a.md:12" gives "C:\a.md"
    // and 12.
    gWhere = where.substr(0, where.rfind(':'));
    gFirstLine = std::atoi(where.substr(where.rfind(':') + 1).c_str());
    if (lang != "vb" && lang != "csharp" && lang != "pascal") {
        std::printf("%s: members checks vb, csharp and pascal blocks, not %s\n", where.c_str(), lang.c_str());
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a CRLF line is still there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        CheckLine(n++, line, lang, object);
    }
    // Without this, a misspelt OBJECT would find nothing to check and pass.
    if (gUses == 0) Fail(0, "the block never uses " + object);
    std::printf("%s: %d uses of %s checked against %s, %d wrong\n", where.c_str(), gUses, object.c_str(),
                gInterface.c_str(), gFailures);
    return gFailures ? 1 : 0;
}
