#include "model/TextLines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace {

class TStringBuffer final : public TTextBuffer {
public:
    explicit TStringBuffer(std::string text) : FOwned(std::move(text)) { FText = FOwned; }

private:
    std::string FOwned;
};

// A growing array of offsets. realloc lets a large block grow and shrink in place (the C
// library remaps its pages), so the list never holds two copies of itself while it is built.
template <typename T>
class TOffsets final {
public:
    TOffsets() = default;
    TOffsets(const TOffsets&) = delete;
    TOffsets& operator=(const TOffsets&) = delete;
    ~TOffsets() { std::free(FData); }

    void Reserve(size_t capacity) {
        if (capacity <= FCapacity) return;
        void* grown = std::realloc(FData, capacity * sizeof(T));
        if (grown == nullptr) throw std::bad_alloc();
        FData = static_cast<T*>(grown);
        FCapacity = capacity;
    }
    void Add(size_t value) {
        if (FSize == FCapacity) Reserve(FCapacity < 1024 ? 1024 : FCapacity + FCapacity / 2);
        FData[FSize++] = static_cast<T>(value);
    }
    void ShrinkToFit() noexcept {
        if (FSize == 0 || FSize == FCapacity) return;
        if (void* shrunk = std::realloc(FData, FSize * sizeof(T))) {
            FData = static_cast<T*>(shrunk);
            FCapacity = FSize;
        }
    }
    const T* Data() const noexcept { return FData; }
    size_t Size() const noexcept { return FSize; }

private:
    T* FData = nullptr;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Bit 7 of each byte of word that equals c is set; a byte above such a byte may be marked too,
// so only the lowest mark is exact.
inline uint64_t BytesEqual(uint64_t word, char c) noexcept {
    const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;
}

// Calls add(end) for each line of text from first on: end is where the line's break starts,
// or text.size() for a last line without one. Eight bytes at a time while no break is near.
template <typename Add>
void ForEachLineEnd(std::string_view text, size_t first, Add&& add) {
    const char* data = text.data();
    const size_t size = text.size();
    size_t i = first;
    size_t begin = first;
    while (i < size) {
        if (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            const uint64_t marks = BytesEqual(word, '\n') | BytesEqual(word, '\r');
            if (marks == 0) {
                i += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little)
                i += static_cast<size_t>(std::countr_zero(marks)) / 8;
        }
        const char c = data[i];
        if (c != '\n' && c != '\r') {
            ++i;
            continue;
        }
        add(i);
        i += c == '\r' && i + 1 < size && data[i + 1] == '\n' ? 2 : 1;
        begin = i;
    }
    if (begin < size) add(size);
}

}  // namespace

struct TTextLines::TStore {
    std::shared_ptr<const TTextBuffer> Buffer;
    size_t First = 0;
    size_t Count = 0;
    TOffsets<uint64_t> Groups;
    TOffsets<uint16_t> Ends16;
    TOffsets<uint64_t> WideEnds;
};

// Takes line ends in order and packs them a group at a time.
class TTextLines::TBuilder final {
public:
    explicit TBuilder(TStore& store) : FStore(store) {}
    void Add(size_t end) {
        FPending[FCount++] = end;
        if (FCount == GroupSize) Flush();
    }
    void Finish() {
        Flush();
        FStore.Groups.ShrinkToFit();
        FStore.Ends16.ShrinkToFit();
        FStore.WideEnds.ShrinkToFit();
    }

private:
    static constexpr size_t GroupSize = size_t{1} << GroupShift;
    void Flush() {
        if (FCount == 0) return;
        const size_t base = FPending[0];
        if (FPending[FCount - 1] - base <= std::numeric_limits<uint16_t>::max()) {
            FStore.Groups.Add(base);
            for (size_t k = 0; k < FCount; ++k) FStore.Ends16.Add(FPending[k] - base);
        } else {
            FStore.Groups.Add(WideGroup | FStore.WideEnds.Size());
            for (size_t k = 0; k < FCount; ++k) {
                FStore.WideEnds.Add(FPending[k]);
                FStore.Ends16.Add(0);  // keeps the two-byte table indexed by line
            }
        }
        FStore.Count += FCount;
        FCount = 0;
    }

    TStore& FStore;
    std::array<size_t, GroupSize> FPending{};
    size_t FCount = 0;
};

std::shared_ptr<const TTextBuffer> MakeTextBuffer(std::string text) {
    return std::make_shared<TStringBuffer>(std::move(text));
}

TTextLines::TTextLines(std::shared_ptr<const TTextBuffer> buffer, size_t offset) {
    if (!buffer) return;
    auto store = std::make_shared<TStore>();
    const std::string_view text = buffer->Text();
    store->Buffer = std::move(buffer);
    store->First = std::min(offset, text.size());
    TBuilder builder(*store);
    ForEachLineEnd(text, store->First, [&](size_t end) { builder.Add(end); });
    builder.Finish();
    Attach(std::move(store));
}

TTextLines::TTextLines(std::string text) : TTextLines(MakeTextBuffer(std::move(text))) {}

TTextLines::TTextLines(const TStrings& lines) {
    if (lines.empty()) return;
    // Joined with a LF after each line, so that the break after a line's end is always one byte,
    // whatever the line holds; the ends are recorded, not searched.
    size_t total = 0;
    for (const std::string& line : lines) total += line.size() + 1;
    std::string text;
    text.reserve(total);
    auto store = std::make_shared<TStore>();
    TBuilder builder(*store);
    for (const std::string& line : lines) {
        text += line;
        builder.Add(text.size());
        text += '\n';
    }
    builder.Finish();
    store->Buffer = MakeTextBuffer(std::move(text));
    Attach(std::move(store));
}

void TTextLines::Attach(std::shared_ptr<const TStore> store) noexcept {
    const std::string_view text = store->Buffer->Text();
    FText = text.data();
    FSize = text.size();
    FFirst = store->First;
    FCount = store->Count;
    FGroups = store->Groups.Data();
    FEnds16 = store->Ends16.Data();
    FWideEnds = store->WideEnds.Data();
    FStore = std::move(store);
}

std::string_view TTextLines::Text() const noexcept {
    return FStore ? std::string_view(FText + FFirst, FSize - FFirst) : std::string_view();
}
