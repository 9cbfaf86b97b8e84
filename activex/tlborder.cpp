// tlborder: puts the type descriptions of a compiled type library into a given order.
//
// widl numbers a type when it first meets it, so an enumeration used by an interface lands
// right after that interface; the published library fixes another order. This rewrites the
// file (the MSFT format) with the named types first, in the order given, and every other
// type after them in the order it had. A type is found by its record's offset, and the
// loaders take a record's index from that offset, so the records are moved and every place
// that holds such an offset is mapped: the header's table, each record's own index, the
// GUID and name entries, user-defined type descriptions, the class's reference list and an
// interface's base. Built for the build machine and run on widl's output; portable C++ only.
// widl takes no version on a dispinterface either, so a name may carry one, NAME@MAJOR.MINOR,
// which is written into that type's record.
//
//   tlborder IN.tlb OUT.tlb NAME[@MAJOR.MINOR]...

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMagic = 0x5446534D;  // "MSFT"
constexpr size_t kHeaderSize = 0x54;
constexpr size_t kRecordSize = 0x64;     // one type description's fixed part
constexpr int kSegments = 15;
enum { SegTypeInfo = 0, SegReferences = 3, SegGuid = 5, SegName = 7, SegTypeDesc = 9 };
constexpr int32_t kVtUserDefined = 29;
constexpr int kKindInterface = 3, kKindDispatch = 4;

struct Fail {
    std::string What;
};

class Image {
public:
    explicit Image(std::vector<unsigned char> bytes) : B(std::move(bytes)) {}
    int32_t Get(size_t at) const {
        if (at + 4 > B.size()) throw Fail{"the file ends inside a field"};
        int32_t v;
        std::memcpy(&v, B.data() + at, 4);  // the format is little-endian, like every target
        return v;
    }
    void Set(size_t at, int32_t v) {
        if (at + 4 > B.size()) throw Fail{"the file ends inside a field"};
        std::memcpy(B.data() + at, &v, 4);
    }
    std::vector<unsigned char> B;
};

struct Segment {
    size_t Offset = 0, Length = 0;
};

int Run(int argc, char** argv) {
    if (argc < 3) throw Fail{"usage: tlborder IN.tlb OUT.tlb NAME[@MAJOR.MINOR]..."};
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw Fail{std::string("cannot read ") + argv[1]};
    Image f{std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {})};

    if (uint32_t(f.Get(0)) != kMagic) throw Fail{"not a type library in the MSFT format"};
    const int32_t count = f.Get(0x20);
    const int32_t varflags = f.Get(0x14);
    size_t table = kHeaderSize + ((varflags & 0x100) ? 4 : 0);  // a help string DLL's offset
    if (count < 0 || table + size_t(count) * 4 + kSegments * 16 > f.B.size())
        throw Fail{"the header does not fit the file"};
    size_t segdir = table + size_t(count) * 4;
    Segment seg[kSegments];
    for (int s = 0; s < kSegments; ++s) {
        int32_t off = f.Get(segdir + s * 16), len = f.Get(segdir + s * 16 + 4);
        if (off == -1 || len <= 0) continue;
        if (off < 0 || size_t(off) + size_t(len) > f.B.size()) throw Fail{"a segment lies outside the file"};
        seg[s] = {size_t(off), size_t(len)};
    }
    if (seg[SegTypeInfo].Length != size_t(count) * kRecordSize)
        throw Fail{"the type records are not one block"};

    // The records as they stand, each with its name.
    std::vector<int32_t> oldOffset(static_cast<size_t>(count));
    std::vector<std::string> names(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        oldOffset[i] = f.Get(table + size_t(i) * 4);
        if (oldOffset[i] != i * int32_t(kRecordSize)) throw Fail{"the records are not in index order"};
        int32_t nameAt = f.Get(seg[SegTypeInfo].Offset + oldOffset[i] + 0x34);
        size_t at = seg[SegName].Offset + size_t(nameAt);
        size_t len = size_t(f.Get(at + 8) & 0xff);
        if (nameAt < 0 || at + 12 + len > seg[SegName].Offset + seg[SegName].Length)
            throw Fail{"a name lies outside the name table"};
        names[i].assign(reinterpret_cast<const char*>(f.B.data() + at + 12), len);
    }

    // The new order: the named ones, then the rest as they were.
    std::vector<int32_t> order;
    std::vector<bool> placed(static_cast<size_t>(count), false);
    std::map<int32_t, int32_t> versions;  // record index -> version field (major low, minor high)
    for (int a = 3; a < argc; ++a) {
        std::string name = argv[a];
        if (size_t at = name.find('@'); at != std::string::npos) {
            unsigned major = 0, minor = 0;
            char end = 0;
            if (std::sscanf(name.c_str() + at + 1, "%u.%u%c", &major, &minor, &end) != 2 || major > 0xffff ||
                minor > 0xffff)
                throw Fail{"not a version: " + name};
            name.resize(at);
            versions[-1] = int32_t(major | (minor << 16));  // taken by the type found below
        }
        int32_t found = -1;
        for (int32_t i = 0; i < count; ++i)
            if (names[i] == name) found = i;
        if (found < 0) throw Fail{"no type named " + name};
        if (placed[found]) throw Fail{"named twice: " + name};
        if (auto v = versions.find(-1); v != versions.end()) {
            versions[found] = v->second;
            versions.erase(v);
        }
        placed[found] = true;
        order.push_back(found);
    }
    for (int32_t i = 0; i < count; ++i)
        if (!placed[i]) order.push_back(i);

    for (const auto& [i, version] : versions)
        f.Set(seg[SegTypeInfo].Offset + size_t(oldOffset[i]) + 0x38, version);

    std::map<int32_t, int32_t> moved;  // old record offset -> new
    for (int32_t n = 0; n < count; ++n) moved[order[n] * int32_t(kRecordSize)] = n * int32_t(kRecordSize);
    auto map = [&](size_t at) {
        auto it = moved.find(f.Get(at));
        if (it != moved.end()) f.Set(at, it->second);
    };

    // Fields that name a record: fixed before the records move, so each is mapped once.
    const Image before = f;
    for (int32_t i = 0; i < count; ++i) {
        size_t rec = seg[SegTypeInfo].Offset + size_t(oldOffset[i]);
        int kind = f.Get(rec) & 0xf;
        // An interface's base; odd values are imported types.
        if ((kind == kKindInterface || kind == kKindDispatch) && (f.Get(rec + 0x54) & 1) == 0)
            map(rec + 0x54);
        int32_t guid = f.Get(rec + 0x2c);
        if (guid >= 0) map(seg[SegGuid].Offset + size_t(guid) + 16);
    }
    // Names of types and members carry the record they belong to (or -1).
    for (size_t at = seg[SegName].Offset, end = at + seg[SegName].Length; at + 12 <= end;) {
        map(at);
        at += 12 + ((size_t(before.Get(at + 8) & 0xff) + 3) & ~size_t(3));
    }
    for (size_t at = seg[SegTypeDesc].Offset, end = at + seg[SegTypeDesc].Length; at + 8 <= end; at += 8)
        if ((f.Get(at) & 0xffff) == kVtUserDefined) map(at + 4);
    for (size_t at = seg[SegReferences].Offset, end = at + seg[SegReferences].Length; at + 16 <= end; at += 16)
        map(at);

    // Move the records, each with its new index, and write the header's table.
    const std::vector<unsigned char> records(f.B.begin() + long(seg[SegTypeInfo].Offset),
                                             f.B.begin() + long(seg[SegTypeInfo].Offset + seg[SegTypeInfo].Length));
    for (int32_t n = 0; n < count; ++n) {
        size_t to = seg[SegTypeInfo].Offset + size_t(n) * kRecordSize;
        std::memcpy(f.B.data() + to, records.data() + size_t(order[n]) * kRecordSize, kRecordSize);
        f.Set(to, (f.Get(to) & 0xffff) | (n << 16));
        f.Set(table + size_t(n) * 4, n * int32_t(kRecordSize));
    }

    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(f.B.data()), std::streamsize(f.B.size()));
    if (!out) throw Fail{std::string("cannot write ") + argv[2]};
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const Fail& e) {
        std::fprintf(stderr, "tlborder: %s\n", e.What.c_str());
        return 1;
    }
}
