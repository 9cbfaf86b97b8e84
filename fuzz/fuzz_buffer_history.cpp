// Random sequences of the document's primitives, its edits, history operations and the editing
// operations, with any arguments, on a control on the headless platform; the document's
// invariants and its cells against a plain model are checked after each step, and an edit that
// no handler disturbed must undo to the document it started from and redo to the one it made.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "control/Veldan.h"
#include "control/probe.h"
#include "control/numeric.h"
#include "platform/headless/Headless.h"

using namespace veldan;

namespace {

// Reads the input as a stream of operation codes and arguments; past its end, zeros.
class TInput : public fuzz::TByteStream {
public:
    using TByteStream::TByteStream;
    // Mostly small offsets near the document, now and then anything at all.
    int32_t Offset(int32_t size) {
        uint8_t kind = Byte();
        switch (kind % 8) {
            case 0: return int32_t(Raw());
            case 1: return size;
            case 2: return size - 1;
            case 3: return -1 - int32_t(Byte() % 4);
            case 4: return size + int32_t(Byte() % 8);
            default: return int32_t(Byte()) | (int32_t(Byte() % 16) << 8);
        }
    }
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void CheckInvariants(const TVeldan& v) {
    const TDocument& d = v.Document();
    Check(d.Size() >= 0, "size >= 0");
    Check(d.Size() <= d.Capacity(), "size <= capacity");
    Check(d.Size() <= d.Limit(), "size <= limit");
}

// Every cell up to the capacity, the ones past the size included: the document grows to its
// capacity for the read (no allocation, the cells keep what they hold) and shrinks back.
std::vector<uint8_t> ReadCells(TVeldan& v) {
    TDocument& d = v.Document();
    const int64_t size = d.Size(), capacity = d.Capacity();
    std::vector<uint8_t> cells(static_cast<size_t>(capacity));
    if (capacity > size) Check(bool(d.SetSize(capacity)), "growing within the capacity");
    Check(d.Read(0, cells.data(), cells.size()), "every cell reads");
    if (capacity > size) Check(bool(d.SetSize(size)), "shrinking back");
    return cells;
}

// The buffer's rules written out plainly over a vector that is exactly the capacity: the
// control's document must match it cell for cell, stale cells past the size included.
struct TModel {
    std::vector<uint8_t> Cells;
    int32_t Size = 0;

    bool SetDataSize(int32_t a) {
        int64_t n = int64_t(a) + 1;
        if (n < 0 || n > TDocument::kDefaultLimit) return false;
        if (n > int64_t(Cells.size())) Cells.resize(size_t(n), 0);
        Size = int32_t(n);
        return true;
    }
    bool MoveCells(int32_t b, int32_t e, int32_t to) {
        int64_t count = int64_t(e) - b + 1;
        if (b < 0 || count < 0 || e >= Size || to < 0 || int64_t(to) + count > TDocument::kDefaultLimit) return false;
        SetDataSize(int32_t(to + count - 1));
        if (count > 0) std::memmove(Cells.data() + to, Cells.data() + b, size_t(count));
        return true;
    }
    bool DeleteRange(int32_t f, int32_t l) {
        if (l >= Size || f < 0 || int64_t(f) > int64_t(l) + 1) return false;
        return MoveCells(l + 1, Size - 1, f);
    }
    bool OpenGap(int32_t p) {
        if (p < 0 || p > Size || int64_t(Size) + 1 > TDocument::kDefaultLimit) return false;
        return MoveCells(p, Size - 1, p + 1);
    }
    void SetByteData(int32_t o, uint8_t b) {
        if (o >= 0 && o < Size) Cells[size_t(o)] = b;
    }
    // After the history has changed the document, take it over as it is.
    void Sync(TVeldan& v) {
        Cells = ReadCells(v);
        Size = int32_t(v.DataSize());
    }
    void Compare(TVeldan& v) const {
        Check(v.DataSize() == Size, "size as the model's");
        Check(v.Document().Capacity() == int64_t(Cells.size()), "capacity as the model's");
        Check(ReadCells(v) == Cells, "every cell up to the capacity as the model's");
    }
};

// Documents stay small so that a run covers many operations. Only calls that would be
// honoured with a big document are held back; every refusable argument reaches the control.
constexpr int64_t kSizeCap = 1 << 16;

bool BigButValidSize(int64_t newSize) { return newSize >= kSizeCap && newSize <= TDocument::kDefaultLimit; }

bool BigButValidMove(const TVeldan& v, int32_t b, int32_t e, int32_t to) {
    int64_t count = int64_t(e) - b + 1;
    bool valid = b >= 0 && count >= 0 && e < v.DataSize() && to >= 0;
    return valid && BigButValidSize(int64_t(to) + count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TVeldan::UndoLimit = 25;
    headless::THeadlessPlatform plat;
    TVeldan v(plat);
    plat.LastWindow()->SetSize(300, 200);
    v.CreateHandle();
    TInput in(data, size);
    TModel model;
    int pending = -1;
    int32_t pendingArg = 0;
    bool handlerRan = false;
    v.OnMoveCaret = [&](int64_t) {
        int action = pending;
        pending = -1;  // one shot: the handler's own caret events do nothing more
        if (action >= 0) handlerRan = true;
        switch (action) {
            case 0: if (pendingArg >= -1 && pendingArg < kSizeCap) v.SetDataSize(pendingArg); break;
            case 1: v.Undo(); break;
            case 2: v.Redo(); break;
            case 3: v.SetMaxUndo(5 + (pendingArg & 0xFF)); break;
            case 4: v.DeleteRange(0, pendingArg); break;
            default: break;
        }
    };
    uint8_t scratch[64];

    // A handler on one of the events that fire between an edit's record and its change.
    int meddle = -1, meddleEvent = 0;
    int32_t meddleArg = 0;
    auto hook = [&](int event) {
        if (meddle < 0 || event != meddleEvent) return;
        const int action = std::exchange(meddle, -1);
        handlerRan = true;
        switch (action) {
            case 0: v.SetByteData(meddleArg, uint8_t(meddleArg)); break;
            case 1: if (meddleArg >= -1 && meddleArg < kSizeCap) v.SetDataSize(meddleArg); break;
            case 2: v.Undo(); break;
            case 3: v.Redo(); break;
            case 4: v.Paste(); break;
            case 5: v.GotoAdr(meddleArg); break;
            case 6: v.SetSelection(true, meddleArg, Saturate32(int64_t(meddleArg) + 3)); break;
            case 7: v.NewFile("new", meddleArg & 0xFF); break;
            default: break;
        }
    };
    v.OnUndoRedo = [&](bool, bool) { hook(0); };
    v.OnChangeSelection = [&](bool, int64_t, int64_t) { hook(1); };
    v.OnPasteEnable = [&] { hook(2); };
    auto text = [&] {
        std::vector<uint8_t> bytes(size_t(v.DataSize()));
        Check(v.Document().Read(0, bytes.data(), bytes.size()), "the document reads");
        return bytes;
    };

    for (int step = 0; step < 400 && in.More(); ++step) {
        const int32_t n = int32_t(v.DataSize());
        handlerRan = false;
        bool recorded = false;  // the history took part: the model takes the document over
        switch (in.Byte() % 17) {
            case 0: {
                int32_t a = in.Offset(n);
                if (!BigButValidSize(int64_t(a) + 1))
                    Check(bool(v.SetDataSize(a)) == model.SetDataSize(a), "SetDataSize accepts as the model");
                break;
            }
            case 1: {
                int32_t b = in.Offset(n), e = in.Offset(n), to = in.Offset(n);
                if (!BigButValidMove(v, b, e, to))
                    Check(bool(v.MoveCells(b, e, to)) == model.MoveCells(b, e, to), "MoveCells accepts as the model");
                break;
            }
            case 2: {
                int32_t f = in.Offset(n), l = in.Offset(n);
                Check(bool(v.DeleteRange(f, l)) == model.DeleteRange(f, l), "DeleteRange accepts as the model");
                break;
            }
            case 3: {
                int32_t p = in.Offset(n);
                Check(bool(v.OpenGap(p)) == model.OpenGap(p), "OpenGap accepts as the model");
                break;
            }
            case 4: {
                int32_t o = in.Offset(n);
                uint8_t b = in.Byte();
                v.SetByteData(o, b);
                model.SetByteData(o, b);
                break;
            }
            case 5: {
                int32_t o = in.Offset(n);
                Check(v.GetByteData(o) == (o >= 0 && o < model.Size ? model.Cells[size_t(o)] : 0), "GetByteData");
                break;
            }
            case 6: {  // an overwrite as typing makes it
                int32_t a = in.Offset(n);
                v.Document().Overwrite(a, in.Byte());
                recorded = true;
                break;
            }
            case 7: {  // a replace as paste makes it
                int32_t a = in.Offset(n);
                int32_t oldCount = in.Byte() % 8, newCount = in.Byte() % 32;
                for (int32_t i = 0; i < newCount; ++i) scratch[i] = in.Byte();
                v.Document().Replace(a, oldCount, scratch, newCount);
                recorded = true;
                break;
            }
            case 8: {  // an edit with any arguments at all
                int32_t newCount = int32_t(in.Raw() % 64) - 8, oldCount = int32_t(in.Raw() % 64) - 8;
                int32_t index = int32_t(in.Byte() % 40) - 4;
                if (newCount + std::max(index, 0) > int32_t(sizeof scratch)) newCount = 0;
                const uint8_t* from = index >= 0 ? scratch + index : nullptr;
                v.Document().Replace(in.Offset(n), oldCount, from, newCount);
                recorded = true;
                break;
            }
            case 9: v.Undo(); recorded = true; break;
            case 10: v.Redo(); recorded = true; break;
            case 11: v.Document().ResetHistory(int32_t(in.Raw()) % 6000); break;
            case 12: v.SetMaxUndo(int32_t(in.Raw() % 6000) - 100); break;
            case 13: v.SetBytesPerLine(in.Byte()); break;
            case 14: {
                // A host handler that changes the document or the history from inside the
                // next caret event, in the middle of whatever operation fires it.
                pending = in.Byte() % 5;
                pendingArg = in.Offset(n);
                break;
            }
            case 15: {
                meddle = in.Byte() % 8;
                meddleEvent = in.Byte() % 3;
                meddleArg = in.Offset(n);
                break;
            }
            case 16: {  // an editing operation as the user or the host starts it
                const int kind = in.Byte() % 8;
                const int32_t at = in.Offset(n), len = in.Byte() % 6;
                const uint8_t ch = in.Byte();
                v.GotoAdr(at);
                if (in.Byte() & 1) v.SetSelection(true, at, Saturate32(int64_t(at) + len - 1));
                else v.ClearSelection();
                TVeldan::InsertMode = in.Byte() & 1;
                for (int32_t i = 0; i < len; ++i) scratch[i] = in.Byte();
                std::vector<uint8_t> clip{uint8_t(len), 0, 0, 0};
                clip.insert(clip.end(), scratch, scratch + len);
                headless::ProcessClipboard().Data[TVeldanProbe::ClipboardFormat(v)] = clip;
                const auto before = text();
                const bool wasRunning = handlerRan;
                handlerRan = false;
                switch (kind) {
                    case 0: v.HandleKeyPress(char(ch)); break;  // a digit or not, on the value side
                    case 1:
                        TVeldanProbe::Caret(v).Col = TVeldanProbe::Caret(v).Col > TVeldanProbe::Style(v).BytesPerLine ? TVeldanProbe::Caret(v).Col : TVeldanProbe::Caret(v).Col + TVeldanProbe::Style(v).BytesPerLine;
                        v.HandleKeyPress(char(ch | 0x20));
                        break;
                    case 2: v.Cut(); break;
                    case 3: v.Delete(); break;
                    case 4: v.Paste(); break;
                    case 5: {
                        const std::string pat(1, char(v.GetByteData(Saturate32(int64_t(at) + 1))));
                        v.ReplaceStr(pat, true, true, std::string(reinterpret_cast<char*>(scratch), size_t(len)));
                        break;
                    }
                    case 6: v.HandleKeyPress('1'); v.HandleKeyPress('2'); break;
                    default: v.Undo(); v.Redo(); break;
                }
                const auto after = text();
                // A change no handler stood in the way of is one record: undo gives back the
                // document before it, redo the one it made.
                if (!handlerRan && kind < 6 && after != before && v.Document().CanUndo()) {
                    v.Undo();
                    Check(text() == before, "an edit undoes to the document it started from");
                    v.Redo();
                    Check(text() == after, "an edit redoes to the document it made");
                }
                handlerRan = handlerRan || wasRunning;
                recorded = true;
                break;
            }
        }
        CheckInvariants(v);
        if (recorded || handlerRan) model.Sync(v);
        model.Compare(v);
    }
    return 0;
}
