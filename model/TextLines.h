#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "model/StrUtils.h"

// The text of one file, held once: a block read from the file, or a decoded copy.
// Its bytes never move or change while any holder lives.
class TTextBuffer {
public:
    TTextBuffer(const TTextBuffer&) = delete;
    TTextBuffer& operator=(const TTextBuffer&) = delete;
    virtual ~TTextBuffer() = default;

    std::string_view Text() const noexcept { return FText; }

protected:
    TTextBuffer() = default;
    std::string_view FText;  // set once by the derived class, into storage it owns
};

// A buffer that owns text as a string; the string is moved in, never copied.
std::shared_ptr<const TTextBuffer> MakeTextBuffer(std::string text);

// The lines of a text, read-only: each line is a view into one shared buffer, found in one
// linear pass (line breaks CR LF, LF or a lone CR; a final break adds no empty line). Copying
// the list copies no text, and every view stays valid for as long as any copy of the list lives.
class TTextLines final {
public:
    // No lines.
    TTextLines() noexcept = default;
    // The lines of buffer's text from byte offset on (a byte-order mark may be skipped so).
    explicit TTextLines(std::shared_ptr<const TTextBuffer> buffer, size_t offset = 0);
    // The lines of text, which the list takes over.
    explicit TTextLines(std::string text);
    // The given lines as they are (a line holding a break stays one line); copies them once
    // into one buffer, so that any caller holding owned strings can hand them to a reader.
    TTextLines(const TStrings& lines);  // NOLINT(google-explicit-constructor): on purpose

    size_t size() const noexcept { return FCount; }
    bool empty() const noexcept { return FCount == 0; }
    // Line i (i < size()), without its line break.
    std::string_view operator[](size_t i) const noexcept {
        const size_t begin = i == 0 ? FFirst : NextBegin(End(i - 1));
        return std::string_view(FText + begin, End(i) - begin);
    }
    std::string_view front() const noexcept { return (*this)[0]; }
    std::string_view back() const noexcept { return (*this)[FCount - 1]; }
    // The whole text the lines lie in, breaks included.
    std::string_view Text() const noexcept;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;
        const_iterator() = default;
        const_iterator(const TTextLines* lines, size_t i) : FLines(lines), FIndex(i) {}
        std::string_view operator*() const noexcept { return (*FLines)[FIndex]; }
        const_iterator& operator++() noexcept {
            ++FIndex;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            auto copy = *this;
            ++FIndex;
            return copy;
        }
        difference_type operator-(const const_iterator& other) const noexcept {
            return static_cast<difference_type>(FIndex) -
                   static_cast<difference_type>(other.FIndex);
        }
        bool operator==(const const_iterator& other) const noexcept {
            return FIndex == other.FIndex;
        }

    private:
        const TTextLines* FLines = nullptr;
        size_t FIndex = 0;
    };
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, FCount}; }

private:
    struct TStore;
    class TBuilder;
    void Attach(std::shared_ptr<const TStore> store) noexcept;
    // Byte offset just past line i's text (where its break starts). Ends are kept per group of
    // 64 lines: a group spanning less than 64 KiB holds its base and two bytes per line (the
    // usual case, half the size of four-byte offsets); a wider group, flagged in its top bit,
    // points to full offsets.
    static constexpr size_t GroupShift = 6;
    static constexpr uint64_t WideGroup = uint64_t{1} << 63;
    size_t End(size_t i) const noexcept {
        const uint64_t group = FGroups[i >> GroupShift];
        if (group & WideGroup)
            return static_cast<size_t>(
                FWideEnds[(group & ~WideGroup) + (i & ((size_t{1} << GroupShift) - 1))]);
        return static_cast<size_t>(group) + FEnds16[i];
    }
    // Where the line after a break at offset end begins: CR LF counts as one break.
    size_t NextBegin(size_t end) const noexcept {
        return end + (FText[end] == '\r' && end + 1 < FSize && FText[end + 1] == '\n' ? 2 : 1);
    }

    std::shared_ptr<const TStore> FStore;
    // Copied out of the store for quick access; valid while FStore lives.
    const char* FText = nullptr;
    size_t FSize = 0;
    size_t FFirst = 0;
    const uint64_t* FGroups = nullptr;
    const uint16_t* FEnds16 = nullptr;
    const uint64_t* FWideEnds = nullptr;
    size_t FCount = 0;
};
