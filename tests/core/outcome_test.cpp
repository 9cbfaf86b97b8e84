// Why a document edit or an editor command did nothing: the reason each situation gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "Fixture.h"
#include "tests/core/DocumentFixture.h"

namespace veldan {
// Found by gtest beside the type: a reason prints as its name.
static void PrintTo(TReason r, std::ostream* os) { *os << ReasonName(r); }
}  // namespace veldan

namespace veldan::test {
namespace {

// A file system whose every file says it has ten bytes and then gives none: one cut short
// between its size and its read.
class TCutShortFiles final : public headless::THeadlessFiles {
public:
    // The name is ignored, so whatever path a case passes in opens, and each call hands out a new
    // reader that the caller owns.
    std::unique_ptr<IFileReader> OpenRead(const std::string&) override {
        struct TReader final : IFileReader {
            // The comma expression stores 10 in size and then returns true, so asking for the size
            // succeeds and the shortfall shows only at the read.
            bool Size(int64_t& size) override { return size = 10, true; }
            // Zero bytes against a promised ten: the case that opens through this class expects
            // ReadFailed, not Failed as for a file that cannot be opened.
            size_t Read(uint8_t*, size_t) override { return 0; }
        };
        return std::make_unique<TReader>();
    }
};

// Says stop at its first step.
class TStop final : public IProgress {
public:
    // The operations stopped here are tiny, ten bytes to open and six to save. A step size of one
    // byte keeps a step due even in those, and without a step there is nobody to say stop.
    TStop() { StepBytes = 1; }
    bool Step(int64_t) override { return false; }
};

// Cases pass their own count with this array, from 1 to 3, and so use only its first bytes; a
// count above 3 would read past its end.
const uint8_t kX[] = {'x', 'y', 'z'};

// Every edit of the document, in each situation that refuses it, says why; the bytes and the
// size stay as they were.
TEST_F(DocumentTest, EachRefusedEditSaysWhy) {
    // The lambdas in the table capture this by reference and build paths from it, so it has to
    // outlive the loop over the cases.
    TScratch scratch;
    const std::string file = (scratch.Dir / "ten.bin").string();
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the ten
    // bytes are on disk before a case opens the file.
    std::ofstream(file, std::ios::binary) << "0123456789";
    // The folder "none" is not created here, so the same path serves both for an Open that finds
    // no file and for a Save that has nowhere to write.
    const std::string missing = (scratch.Dir / "none" / "x.bin").string();
    // The offsets sit right at the edges of a six-byte document, where 0 to 5 hold bytes and 6 is
    // the append position. Replace(5, 2, ...) wants bytes 5 and 6, so it is out of range;
    // Replace(0, 0, kX, 3) under a limit of 7 would make 6 + 3 = 9 bytes, so it meets the limit.
    const struct {
        const char* What;
        // Left empty when a case needs no preparation. It takes the fixture and not the document,
        // since it runs on whatever Doc the loop has just set up.
        std::function<void(DocumentTest&)> Arrange;  // after a document of "abcdef" with one record
        std::function<TOutcome(TDocument&)> Call;
        TReason Want;
        // False only for the Replace whose handler calls SetByte(5, 'q'): the Replace is refused,
        // but that inner edit is kept, so the bytes do differ afterwards.
        bool Untouched = true;  // the handler's own edit stays
    } cases[] = {
        {"SetSize done", {}, [](TDocument& d) { return d.SetSize(3); }, TReason::Done},
        {"SetSize negative", {}, [](TDocument& d) { return d.SetSize(-1); }, TReason::OutOfRange},
        {"SetSize over the limit", {}, [](TDocument& d) { return d.SetSize(d.Limit() + 1); }, TReason::Limit},
        {"MoveCells block past the end", {}, [](TDocument& d) { return d.MoveCells(2, 6, 0); }, TReason::OutOfRange},
        {"MoveCells landing past the limit", {}, [](TDocument& d) { return d.MoveCells(0, 1, d.Limit() - 1); },
         TReason::Limit},
        {"Grow at the limit", [](DocumentTest& t) { t.Doc->SetLimit(6); }, [](TDocument& d) { return d.Grow(); },
         TReason::Limit},
        {"SetByte at the append position", {}, [](TDocument& d) { return d.SetByte(6, 1); }, TReason::OutOfRange},
        {"Replace past the end", {}, [](TDocument& d) { return d.Replace(5, 2, kX, 3); }, TReason::OutOfRange},
        {"Replace over the limit", [](DocumentTest& t) { t.Doc->SetLimit(7); },
         [](TDocument& d) { return d.Replace(0, 0, kX, 3); }, TReason::Limit},
        {"Replace whose handler edits first", {},
         [](TDocument& d) { return d.Replace(0, 1, kX, 1, [&] { d.SetByte(5, 'q'); }); }, TReason::Failed, false},
        {"Overwrite before the start", {}, [](TDocument& d) { return d.Overwrite(-1, 0); }, TReason::OutOfRange},
        {"Undo from inside a report", {},
         [](TDocument& d) {
             // The outcome under test is that of the nested Undo, so it is carried out of the
             // handler and the result of the outer Replace is dropped. The loop has already made
             // one record, so an empty history cannot be the cause of the refusal.
             TOutcome inner;
             d.Replace(0, 1, kX, 1, [&] { inner = d.Undo(); });
             return inner;
         },
         TReason::Busy},
        {"New negative", {}, [](TDocument& d) { return d.New(-1); }, TReason::OutOfRange},
        {"New over the limit", {}, [](TDocument& d) { return d.New(d.Limit() + 1); }, TReason::Limit},
        {"Open of no file", {}, [&](TDocument& d) { return d.Open(Files, missing); }, TReason::Failed},
        {"Open of a file over the limit", [](DocumentTest& t) { t.Doc->SetLimit(9); },
         [&](TDocument& d) { return d.Open(Files, file); }, TReason::Limit},
        {"Open of a file cut short while read", {},
         [&](TDocument& d) {
             // The path given is that of the real ten-byte file, but this file system never looks
             // at it; the failure comes from its reader alone.
             TCutShortFiles cut;
             return d.Open(cut, file);
         },
         TReason::ReadFailed},
        {"Open stopped", {},
         [&](TDocument& d) {
             TStop stop;
             return d.Open(Files, file, stop);
         },
         TReason::Cancelled},
        {"Save into no folder", {}, [&](TDocument& d) { return d.Save(Files, missing, false); }, TReason::Failed},
        {"Save stopped", {},
         [&](TDocument& d) {
             TStop stop;
             return d.Save(Files, (scratch.Dir / "out.bin").string(), false, stop);
         },
         TReason::Cancelled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Set up anew for each case, so that a limit lowered by one Arrange, such as 6 or 7, does
        // not decide the outcome of the next.
        Make();
        Load("abcdef");
        // Turns "abcdef" into "xbcdef": the size stays 6, which the limits and offsets in the
        // table count on, and the history gets its one record.
        ASSERT_TRUE(Doc->Replace(0, 1, kX, 1));
        if (c.Arrange) c.Arrange(*this);
        // Taken after Arrange, so that only what the call itself does can make a difference.
        const TBytes before = Bytes();
        EXPECT_EQ(c.Call(*Doc).Reason(), c.Want);
        // The one Done case, SetSize(3), is meant to change the bytes and so is left out of the
        // comparison.
        if (c.Want != TReason::Done && c.Untouched) {
            EXPECT_EQ(Bytes(), before);
        }
    }
}

// While a long operation holds the document, every change says Busy and is counted.
TEST_F(DocumentTest, EveryChangeWhileHeldSaysBusy) {
    TScratch scratch;
    const std::string file = (scratch.Dir / "f.bin").string();
    // The file exists and can be read, so Open has no other reason than the hold to be refused.
    std::ofstream(file, std::ios::binary) << "0123";
    const struct {
        const char* What;
        // Undo and Redo run here without an edit made by the case, so Busy has to be answered
        // ahead of anything about an empty history.
        std::function<TOutcome(TDocument&)> Call;
    } cases[] = {
        {"SetSize", [](TDocument& d) { return d.SetSize(2); }},
        {"MoveCells", [](TDocument& d) { return d.MoveCells(0, 1, 3); }},
        {"Grow", [](TDocument& d) { return d.Grow(); }},
        {"SetByte", [](TDocument& d) { return d.SetByte(0, 1); }},
        {"Replace", [](TDocument& d) { return d.Replace(0, 1, kX, 2); }},
        {"Overwrite", [](TDocument& d) { return d.Overwrite(0, 1); }},
        {"Undo", [](TDocument& d) { return d.Undo(); }},
        {"Redo", [](TDocument& d) { return d.Redo(); }},
        {"ResetHistory", [](TDocument& d) { return d.ResetHistory(9); }},
        {"New", [](TDocument& d) { return d.New(2); }},
        {"Open", [&](TDocument& d) { return d.Open(Files, file); }},
        {"Save", [&](TDocument& d) { return d.Save(Files, file, false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Loading comes before the hold, because a held document refuses changes.
        Load("abcdef");
        Doc->Hold(true);
        // The count is compared with its value just before the call, as earlier cases have raised
        // it already. Exactly one more is expected, so a command built on another must not count
        // its refusal twice.
        const uint64_t refused = Doc->Refusals();
        EXPECT_EQ(c.Call(*Doc).Reason(), TReason::Busy);
        EXPECT_EQ(Doc->Refusals(), refused + 1);
        // EXPECT does not leave the function on failure, so the hold is released even after a
        // failed case and the next Load can work.
        Doc->Hold(false);
        EXPECT_EQ(Bytes(), B("abcdef"));
    }
}

// A save whose document cannot read its own file says ReadFailed, not a failure of the disk;
// the flag the editor beeps by stays set.
TEST_F(DocumentTest, ASaveThatCannotReadItsBytesSaysReadFailed) {
    TScratch scratch;
    const std::string file = (scratch.Dir / "big.bin").string();
    std::ofstream(file, std::ios::binary) << std::string(300, 'a');
    TDocument::TFileOptions options;
    // The 300 bytes are well over this limit and over the cache of 128, which has room for two
    // blocks of 64. The document therefore cannot have all its bytes in memory and must go back to
    // the file while saving.
    options.ReadWholeLimit = 64;
    options.BlockSize = 64;
    options.CacheBytes = 128;
    Doc->SetFileOptions(options);
    ASSERT_TRUE(Doc->Open(Files, file));
    // Set only after Open has succeeded, so that the failure falls into the save. The copy goes
    // through the same Files, which is why the reason must tell a failed read from a failed write.
    Files.FailReadsFrom = 200;
    EXPECT_EQ(Doc->Save(Files, (scratch.Dir / "copy.bin").string(), false).Reason(), TReason::ReadFailed);
    EXPECT_TRUE(Doc->ReadFailed());
}

class OutcomeTest : public ControlTest {
protected:
    // Reached through a process-wide function and not owned by the fixture, so a test puts in the
    // text it needs before each case.
    headless::THeadlessClipboard& Clip() { return headless::ProcessClipboard(); }
};

// call made from inside a long operation's work: the document is not held there (no step is
// reporting), so only what starts another operation is refused.
std::function<TOutcome(TVeldan&)> Inside(std::function<TOutcome(TVeldan&)> call) {
    // The command is captured by value, since the returned function is called long after the
    // parameter of Inside is gone.
    return [call](TVeldan& v) {
        TOutcome inner;
        // The work may capture locals by reference because inner is read as soon as RunOperation
        // returns. Returning true lets the outer operation end normally, whatever the nested
        // command answered.
        v.RunOperation(TOperation::Search, 0, [&](IProgress&) {
            inner = call(v);
            return true;
        });
        return inner;
    };
}

// The editor's commands say why they did nothing, for each situation that refuses them.
TEST_F(OutcomeTest, EachRefusedCommandSaysWhy) {
    const struct {
        const char* What;
        std::function<void(TVeldan&)> Arrange;  // after a document of 8 bytes
        std::function<TOutcome(TVeldan&)> Call;
        TReason Want;
    } cases[] = {
        {"SetDataSize below -1", {}, [](TVeldan& v) { return v.SetDataSize(-2); }, TReason::OutOfRange},
        {"SetDataSize past 2^31 - 1", {}, [](TVeldan& v) { return v.SetDataSize(TDocument::kDefaultLimit); },
         TReason::Limit},
        {"MoveCells newAdr < 0", {}, [](TVeldan& v) { return v.MoveCells(0, 1, -1); }, TReason::OutOfRange},
        {"DeleteRange last past the end", {}, [](TVeldan& v) { return v.DeleteRange(2, 8); }, TReason::OutOfRange},
        {"OpenGap past the append position", {}, [](TVeldan& v) { return v.OpenGap(9); }, TReason::OutOfRange},
        {"SetByteData past the end", {}, [](TVeldan& v) { return v.SetByteData(8, 1); }, TReason::OutOfRange},
        {"Paste read-only", [](TVeldan& v) { v.SetReadOnly(true); }, [](TVeldan& v) { return v.Paste(); },
         TReason::ReadOnly},
        {"Delete read-only", [](TVeldan& v) { v.SetReadOnly(true); }, [](TVeldan& v) { return v.Delete(); },
         TReason::ReadOnly},
        {"typing read-only", [](TVeldan& v) { v.SetReadOnly(true); }, [](TVeldan& v) { return v.EnterValue(1, false); },
         TReason::ReadOnly},
        {"Paste over the limit", [](TVeldan& v) { v.Document().SetLimit(9); }, [](TVeldan& v) { return v.Paste(); },
         TReason::Limit},
        {"typing over the limit", [](TVeldan& v) { v.Document().SetLimit(8); },
         [](TVeldan& v) {
             // Address 8 is the append position of the eight bytes, so typing there needs a ninth
             // byte, one more than the limit. On an existing byte it could write over it without
             // growing.
             v.GotoAdr(8);
             return v.EnterValue(1, false);
         },
         TReason::Limit},
        {"MaxUndo outside 5 to 4999", {}, [](TVeldan& v) { return v.SetMaxUndo(4); }, TReason::OutOfRange},
        {"OpenFile of no file", {}, [](TVeldan& v) { return v.OpenFile("/nonexistent/veldan/x.bin"); },
         TReason::Failed},
        {"SaveFile of an untitled document without a name", [](TVeldan& v) { v.NewFile("Untitled", 4); },
         [](TVeldan& v) { return v.SaveFile(""); }, TReason::Failed},
        {"LargeDocuments off over 2^31 - 1 bytes",
         [](TVeldan& v) {
             // Needed first, because without it the size set next is refused with Limit, as an
             // earlier case shows. A failed ASSERT leaves only this lambda, not the test.
             ASSERT_TRUE(v.SetLargeDocuments(true));
             ASSERT_TRUE(v.SetDataSize(TDocument::kDefaultLimit));
         },
         [](TVeldan& v) { return v.SetLargeDocuments(false); }, TReason::Limit},
        {"OpenFile inside an operation", {}, Inside([](TVeldan& v) { return v.OpenFile("x.bin"); }), TReason::Busy},
        {"SaveFile inside an operation", {}, Inside([](TVeldan& v) { return v.SaveFile("x.bin"); }), TReason::Busy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Make(8);
        // Gives the Paste cases something to paste, so that read-only or the limit is what refuses
        // them and not an empty clipboard.
        Clip().PutText("0123");
        if (c.Arrange) c.Arrange(*Ctl);
        // Taken after Arrange, which may put another document in place, such as the untitled one
        // of 4 bytes. The case with a document near 2^31 bytes is not copied; the same size test
        // below skips its comparison.
        const auto before = Ctl->DataSize() < 64 ? Bytes() : std::vector<uint8_t>{};
        EXPECT_EQ(c.Call(*Ctl).Reason(), c.Want);
        if (Ctl->DataSize() < 64) {
            EXPECT_EQ(Bytes(), before);
        }
    }
}

// While an operation holds the document (host code between its steps), every editing command
// says Busy; reading still works.
TEST_F(OutcomeTest, EditingCommandsWhileHeldSayBusy) {
    const struct {
        const char* What;
        // The arguments would be in range without the hold: OpenGap(8) is at the append position,
        // where 9 is refused, and SetMaxUndo(9) lies within 5 to 4999. Busy is thus the only
        // reason left.
        std::function<TOutcome(TVeldan&)> Call;
    } cases[] = {
        {"SetDataSize", [](TVeldan& v) { return v.SetDataSize(2); }},
        {"MoveCells", [](TVeldan& v) { return v.MoveCells(0, 1, 4); }},
        {"DeleteRange", [](TVeldan& v) { return v.DeleteRange(0, 1); }},
        {"OpenGap", [](TVeldan& v) { return v.OpenGap(8); }},
        {"SetByteData", [](TVeldan& v) { return v.SetByteData(0, 9); }},
        {"Paste", [](TVeldan& v) { return v.Paste(); }},
        {"Delete", [](TVeldan& v) { return v.Delete(); }},
        {"typing", [](TVeldan& v) { return v.EnterValue(1, false); }},
        {"Undo", [](TVeldan& v) { return v.Undo(); }},
        {"Redo", [](TVeldan& v) { return v.Redo(); }},
        {"MaxUndo", [](TVeldan& v) { return v.SetMaxUndo(9); }},
        {"NewFile", [](TVeldan& v) { return v.NewFile("n.bin", 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Make(8);
        Clip().PutText("0123");
        // The hold is set directly on the document, which gives the state between two steps;
        // Inside gives the other one, where work is running but the document is not held.
        Ctl->Document().Hold(true);
        EXPECT_EQ(c.Call(*Ctl).Reason(), TReason::Busy);
        // Each byte of the test document equals its own offset, so a read at 3 gives 3 even while
        // edits are refused.
        EXPECT_EQ(Ctl->GetByteData(3), 3);
        Ctl->Document().Hold(false);
        EXPECT_EQ(Bytes(), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    }
}

}  // namespace
}  // namespace veldan::test
