// A document whose file can no longer be read past some offset (cut short or failing under it):
// the editor beeps, shows and copies nothing it could not read, and finds nothing there.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Fixture.h"
#include "control/copyformat.h"
#include "control/datavalue.h"

namespace fs = std::filesystem;

namespace veldan::test {
namespace {

constexpr int64_t kFileSize = 4096;
constexpr int64_t kFailFrom = 2048;

class ReadFailTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() / (std::string("veldan-readfail-") + info->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override {
        Ctl.reset();  // the file is closed before its folder goes
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    headless::THeadlessFiles& Files() { return static_cast<headless::THeadlessFiles&>(Plat.Files()); }

    // A file of kFileSize bytes (i & 0xFF, with "NEEDLE" at 3000) opened and kept open, read in
    // small blocks through a small cache, so that bytes far from the view are read again when
    // asked for; from now on every read at kFailFrom and past it fails.
    void OpenFailing() {
        std::vector<uint8_t> bytes(static_cast<size_t>(kFileSize));
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
        const std::string needle = "NEEDLE";
        std::copy(needle.begin(), needle.end(), bytes.begin() + 3000);
        const fs::path path = Dir / "data.bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        Make();
        TDocument::TFileOptions options;
        options.ReadWholeLimit = 64;
        options.BlockSize = 64;
        options.CacheBytes = 128;
        Ctl->Document().SetFileOptions(options);
        ASSERT_TRUE(Ctl->OpenFile(path.string()));
        Files().FailReadsFrom = kFailFrom;
        Plat.Beeps = 0;
        Log.Clear();
    }

    fs::path Dir;
};

// Each reader of the bytes, over a range that runs into the part that cannot be read.
TEST_F(ReadFailTest, WhatCannotBeReadIsNeitherShownNorCopiedNorFound) {
    const struct {
        const char* what;
        std::function<void()> run;
        std::function<void()> check;
    } cases[] = {
        {"painting the rows past the cut",
         [this] { Ctl->GotoAdr(kFailFrom + 32); Ctl->DrawGrid(); },
         [this] {
             const int64_t top = Ctl->GetTopOffset();
             ASSERT_LT(top, kFailFrom);
             const int row = int((kFailFrom - top) / 16);
             // The last readable byte is drawn, the first unreadable one is blank, its label stays.
             const headless::TTextOut* before = CellAt(16, row - 1);
             ASSERT_NE(before, nullptr);
             EXPECT_EQ(before->Text, "FF");
             const headless::TTextOut* cut = CellAt(1, row);
             ASSERT_NE(cut, nullptr);
             EXPECT_EQ(cut->Text.find_first_not_of(' '), std::string::npos) << cut->Text;
             const headless::TTextOut* label = CellAt(0, row);
             ASSERT_NE(label, nullptr);
             EXPECT_EQ(label->Text, "000800:");
         }},
        {"copying a selection across the cut",
         [this] {
             headless::ProcessClipboard().Data.clear();
             Ctl->SetSelection(true, kFailFrom - 4, kFailFrom + 4);
             Log.Clear();
             Ctl->Copy();
         },
         [this] {
             EXPECT_TRUE(headless::ProcessClipboard().Data.empty());
             EXPECT_EQ(Log.Count("PasteEnable"), 0u);
         }},
        {"the text dump of a selection across the cut",
         [this] {
             headless::ProcessClipboard().Data.clear();
             Ctl->SetSelection(true, kFailFrom - 40, kFailFrom + 40);
             Ctl->CopyToText();
         },
         [] { EXPECT_TRUE(headless::ProcessClipboard().Data.empty()); }},
        {"a copy format of a selection across the cut",
         [this] {
             headless::ProcessClipboard().Data.clear();
             Ctl->SetSelection(true, kFailFrom - 4, kFailFrom + 4);
             std::string text = "untouched";
             EXPECT_EQ(copyformat::SelectionText(*Ctl, copyformat::TFormat::Base64, text), copyformat::TResult::ReadFailed);
             EXPECT_EQ(text, "") << "no text made of invented bytes";
             EXPECT_EQ(copyformat::CopySelectionAs(*Ctl, copyformat::TFormat::TextDump), copyformat::TResult::ReadFailed);
         },
         [] { EXPECT_TRUE(headless::ProcessClipboard().Data.empty()); }},
        {"the inspector's value across the cut",
         [this] {
             datavalue::TValue v;
             EXPECT_EQ(datavalue::ReadValue(*Ctl, kFailFrom - 2, datavalue::TKind::UInt32, false, v), datavalue::TAccess::ReadFailed);
             EXPECT_EQ(v.Type, datavalue::TValue::TType::Empty);
         },
         [] {}},
        {"a host reading a byte past the cut",
         [this] {
             uint8_t b = 0x77;
             EXPECT_FALSE(Ctl->ReadByteData(kFailFrom + 5, b));
             EXPECT_EQ(b, 0);
         },
         [this] {
             // Bytes before the cut read, and outside the document the answer stays 0.
             for (const auto& [at, want] : {std::pair<int64_t, uint8_t>{kFailFrom - 1, uint8_t(kFailFrom - 1)},
                                            {kFileSize, 0}, {-1, 0}}) {
                 uint8_t b = 0x77;
                 EXPECT_TRUE(Ctl->ReadByteData(at, b)) << at;
                 EXPECT_EQ(b, want) << at;
             }
             EXPECT_EQ(Plat.Beeps, 1) << "only the failed read beeps";
         }},
        {"searching for bytes that lie past the cut",
         [this] {
             Ctl->GotoAdr(0);
             Plat.Messages.clear();
             EXPECT_FALSE(Ctl->SearchStr("NEEDLE", true, true));
         },
         [this] {
             EXPECT_FALSE(TVeldanProbe::Caret(*Ctl).Selected);
             ASSERT_EQ(Plat.Messages.size(), 1u);
         }},
        {"replacing bytes that lie past the cut",
         [this] {
             Ctl->GotoAdr(0);
             EXPECT_FALSE(Ctl->ReplaceStr("NEEDLE", true, true, "pin"));
         },
         [this] {
             EXPECT_EQ(Ctl->DataSize(), kFileSize);
             EXPECT_FALSE(Ctl->Document().CanUndo());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFailing();
        c.run();
        EXPECT_GE(Plat.Beeps, 1) << "the user hears of the failed read";
        EXPECT_FALSE(Ctl->Document().ReadFailed()) << "and the failure is cleared for the next one";
        c.check();
        // The bytes before the cut still read.
        EXPECT_EQ(Ctl->GetByteData(kFailFrom - 1), uint8_t(kFailFrom - 1));
    }
}

// A Cut whose copy fails, whichever step fails, removes nothing: the bytes stay, with no record,
// no modified mark and no event, and the beep tells the user; the copy going through is the cut.
TEST_F(ReadFailTest, ACutWhoseCopyFailsChangesNothing) {
    const struct {
        const char* what;
        int64_t first, last;
        bool failOpen, failSet;
        bool keepsTheClipboard;  // the clipboard was not emptied before the failure
    } cases[] = {
        {"the clipboard cannot be opened", 100, 199, true, false, true},
        {"the clipboard takes no data", 100, 199, false, true, false},
        {"a byte cannot be read", kFailFrom - 4, kFailFrom + 4, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFailing();
        auto& clip = headless::ProcessClipboard();
        clip.Reset();
        clip.PutText("kept");
        clip.FailOpen = c.failOpen;
        clip.FailSetBlock = c.failSet;
        Ctl->SetSelection(true, c.first, c.last);
        Log.Clear();
        EXPECT_EQ(Ctl->Cut(), TClipResult::Failed);
        EXPECT_EQ(Plat.Beeps, 1);
        EXPECT_EQ(Ctl->DataSize(), kFileSize);
        EXPECT_EQ(Ctl->GetByteData(c.first), uint8_t(c.first));
        EXPECT_FALSE(Ctl->Modified());
        EXPECT_FALSE(Ctl->Document().CanUndo());
        EXPECT_TRUE(TVeldanProbe::Caret(*Ctl).Selected);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelStart, c.first);
        EXPECT_EQ(TVeldanProbe::Caret(*Ctl).SelEnd, c.last);
        EXPECT_TRUE(Log.Events.empty()) << Log.Events.front();
        EXPECT_EQ(clip.OpenLevel, 0);
        clip.FailOpen = clip.FailSetBlock = false;
        EXPECT_EQ(clip.Text(), c.keepsTheClipboard ? std::optional<std::string>("kept") : std::nullopt);
        if (c.first >= kFailFrom - 4) continue;
        // With the clipboard working again the same Cut goes through.
        EXPECT_EQ(Ctl->Cut(), TClipResult::Done);
        EXPECT_EQ(Ctl->DataSize(), kFileSize - 100);
        EXPECT_EQ(clip.Text()->substr(0, 6), "64 65 ");
        EXPECT_TRUE(Ctl->Modified());
        EXPECT_TRUE(Ctl->Document().CanUndo());
    }
}

}  // namespace
}  // namespace veldan::test
