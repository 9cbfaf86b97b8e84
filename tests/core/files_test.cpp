// Opening, starting, saving and closing documents, with real files in a private temporary folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#elif !defined(_WIN32)
#include <unistd.h>
#endif

#include "Fixture.h"

namespace fs = std::filesystem;
using veldan::TVeldan;
using veldan::test::ControlTest;

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + seed);
    return b;
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::optional<std::vector<uint8_t>> ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary | std::ios::ate);
    if (!f) return std::nullopt;
    // In one read: the files of the stepped operations are large for a byte-wise stream.
    std::vector<uint8_t> b(size_t(f.tellg()));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    if (!f) return std::nullopt;
    return b;
}

// A target that cannot be replaced. On POSIX its folder admits no new file (the permission bits do
// not stop a privileged user, so on Linux the folder is also made immutable where the file system
// allows it); on Windows the target is held open, which keeps it from being replaced.
class TLockedTarget {
public:
    explicit TLockedTarget(const fs::path& target) : FDir(target.parent_path()) {
#if defined(_WIN32)
        FHeld = std::fopen(target.string().c_str(), "rb");
#else
        fs::permissions(FDir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        FChmod = true;
        if (Writable()) SetImmutable(true);
#endif
    }
    ~TLockedTarget() {
#if defined(_WIN32)
        if (FHeld) std::fclose(FHeld);
#else
        if (FImmutable) SetImmutable(false);
        if (FChmod) fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::replace);
#endif
    }
#if defined(_WIN32)
    bool Locked() const { return FHeld != nullptr; }
#else
    bool Locked() const { return !Writable(); }
#endif

private:
#if defined(_WIN32)
    std::FILE* FHeld = nullptr;
#else
    bool Writable() const {
        fs::path probe = FDir / "probe";
        std::FILE* f = std::fopen(probe.string().c_str(), "wb");
        if (!f) return false;
        std::fclose(f);
        std::error_code ec;
        fs::remove(probe, ec);
        return true;
    }
#if defined(__linux__)
    void SetImmutable(bool on) {
        int fd = open(FDir.string().c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) FImmutable = on;
        }
        close(fd);
    }
#else
    void SetImmutable(bool) {}
#endif
    bool FChmod = false;
    bool FImmutable = false;
#endif
    fs::path FDir;
};

}  // namespace

class FilesTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() /
              (std::string("veldan-files-") + info->name() + "-" + std::to_string(Counter()++));
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }
    static int& Counter() {
        static int n = 0;
        return n;
    }
    // A UTF-8 name in the test folder, byte for byte as given (a path made from a narrow string
    // would read it in the ANSI code page on Windows).
    std::string PathOf(const std::string& name) const {
        const std::u8string dir = Dir.u8string();
        return std::string(dir.begin(), dir.end()) + char(fs::path::preferred_separator) + name;
    }

    // A control with a history record, a reversed selection, a scrolled view and the modified
    // mark, so that every reset of a successful open or new shows.
    TVeldan& MakeBusy() {
        TVeldan& v = Make(1000, 600, 200);
        EXPECT_TRUE(v.Document().Overwrite(3, 0xAA));
        v.Document().SetModified(true);
        v.SetSelection(true, 40, 8);
        v.GotoAdr(700);
        TVeldanProbe::Caret(v).Digit = 1;
        Log.Clear();
        return v;
    }

    struct TState {
        std::string FileName;
        std::vector<uint8_t> Bytes;
        int Col, Row, DigitPos;
        int64_t Top;
        bool Modified, Selected;
        int64_t SelStart, SelEnd;
        bool CanUndo;
        bool operator==(const TState&) const = default;
    };
    TState State() const {
        return TState{Ctl->FileName(), Bytes(),           TVeldanProbe::Caret(*Ctl).Col,  TVeldanProbe::Caret(*Ctl).Row,
                      TVeldanProbe::Caret(*Ctl).Digit,      Ctl->GetTopOffset(), Ctl->Modified(), TVeldanProbe::Caret(*Ctl).Selected,
                      TVeldanProbe::Caret(*Ctl).SelStart,      TVeldanProbe::Caret(*Ctl).SelEnd,        Ctl->Document().CanUndo()};
    }

    // What every successful open or new leaves behind.
    void ExpectFreshDocument() {
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Col, 1);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Row, 0);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).Digit, 0);
        EXPECT_EQ(Ctl->GetTopOffset(), 0);
        EXPECT_EQ(Ctl->GetHorzScrollPos(), 0);
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, 0);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, 0);
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_FALSE(Ctl->Document().CanRedo());
        EXPECT_FALSE(Ctl->MenuItem(veldan::miUndo).Enabled);
        EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(0,0)");
        EXPECT_EQ(Log.Last("ChangeSelection"), "ChangeSelection(0,0,0)");
        EXPECT_TRUE(Win->Focused());
        EXPECT_GE(Win->FrontCount, 1);
        EXPECT_FALSE(Plat.Busy);
    }

    fs::path Dir;
};

TEST_F(FilesTest, OpenLoadsTheWholeFileAndStartsAFreshDocument) {
    const auto content = Pattern(5000, 3);
    WriteBytes(Dir / "data.bin", content);
    TVeldan& v = MakeBusy();

    ASSERT_TRUE(v.OpenFile(PathOf("data.bin")));
    EXPECT_EQ(Bytes(), content);
    EXPECT_EQ(v.FileName(), PathOf("data.bin"));
    EXPECT_EQ(v.Document().Capacity(), 5000);
    EXPECT_EQ(v.Window().GetScrollInfo(veldan::TScrollBarKind::Vert).Max, 5000);
    EXPECT_GE(Plat.BusyCount, 1);
    ExpectFreshDocument();
}

// A digit typed just before the open belongs to the old document: the next digit starts a byte.
TEST_F(FilesTest, HalfTypedByteDoesNotCarryIntoTheNewDocument) {
    WriteBytes(Dir / "d.bin", {0x03, 0x04});
    TVeldan& v = Make(8);
    Win->SetFocus();
    veldan::headless::TUser user(*Win);
    user.Type("5");
    ASSERT_TRUE(v.OpenFile(PathOf("d.bin")));
    user.Type("7");
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0x07, 0x04}));
    user.Type("2");
    EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0x72, 0x04}));
}

TEST_F(FilesTest, OpenOfAnEmptyFileGivesAnEmptyDocument) {
    WriteBytes(Dir / "empty.bin", {});
    TVeldan& v = MakeBusy();
    ASSERT_TRUE(v.OpenFile(PathOf("empty.bin")));
    EXPECT_EQ(v.DataSize(), 0);
    EXPECT_EQ(v.GetCurrentAdr(), 0);
    ExpectFreshDocument();
}

TEST_F(FilesTest, FailedOpenLeavesEverythingAsItWas) {
    fs::create_directories(Dir / "folder");
    {
        // Larger than a document can be; sparse, so it costs no disk.
        std::ofstream(Dir / "huge.bin", std::ios::binary).put('x');
        fs::resize_file(Dir / "huge.bin", uintmax_t(1) << 31);
    }
    const struct {
        const char* What;
        std::string Path;
    } cases[] = {
        {"missing file", PathOf("missing.bin")},
        {"a folder", PathOf("folder")},
        {"empty name", ""},
        {"over 2^31-1 bytes", PathOf("huge.bin")},
        // Reports 4096 bytes but yields only a few: the read comes up short after the buffer for
        // the whole size was taken.
        {"short read", "/sys/devices/system/cpu/online"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::error_code ec;
        if (c.Path.rfind("/sys/", 0) == 0 && fs::file_size(c.Path, ec) != 4096) continue;
        TVeldan& v = MakeBusy();
        const TState before = State();
        EXPECT_FALSE(v.OpenFile(c.Path));
        EXPECT_TRUE(State() == before);
        EXPECT_TRUE(Log.Events.empty());
        EXPECT_FALSE(Plat.Busy);
    }
}

TEST_F(FilesTest, NewFileZeroFillsAndNoOldByteComesBack) {
    TVeldan& v = MakeBusy();
    ASSERT_TRUE(v.NewFile("fresh", 16));
    EXPECT_EQ(Bytes(), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(v.FileName(), "fresh");
    ExpectFreshDocument();
    // Growing the new document again must not bring back the old one's bytes.
    ASSERT_TRUE(v.SetDataSize(999));
    EXPECT_EQ(Bytes(), std::vector<uint8_t>(1000, 0));

    ASSERT_TRUE(v.NewFile("neg", -5));
    EXPECT_EQ(v.DataSize(), 0);
    EXPECT_EQ(v.GetCurrentAdr(), 0);
}

// A replaced document starts a history as a new control would: as deep as MaxUndo's shared
// value says now, whichever way the document was replaced.
TEST_F(FilesTest, EmptiedHistoryTakesTheSharedCapacity) {
    WriteBytes(Dir / "c.bin", Pattern(30, 5));
    TVeldan& v = MakeBusy();
    ASSERT_EQ(v.Document().History().FCapacity, 25);
    TVeldan other(Plat);
    other.SetMaxUndo(100);  // shared by every control; an existing history keeps its depth
    EXPECT_EQ(v.Document().History().FCapacity, 25);
    ASSERT_TRUE(v.NewFile("n", 4));
    EXPECT_EQ(v.Document().History().FCapacity, 100);
    other.SetMaxUndo(40);
    ASSERT_TRUE(v.OpenFile(PathOf("c.bin")));
    EXPECT_EQ(v.Document().History().FCapacity, 40);
    EXPECT_FALSE(v.Document().CanUndo());
    // The menu's items take the same rule as the calls.
    other.SetMaxUndo(60);
    v.NewClick();
    EXPECT_EQ(v.Document().History().FCapacity, 60);
    other.SetMaxUndo(70);
    Plat.OpenAnswers = {PathOf("c.bin")};
    v.OpenClick();
    EXPECT_EQ(v.FileName(), PathOf("c.bin"));
    EXPECT_EQ(v.Document().History().FCapacity, 70);
    other.SetMaxUndo(80);
    v.SetFileName("");
    EXPECT_EQ(v.Document().History().FCapacity, 80);
}

// Replacing the document empties the history and says so once, through SetActive; a reshape by
// the host says so once too.
TEST_F(FilesTest, ReplacedDocumentAnnouncesTheEmptiedHistoryOnce) {
    WriteBytes(Dir / "d.bin", Pattern(12, 1));
    const struct {
        const char* What;
        std::function<void(TVeldan&)> Replace;
    } cases[] = {
        {"OpenFile", [&](TVeldan& v) { ASSERT_TRUE(v.OpenFile(PathOf("d.bin"))); }},
        {"NewFile", [](TVeldan& v) { ASSERT_TRUE(v.NewFile("n", 9)); }},
        {"FileName", [&](TVeldan& v) { v.SetFileName(PathOf("d.bin")); }},
        {"empty FileName", [](TVeldan& v) { v.SetFileName(""); }},
        {"New item", [](TVeldan& v) { v.NewClick(); }},
        {"reshaped", [](TVeldan& v) { v.DocumentReplaced(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& v = MakeBusy();  // with a record to undo
        ASSERT_TRUE(v.Document().CanUndo());
        c.Replace(v);
        EXPECT_EQ(Log.Count("UndoRedo"), 1u);
        EXPECT_EQ(Log.Last("UndoRedo"), "UndoRedo(0,0)");
        EXPECT_FALSE(v.Document().CanUndo());
        EXPECT_FALSE(v.MenuItem(veldan::miUndo).Enabled);
    }
    // Without a report the caller announces it.
    TVeldan& v = MakeBusy();
    v.DocumentReplaced(false);
    EXPECT_FALSE(v.Document().CanUndo());
    EXPECT_EQ(Log.Count("UndoRedo"), 0u);
}

// A host restores FileName from its saved properties before the window exists.
TEST_F(FilesTest, FilesBeforeTheWindowExists) {
    WriteBytes(Dir / "early.bin", Pattern(3000, 8));
    Ctl = std::make_unique<TVeldan>(Plat);
    Win = Plat.LastWindow();
    TVeldan& v = *Ctl;
    v.SetFileName(PathOf("early.bin"));
    EXPECT_EQ(v.FileName(), PathOf("early.bin"));
    EXPECT_EQ(Bytes(), Pattern(3000, 8));
    EXPECT_FALSE(Win->Focused());
    EXPECT_EQ(Win->FrontCount, 0);
    ASSERT_TRUE(v.SaveFile(PathOf("copy.bin")));
    EXPECT_EQ(ReadBytes(Dir / "copy.bin"), Pattern(3000, 8));

    Win->SetSize(600, 400);
    v.CreateHandle();
    EXPECT_EQ(v.Window().GetScrollInfo(veldan::TScrollBarKind::Vert).Max, 3000);
    EXPECT_EQ(v.GetCurrentAdr(), 0);
    v.GotoEnd();
    EXPECT_EQ(v.GetCurrentAdr(), 3000);
}

TEST_F(FilesTest, FileNameSetterOpensOrStartsUntitled) {
    WriteBytes(Dir / "a.bin", Pattern(20, 1));
    TVeldan& v = MakeBusy();

    v.SetFileName(PathOf("a.bin"));
    EXPECT_EQ(v.FileName(), PathOf("a.bin"));
    EXPECT_EQ(Bytes(), Pattern(20, 1));

    v.SetFileName(PathOf("missing.bin"));  // dropped failure: nothing changes
    EXPECT_EQ(v.FileName(), PathOf("a.bin"));
    EXPECT_EQ(Bytes(), Pattern(20, 1));

    v.SetFileName("");
    EXPECT_EQ(v.FileName(), "Untitled");
    EXPECT_EQ(v.DataSize(), 0);
}

TEST_F(FilesTest, SaveWritesTheDocumentAndTakesTheName) {
    TVeldan& v = Make(300);
    v.Document().SetModified(true);
    ASSERT_TRUE(v.SaveFile(PathOf("out.bin")));
    EXPECT_EQ(ReadBytes(Dir / "out.bin"), Bytes());
    EXPECT_EQ(v.FileName(), PathOf("out.bin"));
    EXPECT_FALSE(v.Modified());

    // An empty name saves under FileName, replacing the whole old content.
    v.SetDataSize(9);
    v.Document().SetModified(true);
    ASSERT_TRUE(v.SaveFile(""));
    EXPECT_EQ(ReadBytes(Dir / "out.bin"), Bytes());
    EXPECT_EQ(ReadBytes(Dir / "out.bin")->size(), 10u);

    // And it reads back as it was written; an empty document saves as an empty file.
    ASSERT_TRUE(v.OpenFile(PathOf("out.bin")));
    EXPECT_EQ(v.DataSize(), 10);
    ASSERT_TRUE(v.NewFile("x", 0));
    ASSERT_TRUE(v.SaveFile(PathOf("empty.bin")));
    EXPECT_EQ(ReadBytes(Dir / "empty.bin"), std::vector<uint8_t>{});
}

TEST_F(FilesTest, SaveWithNoNameAtAllWritesNothing) {
    TVeldan& v = Make(8);
    v.Document().SetModified(true);
    EXPECT_FALSE(v.SaveFile(""));
    EXPECT_TRUE(v.Modified());
    EXPECT_TRUE(fs::is_empty(Dir));
}

// Runs the test with the process in the test folder, where a save under a relative name lands.
class TInFolder {
public:
    explicit TInFolder(const fs::path& dir) : FOld(fs::current_path()) { fs::current_path(dir); }
    ~TInFolder() {
        std::error_code ec;
        fs::current_path(FOld, ec);
    }

private:
    fs::path FOld;
};

// "Untitled" marks a document without a file: saving it needs a name given with the save.
TEST_F(FilesTest, SaveOfAnUntitledDocumentWithoutANameWritesNothing) {
    TInFolder here(Dir);
    const struct {
        const char* What;
        std::function<void(TVeldan&)> Start;
    } cases[] = {
        {"New item", [](TVeldan& v) { v.NewClick(); }},
        {"empty FileName", [](TVeldan& v) { v.SetFileName(""); }},
        {"NewFile(\"Untitled\")", [](TVeldan& v) { ASSERT_TRUE(v.NewFile("Untitled", 6)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& v = Make(8);
        c.Start(v);
        v.SetDataSize(5);
        v.Document().SetModified(true);
        EXPECT_FALSE(v.SaveFile(""));
        EXPECT_TRUE(v.Modified());
        EXPECT_EQ(v.FileName(), "Untitled");
        EXPECT_TRUE(fs::is_empty(Dir));
        // A name given with the save is the user's: the document is written there.
        ASSERT_TRUE(v.SaveFile("named.bin"));
        EXPECT_EQ(ReadBytes(Dir / "named.bin"), Bytes());
        EXPECT_EQ(v.FileName(), "named.bin");
        fs::remove(Dir / "named.bin");
    }
}

// Names are UTF-8 and reach the file system with every character; the neighbours that a code
// page would fold them into (A for U+0100, a real backslash for the fullwidth one) stay untouched.
TEST_F(FilesTest, UnicodeNamesReachExactlyTheirFile) {
    fs::create_directories(Dir / "sub");
    WriteBytes(Dir / "Abc.bin", {0xDE, 0xC0});
    WriteBytes(Dir / "sub" / "inner.bin", {0xDE, 0xC1});
    const char* const names[] = {"\u0100bc.bin", "sub\uFF3Cinner.bin", "\u65E5\u672C.bin", "\U0001F600.bin"};
    for (const char* leaf : names) {
        SCOPED_TRACE(leaf);
        const std::string name = PathOf(leaf);
        TVeldan& v = Make(4);
        EXPECT_FALSE(v.OpenFile(name));  // not there yet: no neighbour opens in its place

        ASSERT_TRUE(v.SaveFile(name));
        EXPECT_EQ(ReadBytes(fs::path(std::u8string(name.begin(), name.end()))), Bytes());
        ASSERT_TRUE(v.OpenFile(name));
        EXPECT_EQ(v.FileName(), name);
        EXPECT_EQ(v.DataSize(), 4);
        v.SetByteData(0, 0x99);
        v.Document().SetModified(true);
        Plat.MessageAnswers = {veldan::mrYes};
        Plat.Messages.clear();
        ASSERT_TRUE(v.CanClose());
        ASSERT_EQ(Plat.Messages.size(), 1u);
        EXPECT_EQ(Plat.Messages[0].Text, "Save changes to " + name + "?");
        EXPECT_EQ(ReadBytes(fs::path(std::u8string(name.begin(), name.end())))->at(0), 0x99);
    }
    EXPECT_EQ(ReadBytes(Dir / "Abc.bin"), (std::vector<uint8_t>{0xDE, 0xC0}));
    EXPECT_EQ(ReadBytes(Dir / "sub" / "inner.bin"), (std::vector<uint8_t>{0xDE, 0xC1}));
}

// A name that no file can have (a NUL inside, bytes that are not UTF-8) is refused whole: never
// cut at the NUL or mended into the name of a neighbouring file.
TEST_F(FilesTest, NamesThatNameNoFileAreRefused) {
    WriteBytes(Dir / "Abc.bin", {1, 2, 3});
    const std::string bad[] = {
        PathOf("Abc.bin") + std::string(1, '\0') + "x",
        PathOf("Abc.bin") + std::string(1, '\0'),
        PathOf("Abc.bin\xC4"),           // a lead byte without its continuation
        PathOf("\xED\xA0\x80.bin"),     // an encoded surrogate
        PathOf("\xC1\x81" "bc.bin"),     // an overlong A
    };
    for (const std::string& name : bad) {
        SCOPED_TRACE(::testing::PrintToString(name));
        TVeldan& v = MakeBusy();
        v.Document().SetFileName(PathOf("kept.bin"));
        const TState before = State();
        EXPECT_FALSE(v.OpenFile(name));
        EXPECT_FALSE(v.NewFile(name, 10));
        v.SetFileName(name);
        EXPECT_FALSE(v.SaveFile(name));
        EXPECT_TRUE(State() == before);
        v.Document().SetFileName(name);  // however it got there, a save under it writes nothing
        EXPECT_FALSE(v.SaveFile(""));
        EXPECT_TRUE(v.Modified());
    }
    EXPECT_EQ(ReadBytes(Dir / "Abc.bin"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, FailedSaveKeepsTheOldFileAndTheModifiedMark) {
    const auto old = Pattern(64, 9);
    WriteBytes(Dir / "keep.bin", old);
    TVeldan& v = Make(32);
    v.SetFileName(PathOf("keep.bin"));
    v.SetByteData(0, 0xEE);
    v.Document().SetModified(true);

    // Into a folder that does not exist, or onto a folder: refused, nothing changes.
    EXPECT_FALSE(v.SaveFile(PathOf("no/such/dir/x.bin")));
    fs::create_directories(Dir / "sub");
    EXPECT_FALSE(v.SaveFile(PathOf("sub")));
    EXPECT_TRUE(fs::is_directory(Dir / "sub"));
    EXPECT_EQ(v.FileName(), PathOf("keep.bin"));
    EXPECT_TRUE(v.Modified());

    TLockedTarget lock(Dir / "keep.bin");
    if (!lock.Locked()) GTEST_SKIP() << "cannot keep the target from being replaced here";
    EXPECT_FALSE(v.SaveFile(""));
    EXPECT_TRUE(v.Modified());
    EXPECT_EQ(ReadBytes(Dir / "keep.bin"), old);
}

// The save prompt: every answer, with the file it leaves behind.
TEST_F(FilesTest, CanCloseAnswers) {
    const struct {
        const char* What;
        bool Modified;
        const char* Name;  // relative to the test folder unless "Untitled" or ""
        int Answer;        // 0: no prompt expected
        std::optional<std::string> Dialog;  // the save dialog's answer; nullopt: cancelled
        bool DialogShown;
        bool Result;
        const char* Written;  // the file expected afterwards, or nullptr
    } cases[] = {
        {"unmodified", false, "doc.bin", 0, std::nullopt, false, true, nullptr},
        {"cancel", true, "doc.bin", veldan::mrCancel, std::nullopt, false, false, nullptr},
        {"box closed", true, "doc.bin", 0x7FFF, std::nullopt, false, false, nullptr},
        {"no", true, "doc.bin", veldan::mrNo, std::nullopt, false, true, nullptr},
        {"yes", true, "doc.bin", veldan::mrYes, std::nullopt, false, true, "doc.bin"},
        {"yes, save fails", true, "gone/doc.bin", veldan::mrYes, std::nullopt, false, false, nullptr},
        {"yes, untitled", true, "Untitled", veldan::mrYes, "named.bin", true, true, "named.bin"},
        {"yes, untitled, dialog cancelled", true, "Untitled", veldan::mrYes, std::nullopt, true, false,
         nullptr},
        {"yes, no name", true, "", veldan::mrYes, "named.bin", true, true, "named.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        TVeldan& v = Make(24);
        const std::string name = c.Name[0] == 0 || std::string(c.Name) == "Untitled" ? c.Name : PathOf(c.Name);
        v.Document().SetFileName(name);
        v.Document().SetModified(c.Modified);
        Plat.Messages.clear();
        Plat.SaveDialogInitial.clear();
        if (c.Answer) Plat.MessageAnswers = {c.Answer};
        Plat.SaveAnswers.clear();
        Plat.SaveAnswers.push_back(c.Dialog ? std::optional<std::string>(PathOf(*c.Dialog)) : std::nullopt);
        const auto bytes = Bytes();

        EXPECT_EQ(v.CanClose(), c.Result);
        if (c.Answer == 0) {
            EXPECT_TRUE(Plat.Messages.empty());
        } else {
            ASSERT_EQ(Plat.Messages.size(), 1u);
            EXPECT_EQ(Plat.Messages[0].Text, "Save changes to " + name + "?");
            EXPECT_EQ(Plat.Messages[0].Title, "Warning");
            EXPECT_EQ(Plat.Messages[0].Buttons, veldan::TMsgButtons::YesNoCancel);
            EXPECT_EQ(Plat.Messages[0].Icon, veldan::TMsgIcon::Warning);
        }
        EXPECT_EQ(Plat.SaveDialogInitial.size(), c.DialogShown ? 1u : 0u);
        if (c.DialogShown) {
            EXPECT_EQ(Plat.SaveDialogInitial[0], "");
        }
        if (c.Written) {
            EXPECT_EQ(ReadBytes(Dir / c.Written), bytes);
            EXPECT_FALSE(v.Modified());
        } else {
            EXPECT_TRUE(fs::is_empty(Dir));
            EXPECT_EQ(v.Modified(), c.Modified);
        }
        EXPECT_EQ(v.DataSize(), 24);  // the prompt never clears the document
        EXPECT_EQ(Log.Count("Close"), 0u);
    }
}

// A save clears the modified mark; an undo or redo after it that changes bytes sets it again,
// already for the report's handler, so the prompt asks before the change is lost. One that
// changes nothing leaves the mark clear.
TEST_F(FilesTest, UndoAndRedoAfterASaveMarkTheDocumentModified) {
    const struct {
        const char* What;
        bool Edit;         // an overwrite recorded before the first save
        int32_t ShrinkTo;  // a host resize without record before the save (DataSize), or -1
        const char* Ops;   // after the save: U undo, R redo, S save again
        bool Modified;
    } cases[] = {
        {"undo", true, -1, "U", true},
        {"undo, save, redo", true, -1, "USR", true},
        {"undo of nothing", false, -1, "U", false},
        {"redo of nothing", true, -1, "R", false},
        {"undo of a record beyond the end", true, 3, "U", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& v = Make(24);
        if (c.Edit) {
            ASSERT_TRUE(v.Document().Overwrite(20, 0xAA));
        }
        if (c.ShrinkTo >= 0) v.SetDataSize(c.ShrinkTo);
        ASSERT_TRUE(v.SaveFile(PathOf("doc.bin")));
        ASSERT_FALSE(v.Modified());
        std::vector<bool> reported;
        v.OnUndoRedo = [&](bool, bool) { reported.push_back(v.Modified()); };
        for (const char* op = c.Ops; *op; ++op) {
            if (*op == 'S') {
                ASSERT_TRUE(v.SaveFile(""));
            } else {
                *op == 'U' ? v.Undo() : v.Redo();
            }
        }
        EXPECT_EQ(v.Modified(), c.Modified);
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), c.Modified) << "as the report's handler sees it";
        EXPECT_EQ(ReadBytes(Dir / "doc.bin") != Bytes(), c.Modified) << "modified exactly when the file differs";

        Plat.Messages.clear();
        Plat.MessageAnswers = {veldan::mrNo};
        EXPECT_TRUE(v.CanClose());
        EXPECT_EQ(Plat.Messages.size(), c.Modified ? 1u : 0u) << "the close prompt";
    }
}

TEST_F(FilesTest, GetFileNameKeepsTheBaseName) {
    const struct {
        const char* FileName;
        const char* Base;
    } cases[] = {
        {"C:\\data\\dump.part1.bin", "dump"},
        {"Untitled", "Untitled"},
        {"", ""},
        {"C:\\data\\noext", "noext"},
        {"dir.v2\\file", "file"},
        {"C:/unix/style.txt", "C:/unix/style"},
        {"C:\\trailing\\", ""},
        {".hidden", ""},
        {"C:\\\u65E5\u672C\\\U0001F600.part.bin", "\U0001F600"},
        {"sub\uFF3Cinner.bin", "sub\uFF3Cinner"},  // the fullwidth backslash separates nothing
    };
    TVeldan& v = Make();
    for (const auto& c : cases) {
        v.Document().SetFileName(c.FileName);
        EXPECT_EQ(v.GetFileName(), c.Base) << c.FileName;
    }
}

TEST_F(FilesTest, SetActiveLaysOutTakesFocusAndAnnounces) {
    TVeldan& v = Make(40);
    v.SetSelection(true, 2, 5);
    Win->KillFocus();
    // The window shrinks without telling the control: only the layout of SetActive sees it.
    const int lines = TVeldanProbe::Grid(v).VisibleLines;
    Win->Height = 200;
    Log.Clear();
    const int front = Win->FrontCount;
    v.SetActive();
    EXPECT_LT(TVeldanProbe::Grid(v).VisibleLines, lines);
    EXPECT_TRUE(Win->Focused());
    EXPECT_EQ(Win->FrontCount, front + 1);
    // Focus first, then the history, then the selection, which is the last word.
    ASSERT_GE(Log.Events.size(), 3u);
    EXPECT_EQ(Log.Events[Log.Events.size() - 2], "UndoRedo(0,0)");
    EXPECT_EQ(Log.Events.back(), "ChangeSelection(1,2,5)");
    EXPECT_EQ(Log.Count("GetFocus"), 1u);
    EXPECT_NE(Log.Events[0].rfind("UndoRedo", 0), 0u);

    // Outside the running state (designer, streaming) it neither raises nor focuses.
    Win->KillFocus();
    Win->Running = false;
    v.SetActive();
    EXPECT_FALSE(Win->Focused());
    EXPECT_EQ(Win->FrontCount, front + 1);
}

TEST_F(FilesTest, NewAndOpenItems) {
    WriteBytes(Dir / "b.bin", Pattern(7, 2));
    TVeldan& v = Make(50);
    v.Document().SetModified(true);

    v.NewClick();  // no question about the unsaved changes
    EXPECT_TRUE(Plat.Messages.empty());
    EXPECT_EQ(v.FileName(), "Untitled");
    EXPECT_EQ(v.DataSize(), 0);

    Plat.OpenAnswers = {std::nullopt, PathOf("missing.bin"), PathOf("b.bin")};
    v.OpenClick();  // cancelled
    v.OpenClick();  // a failure is silent
    EXPECT_EQ(v.FileName(), "Untitled");
    v.OpenClick();
    EXPECT_EQ(Plat.OpenDialogs, 3);
    // The dialog starts from the name last chosen in it, whether or not that file opened.
    EXPECT_EQ(Plat.OpenDialogInitial, (std::vector<std::string>{"", "", PathOf("missing.bin")}));
    EXPECT_EQ(v.FileName(), PathOf("b.bin"));
    EXPECT_EQ(Bytes(), Pattern(7, 2));
    EXPECT_TRUE(Plat.Messages.empty());
}

TEST_F(FilesTest, SaveAndSaveAsItems) {
    TVeldan& v = Make(12);

    // "Untitled": Save asks for a name, starting from an empty one.
    v.Document().SetFileName("Untitled");
    Plat.SaveAnswers = {std::nullopt, PathOf("s.bin")};
    v.SaveClick();
    EXPECT_TRUE(fs::is_empty(Dir));
    v.SaveClick();
    EXPECT_EQ(ReadBytes(Dir / "s.bin"), Bytes());
    EXPECT_EQ(Plat.SaveDialogInitial, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(v.FileName(), PathOf("s.bin"));

    // A named document saves at once; an empty name saves without a dialog (and fails).
    v.SetByteData(0, 0x55);
    v.SaveClick();
    EXPECT_EQ(ReadBytes(Dir / "s.bin"), Bytes());
    v.Document().SetFileName("");
    v.SaveClick();
    EXPECT_EQ(Plat.SaveDialogInitial.size(), 2u);

    // SaveAs starts from FileName, or from nothing for "Untitled".
    Plat.SaveDialogInitial.clear();
    v.Document().SetFileName(PathOf("s.bin"));
    Plat.SaveAnswers = {PathOf("t.bin"), std::nullopt};
    v.SaveAsClick();
    EXPECT_EQ(ReadBytes(Dir / "t.bin"), Bytes());
    EXPECT_EQ(v.FileName(), PathOf("t.bin"));
    v.Document().SetFileName("Untitled");
    v.SaveAsClick();
    EXPECT_EQ(Plat.SaveDialogInitial, (std::vector<std::string>{PathOf("s.bin"), ""}));
    EXPECT_EQ(v.FileName(), "Untitled");
}

TEST_F(FilesTest, CloseItemOnlyTellsTheHost) {
    TVeldan& v = Make(10);
    v.Document().SetModified(true);
    v.CloseClick();
    EXPECT_EQ(Log.Events, std::vector<std::string>{"Close"});
    EXPECT_EQ(v.DataSize(), 10);
    EXPECT_TRUE(Plat.Messages.empty());

    v.OnClose = nullptr;
    v.CloseClick();  // no handler: nothing at all
    EXPECT_EQ(v.DataSize(), 10);

    // A host that destroys the editor in answer to Close, from the menu; its handler still uses
    // what it holds afterwards, which must outlive the control's copy of it.
    std::vector<std::string> heard;
    v.OnClose = [this, &heard, note = std::string(64, 'c')] {
        Ctl.reset();
        heard.push_back(note);
    };
    Plat.MenuChoices = {17};  // "Close", with every item shown
    v.HandleContextMenu(5, 5, false);
    EXPECT_EQ(Ctl, nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{std::string(64, 'c')});
}

// Host handlers that re-enter the control while a document is loaded, started or activated. The
// control ends in one consistent document: the name belongs to the bytes, the caret stands inside
// them, and later operations stay within the buffer.
TEST_F(FilesTest, HandlersThatReenterTheControl) {
    WriteBytes(Dir / "big.bin", Pattern(5000, 4));
    WriteBytes(Dir / "other.bin", Pattern(40, 6));
    const std::string big = PathOf("big.bin"), other = PathOf("other.bin");
    const auto bigBytes = Pattern(5000, 4);
    enum TEvent { evSelection, evUndoRedo, evFocus, evCaret };
    const struct {
        const char* What;
        TEvent Event;
        std::function<void(TVeldan&)> Host;  // what the handler does, once
        std::function<void(TVeldan&)> Op;
        std::string Name;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"open; selection handler starts a new document", evSelection,
         [](TVeldan& v) { v.NewFile("inner", 3); }, [&](TVeldan& v) { EXPECT_TRUE(v.OpenFile(big)); },
         "inner", std::vector<uint8_t>(3, 0)},
        {"new; selection handler shrinks the document", evSelection,
         [](TVeldan& v) { v.SetDataSize(2); }, [](TVeldan& v) { EXPECT_TRUE(v.NewFile("x", 4000)); },
         "x", std::vector<uint8_t>(3, 0)},
        {"new; history handler opens a file", evUndoRedo,
         [&](TVeldan& v) { v.OpenFile(other); }, [](TVeldan& v) { EXPECT_TRUE(v.NewFile("x", 100)); },
         other, Pattern(40, 6)},
        {"open; focus handler empties the document", evFocus,
         [](TVeldan& v) { v.NewFile("inner", 0); }, [&](TVeldan& v) { EXPECT_TRUE(v.OpenFile(big)); },
         "inner", {}},
        {"open; caret handler shrinks the document", evCaret,
         [](TVeldan& v) { v.SetDataSize(9); }, [&](TVeldan& v) { EXPECT_TRUE(v.OpenFile(big)); },
         big, std::vector<uint8_t>(bigBytes.begin(), bigBytes.begin() + 10)},
        {"activate with a selection; selection handler empties the document", evSelection,
         [](TVeldan& v) { v.NewFile("inner", 0); },
         [](TVeldan& v) {
             TVeldanProbe::Caret(v).Selected = true;  // stored without an event: the first one is SetActive's
             TVeldanProbe::Caret(v).SelStart = 900;
             TVeldanProbe::Caret(v).SelEnd = 100;
             v.SetActive();
         },
         "inner", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TVeldan& v = MakeBusy();
        Win->KillFocus();
        bool fired = false;
        auto once = [&] {
            if (fired) return;
            fired = true;
            c.Host(v);
        };
        switch (c.Event) {
            case evSelection: v.OnChangeSelection = [once](bool, int32_t, int32_t) { once(); }; break;
            case evUndoRedo: v.OnUndoRedo = [once](bool, bool) { once(); }; break;
            case evFocus: v.OnGetFocus = [once] { once(); }; break;
            case evCaret: v.OnMoveCaret = [once](int32_t) { once(); }; break;
        }
        c.Op(v);
        EXPECT_TRUE(fired);
        EXPECT_EQ(v.FileName(), c.Name);
        EXPECT_EQ(Bytes(), c.Bytes);
        EXPECT_LE(v.GetCurrentAdr(), v.DataSize());
        EXPECT_FALSE(Plat.Busy);

        // What a user does next stays inside the document.
        v.GotoEnd();
        EXPECT_EQ(v.GetCurrentAdr(), v.DataSize());
        v.Copy();
        v.Delete();
        Plat.PrintAnswers = {veldan::TPrintRange::Selection};
        v.PrintFile();
        v.SelectAll();
        v.Copy();
        v.DrawGrid();
        EXPECT_LE(v.DataSize(), int32_t(c.Bytes.size()));
    }
}

// --- opening and saving in steps ----------------------------------------------------------------

// Long file operations, stepped through a small step so that a small file has over a hundred
// steps, with a report at every one of them.
class FileStepsTest : public FilesTest {
protected:
    static constexpr int64_t kStep = 1024;
    static constexpr size_t kFileSize = size_t(128) << 10;

    // Steps and reports at every step, the reports recorded.
    void Stepping(TVeldan& v) {
        TVeldanProbe::Runner(v).StepBytes = kStep;
        Plat.ClockStep = TVeldan::kProgressInterval;
        Plat.Pumps = 0;
        Plat.OnPump = nullptr;
        Reports.clear();
        v.OnProgress = [this](veldan::TOperation op, int64_t done, int64_t total, bool&) { Note(op, done, total); };
    }
    void Note(veldan::TOperation op, int64_t done, int64_t total) {
        Reports.push_back({op, done, total, Ctl->FileName(), Ctl->DataSize()});
    }

    // The document's file, with edits that leave a record to undo and one to redo, the
    // modified mark and a highlight. In place: the file is kept open, and the edits keep its
    // length and change Block().size() + 1 bytes of it.
    void OpenEdited(TVeldan& v, bool inPlace) {
        if (inPlace) {
            veldan::TDocument::TFileOptions o;
            o.ReadWholeLimit = 1024;
            o.BlockSize = 4096;
            o.CacheBytes = 64 << 10;
            v.Document().SetFileOptions(o);
        }
        ASSERT_TRUE(v.OpenFile(PathOf("doc.bin")));
        veldan::TDocument& d = v.Document();
        const std::vector<uint8_t>& block = Block();
        ASSERT_TRUE(d.Overwrite(5, 0xEE));
        if (inPlace) ASSERT_TRUE(d.Replace(8 << 10, int64_t(block.size()), block.data(), int64_t(block.size())));
        else ASSERT_TRUE(d.Replace(100, 0, block.data(), 3));
        ASSERT_TRUE(d.Overwrite(7, 0x77));
        v.Undo();
        v.Document().SetModified(true);
        v.AddHighlight(20, 4, {}, "mark");
    }
    static const std::vector<uint8_t>& Block() {
        static const std::vector<uint8_t> block(110 << 10, 0x5A);
        return block;
    }
    static const std::vector<uint8_t>& Original() {
        static const std::vector<uint8_t> bytes = Pattern(kFileSize, 1);
        return bytes;
    }
    static const std::vector<uint8_t>& Other() {
        static const std::vector<uint8_t> bytes = Pattern(kFileSize - 300, 2);
        return bytes;
    }
    // A fresh folder with the two files and a fresh control, arranged by arrange; Undone gets
    // the bytes Undo gives from there (and Redo brings them back).
    void Fresh(const std::function<void(TVeldan&)>& arrange) {
        Ctl.reset();  // with the file it may keep open, which Windows would not let go
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        WriteBytes(Dir / "doc.bin", Original());
        WriteBytes(Dir / "other.bin", Other());
        TVeldan& v = Make();
        arrange(v);
        v.Undo();
        Undone = DocBytes();
        v.Redo();
        Stepping(v);
        Plat.Messages.clear();
    }
    std::vector<uint8_t> Undone;

    std::vector<uint8_t> DocBytes() const {
        std::vector<uint8_t> b(size_t(Ctl->DataSize()));
        EXPECT_TRUE(Ctl->Document().Read(0, b.data(), b.size()));
        return b;
    }

    // Everything an operation that was stopped must leave as it found it, the files in the
    // folder (a temporary file left behind shows) among it.
    struct TWhole {
        std::string FileName;
        bool OnOwnFile, Modified;
        std::vector<uint8_t> Doc;
        bool CanUndo, CanRedo;
        int Col, Row;
        int64_t Top;
        bool Selected;
        int64_t SelStart, SelEnd, Highlights;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> Disk;
        bool operator==(const TWhole&) const = default;
    };
    TWhole Whole() const {
        TWhole w{Ctl->FileName(),        Ctl->Document().OnOwnFile(),      Ctl->Modified(),  DocBytes(),
                 Ctl->Document().CanUndo(), Ctl->Document().CanRedo(), TVeldanProbe::Caret(*Ctl).Col, TVeldanProbe::Caret(*Ctl).Row,
                 Ctl->GetTopOffset(),    TVeldanProbe::Caret(*Ctl).Selected,       TVeldanProbe::Caret(*Ctl).SelStart,   TVeldanProbe::Caret(*Ctl).SelEnd,
                 Ctl->Highlights().Count(), {}};
        for (const auto& e : fs::directory_iterator(Dir))
            w.Disk.emplace_back(e.path().filename().string(), ReadBytes(e.path()).value_or(std::vector<uint8_t>{}));
        std::sort(w.Disk.begin(), w.Disk.end());
        return w;
    }

    // The reports of one run: of op, against total, rising and never beyond it.
    void ExpectReports(veldan::TOperation op, int64_t total) const {
        ASSERT_FALSE(Reports.empty());
        int64_t last = 0;
        for (const auto& r : Reports) {
            EXPECT_EQ(r.Op, op);
            EXPECT_EQ(r.Total, total);
            EXPECT_GE(r.Done, last);
            EXPECT_LE(r.Done, total);
            last = r.Done;
        }
    }

    veldan::headless::THeadlessFiles& HeadlessFiles() {
        return static_cast<veldan::headless::THeadlessFiles&>(Plat.Files());
    }

    // A report, with the name and size the host could see then.
    struct TReport {
        veldan::TOperation Op;
        int64_t Done, Total;
        std::string Name;
        int64_t Size;
    };
    std::vector<TReport> Reports;
};

// Stopped at 10, 50 and 99 % by the host's handler or by the user's Esc, a save (through a new
// file, or in place over the document's own file kept open) and an open leave the document, its
// history, name, marks and view, and every file on the disk exactly as they were; run to the end,
// before and after such a stop, each gives its whole result.
TEST_F(FileStepsTest, StoppedPartWayLeavesEverythingAndFinishedGivesTheResult) {
    using veldan::TOperation;
    const struct {
        const char* What;
        TOperation Op;
        std::function<void(TVeldan&)> Arrange;
        std::function<bool(TVeldan&)> Run;
        int Prompts;        // message boxes the run shows itself
        const char* Saved;  // the file a save writes
        bool InPlace;
    } cases[] = {
        {"save over a file read whole", TOperation::Save, [this](TVeldan& v) { OpenEdited(v, false); },
         [](TVeldan& v) { return bool(v.SaveFile("")); }, 0, "doc.bin", false},
        {"save under a new name", TOperation::Save, [this](TVeldan& v) { OpenEdited(v, false); },
         [&](TVeldan& v) { return bool(v.SaveFile(PathOf("new.bin"))); }, 0, "new.bin", false},
        {"save in place", TOperation::Save, [this](TVeldan& v) { OpenEdited(v, true); },
         [](TVeldan& v) { return bool(v.SaveFile("")); }, 0, "doc.bin", true},
        {"save from the close prompt", TOperation::Save, [this](TVeldan& v) { OpenEdited(v, false); },
         [this](TVeldan& v) {
             Plat.MessageAnswers = {veldan::mrYes};
             return v.CanClose();
         },
         1, "doc.bin", false},
        {"open of a file read whole", TOperation::Open,
         [this](TVeldan& v) {
             OpenEdited(v, false);
             v.SetSelection(true, 400, 30);
             v.GotoAdr(9000);
         },
         [&](TVeldan& v) { return bool(v.OpenFile(PathOf("other.bin"))); }, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto arrange = [&] {
            Fresh(c.Arrange);
            return Whole();
        };
        int64_t total = 0;
        // Run to the end: the result, and how many steps it took.
        auto finish = [&](const TWhole& before) {
            TVeldan& v = *Ctl;
            total = c.Op == TOperation::Open ? int64_t(Other().size()) : v.DataSize();
            const int64_t inPlaceBefore = HeadlessFiles().BytesWrittenInPlace;
            ASSERT_TRUE(c.Run(v));
            EXPECT_FALSE(v.LastOperationCancelled());
            ASSERT_NO_FATAL_FAILURE(ExpectReports(c.Op, total));
            EXPECT_EQ(Reports.back().Done, total) << "the closing report";
            EXPECT_GE(Plat.Pumps, 100);
            EXPECT_EQ(Plat.Messages.size(), size_t(c.Prompts));
            EXPECT_FALSE(v.Busy());
            EXPECT_FALSE(Plat.Busy);
            const TWhole after = Whole();
            if (c.Op == TOperation::Open) {
                EXPECT_EQ(after.FileName, PathOf("other.bin"));
                EXPECT_EQ(after.Doc, Other());
                EXPECT_FALSE(after.CanUndo || after.CanRedo || after.Modified || after.Selected);
                EXPECT_EQ(after.Highlights, 0);
                EXPECT_EQ(after.Disk, before.Disk);
                return;
            }
            const std::string saved = c.Saved;
            EXPECT_EQ(ReadBytes(Dir / saved), before.Doc);
            EXPECT_EQ(after.FileName, PathOf(saved));
            EXPECT_TRUE(after.OnOwnFile);
            EXPECT_FALSE(after.Modified);
            EXPECT_EQ(after.Doc, before.Doc);
            EXPECT_EQ(after.Disk.size(), before.Disk.size() + (saved == "new.bin")) << "no temporary file";
            const int64_t inPlace = HeadlessFiles().BytesWrittenInPlace - inPlaceBefore;
            EXPECT_EQ(inPlace, c.InPlace ? int64_t(Block().size()) + 1 : 0) << "only what changed, in place";
            EXPECT_EQ(after.CanUndo, before.CanUndo);
            EXPECT_EQ(after.CanRedo, before.CanRedo);
            v.Undo();
            EXPECT_EQ(DocBytes(), Undone) << "undo after the save";
        };
        const TWhole before = arrange();
        finish(before);
        const int pumps = Plat.Pumps;

        for (bool byHandler : {true, false}) {
            for (int percent : {10, 50, 99}) {
                SCOPED_TRACE((byHandler ? "handler cancels at " : "Esc at ") + std::to_string(percent) + "%");
                const TWhole start = arrange();
                ASSERT_EQ(start, before);
                TVeldan& v = *Ctl;
                if (byHandler) {
                    v.OnProgress = [&](TOperation op, int64_t done, int64_t all, bool& cancel) {
                        Note(op, done, all);
                        if (done * 100 >= percent * all) cancel = true;
                    };
                } else {
                    // Esc at the step that far through, as the finished run counted them.
                    Plat.OnPump = [&] { return Plat.Pumps * 100 >= percent * pumps; };
                }
                const int64_t inPlaceBefore = HeadlessFiles().BytesWrittenInPlace;
                EXPECT_FALSE(c.Run(v));
                EXPECT_TRUE(v.LastOperationCancelled());
                EXPECT_FALSE(v.Busy());
                EXPECT_FALSE(Plat.Busy);
                ASSERT_NO_FATAL_FAILURE(ExpectReports(c.Op, total));
                // It got that far, and no further: the closing report tells where it stopped.
                const int64_t reached = Reports.back().Done;
                EXPECT_GE(reached * 100, (percent - 2) * total);
                EXPECT_LT(reached, total);
                EXPECT_EQ(Plat.Messages.size(), size_t(c.Prompts)) << "a cancel shows nothing";
                EXPECT_EQ(Whole(), start);
                for (const auto& r : Reports) {
                    EXPECT_EQ(r.Name, start.FileName) << "the old name over the old bytes, at every step";
                    EXPECT_EQ(r.Size, int64_t(start.Doc.size()));
                }
                EXPECT_EQ(HeadlessFiles().BytesWrittenInPlace > inPlaceBefore, c.InPlace) << "written, then put back";
                // The history is the one it was: Undo and Redo give the same bytes as before.
                v.Undo();
                EXPECT_EQ(DocBytes(), Undone);
                v.Redo();
                EXPECT_EQ(DocBytes(), start.Doc);
                // And the same operation then goes through whole.
                Stepping(v);
                Plat.Messages.clear();
                finish(Whole());
            }
        }
    }
}

// A host that calls back into the control while a save or an open runs (from its progress
// handler, or from a message that arrives between the steps) changes nothing: each call is
// refused and counted, the save writes and marks saved exactly the document it started with,
// and the open gives the file whole under its name.
TEST_F(FileStepsTest, HostCallsDuringASaveOrAnOpenAreRefusedAndItCompletes) {
    using veldan::TOperation;
    const struct {
        const char* What;
        std::function<bool(TVeldan&)> Call;  // the call's own answer
    } calls[] = {
        {"Undo", [](TVeldan& v) { return v.Undo(), false; }},
        {"Redo", [](TVeldan& v) { return v.Redo(), false; }},
        {"SetByteData", [](TVeldan& v) { return v.SetByteData(0, 0x99), false; }},
        {"SetDataSize", [](TVeldan& v) { return bool(v.SetDataSize(10)); }},
        {"NewFile", [](TVeldan& v) { return bool(v.NewFile("inner", 3)); }},
        {"SaveFile elsewhere", [this](TVeldan& v) { return bool(v.SaveFile(PathOf("inner.bin"))); }},
        {"SaveFile itself", [](TVeldan& v) { return bool(v.SaveFile("")); }},
        {"OpenFile", [this](TVeldan& v) { return bool(v.OpenFile(PathOf("other.bin"))); }},
        {"MaxUndo", [](TVeldan& v) { return v.SetMaxUndo(7), v.MaxUndo() == 7; }},
    };
    enum TKind { kReplacing, kInPlace, kOpen };
    for (TKind kind : {kReplacing, kInPlace, kOpen}) {
        for (bool fromPump : {false, true}) {
            for (const auto& c : calls) {
                SCOPED_TRACE(std::string(c.What) +
                             (kind == kOpen ? ", open" : kind == kInPlace ? ", save in place" : ", save replacing") +
                             (fromPump ? ", from a message" : ", from the handler"));
                Fresh([&](TVeldan& v) { OpenEdited(v, kind == kInPlace); });
                TVeldan& v = *Ctl;
                const TWhole before = Whole();
                const uint64_t refusals = v.BusyRefusals();
                int calledAt = 0;
                std::optional<bool> answer;
                auto call = [&] {
                    // Once, a few steps in, and once more at the last but one.
                    ++calledAt;
                    if (calledAt != 3 && calledAt != 100) return;
                    const bool a = c.Call(v);
                    answer = answer.value_or(false) || a;
                };
                if (fromPump) {
                    Plat.OnPump = [&] { return call(), false; };
                } else {
                    v.OnProgress = [&](TOperation op, int64_t done, int64_t total, bool&) {
                        Note(op, done, total);
                        if (v.Busy()) call();
                    };
                }
                ASSERT_TRUE(kind == kOpen ? v.OpenFile(PathOf("other.bin")) : v.SaveFile(""));
                ASSERT_TRUE(answer.has_value()) << "the host's call was made";
                EXPECT_FALSE(*answer);
                EXPECT_GE(v.BusyRefusals(), refusals + 2);
                EXPECT_FALSE(v.LastOperationCancelled());
                const TWhole after = Whole();
                if (kind == kOpen) {
                    EXPECT_EQ(after.Doc, Other());
                    EXPECT_EQ(after.FileName, PathOf("other.bin"));
                    EXPECT_FALSE(after.Modified || after.CanUndo || after.CanRedo);
                    EXPECT_EQ(after.Disk, before.Disk) << "nothing written";
                    continue;
                }
                EXPECT_EQ(ReadBytes(Dir / "doc.bin"), before.Doc);
                EXPECT_EQ(after.Doc, before.Doc);
                EXPECT_EQ(after.FileName, before.FileName);
                EXPECT_FALSE(after.Modified);
                EXPECT_EQ(after.CanUndo, before.CanUndo);
                EXPECT_EQ(after.CanRedo, before.CanRedo);
                EXPECT_EQ(after.Disk.size(), before.Disk.size()) << "nothing else written, no temporary file";
                v.Undo();
                EXPECT_EQ(DocBytes(), Undone);
            }
        }
    }
}
