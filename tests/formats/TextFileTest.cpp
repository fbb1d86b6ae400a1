// Reading a statement file as the window does: one buffer of the program's own, the three
// decoding attempts, and refusing what is not a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "formats/ParserHelper.h"
#include "formats/TextDecoding.h"
#include "formats/TextFile.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"
#include "tests/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

std::string Joined(const TTextLines& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '|';
        out += lines[i];
    }
    return out;
}

// UTF-16 code units as bytes in the given order, without a byte-order mark.
std::string Utf16Units(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Utf16(std::u16string_view text, bool bigEndian) {
    return (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + Utf16Units(text, bigEndian);
}

std::string Utf32(std::u32string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
    for (const char32_t cp : text)
        for (int k = 0; k < 4; ++k)
            bytes += static_cast<char>((cp >> (8 * (bigEndian ? 3 - k : k))) & 0xFF);
    return bytes;
}

struct TDecodeCase {
    std::string Name;
    std::string Bytes;
    bool FirstReads;    // the byte-order-mark attempt takes the file
    bool SecondReads;   // the system code page attempt takes it
    std::string Lines;  // what the window ends up with, lines joined by "|"
};

void PrintTo(const TDecodeCase& c, std::ostream* os) { *os << c.Name; }

class DecodeAttempts : public ::testing::TestWithParam<TDecodeCase> {};

// An attempt that takes the file gives the lines the window shows (the window keeps the first
// that reads); one that does not leaves no line behind.
TEST_P(DecodeAttempts, EachAttemptAndTheWindowsChoice) {
    const TDecodeCase& c = GetParam();
    const auto bytes = MakeTextBuffer(c.Bytes);
    TTextLines lines(TStrings{"stale"});
    EXPECT_EQ(LinesByByteOrderMark(bytes, lines), c.FirstReads);
    EXPECT_EQ(Joined(lines), c.FirstReads ? c.Lines : "");
    if (!c.FirstReads) {
        EXPECT_TRUE(lines.empty());
    }
    lines = TTextLines(TStrings{"stale"});
    EXPECT_EQ(LinesSystemCodePage(bytes, lines), c.SecondReads);
    EXPECT_EQ(Joined(lines), c.SecondReads ? c.Lines : "");
    if (!c.SecondReads) {
        EXPECT_TRUE(lines.empty());
    }

    const TTempFolder folder;
    std::error_code error;
    ASSERT_TRUE(LoadStatementLines(folder.Write("case.txt", c.Bytes), lines, error))
        << error.message();
    EXPECT_EQ(Joined(lines), c.Lines);
}

// A good character never changes because of a bad one elsewhere: in UTF-8 with a few bad
// sequences each bad byte becomes U+FFFD and every accented name stays; a file with no
// well-formed multi-byte sequence at all is in another code page, read as Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    MixedFiles, DecodeAttempts,
    ::testing::Values(
        TDecodeCase{"utf8", "Chlo\xC3\xAB\r\nZo\xC3\xAB", true, true, "Chlo\xC3\xAB|Zo\xC3\xAB"},
        // The mark is no text: left in line 1 it would hide the header there.
        TDecodeCase{"utf8_bom", "\xEF\xBB\xBF!Type:Bank\nPZo\xC3\xAB", true, true,
                    "!Type:Bank|PZo\xC3\xAB"},
        TDecodeCase{"utf8_with_three_bad_sequences",
                    "PChlo\xC3\xAB\nMbad \xE9 byte\nPRen\xC3\xA9\n\xFF\xFE x\nPJ\xC3\xBCrgen",
                    false, true,
                    "PChlo\xC3\xAB|Mbad " + kBad + " byte|PRen\xC3\xA9|" + kBad + kBad +
                        " x|PJ\xC3\xBCrgen"},
        TDecodeCase{"utf8_cut_at_the_end", "Zo\xC3\xAB\n\xC3", false, true, "Zo\xC3\xAB|" + kBad},
        TDecodeCase{"utf8_overlong_and_surrogate", "\xC0\xAF \xED\xA0\x80 \xC3\xA9", false, true,
                    kBad + kBad + " " + kBad + kBad + kBad + " \xC3\xA9"},
        TDecodeCase{"utf8_bom_and_one_bad_byte", "\xEF\xBB\xBFna\xEFve", false, true,
                    "na" + kBad + "ve"},
        TDecodeCase{"windows_1252_only", "Caf\xE9 cr\xE8me \x80 5\rline 2", false, false,
                    "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC 5|line 2"},
        // 0x9F is assigned (Y with diaeresis); 0x81 is not and keeps its C1 code point.
        TDecodeCase{"windows_1252_9f_and_unassigned_81", "\x9F and \x81", false, false,
                    "\xC5\xB8 and \xC2\x81"},
        TDecodeCase{"utf16le_bom", Utf16(u"Zo\u00EB\r\nx", false), true, false, "Zo\xC3\xAB|x"},
        TDecodeCase{"utf16be_bom", Utf16(u"\u20AC\n", true), true, false, "\xE2\x82\xAC"},
        // The first and the last code point beyond the basic plane, as surrogate pairs.
        TDecodeCase{"utf16le_surrogate_pairs", Utf16(u"\U00010000 \U0010FFFF", false), true, false,
                    "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
        TDecodeCase{"utf16be_surrogate_pairs", Utf16(u"\U00010000 \U0010FFFF", true), true, false,
                    "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
        TDecodeCase{"utf16_unpaired_surrogate", Utf16(u"a\xD800z", false), false, false,
                    "\xC3\xBF\xC3\xBE"
                    "a" +
                        std::string(2, '\0') + "\xC3\x98z" + std::string(1, '\0')},
        TDecodeCase{"utf16_final_odd_byte", Utf16(u"ab", false) + "c", false, false,
                    "\xC3\xBF\xC3\xBE"
                    "a" +
                        std::string(1, '\0') + "b" + std::string(1, '\0') + "c"},
        TDecodeCase{"utf32le_bom", Utf32(U"\U0001F600\n!", false), true, false,
                    "\xF0\x9F\x98\x80|!"},
        TDecodeCase{"utf32be_bom", Utf32(U"\U0001F600\U0010FFFF\n!", true), true, false,
                    "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF|!"},
        TDecodeCase{
            "utf32_above_10ffff", Utf32(std::u32string{U'a', char32_t{0x110000}}, false), false,
            false,
            "\xC3\xBF\xC3\xBE" + std::string("\0\0a\0\0\0\0\0\x11", 9) + std::string(1, '\0')},
        TDecodeCase{"empty", "", true, true, ""},
        // A byte-order mark alone names an encoding and holds no text: an empty file.
        TDecodeCase{"utf8_bom_only", "\xEF\xBB\xBF", true, true, ""},
        TDecodeCase{"utf16le_bom_only", "\xFF\xFE", true, false, ""}));

struct TLenientCase {
    std::string Name;
    std::string Units;  // UTF-16 without a byte-order mark
    bool BigEndian;
    std::string Text;
};

// The decoder the file readers use keeps whatever it can: an unpaired surrogate becomes U+FFFD,
// a final odd byte is dropped, and a pair still decodes right after a lone half.
TEST(DecodeUtf16, LenientDecoderReplacesWhatItCannotPair) {
    const std::vector<TLenientCase> cases = {
        {"lone_high_then_text",
         Utf16Units(u"\xD800"
                    u"A",
                    false),
         false, kBad + "A"},
        {"lone_low", Utf16Units(u"A\xDC00", true), true, "A" + kBad},
        {"high_at_the_end", Utf16Units(u"A\xDBFF", false), false, "A" + kBad},
        {"high_then_a_pair", Utf16Units(u"\xD800\U00010000", false), false,
         kBad + "\xF0\x90\x80\x80"},
        {"pairs_big_endian", Utf16Units(u"\U0010FFFF\U00010000", true), true,
         "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"},
        {"final_odd_byte_le", Utf16Units(u"AB", false) + "C", false, "AB"},
        {"final_odd_byte_be", Utf16Units(u"AB", true) + "C", true, "AB"},
    };
    for (const TLenientCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(DecodeUtf16(c.Units, c.BigEndian), c.Text);
    }
}

struct TNotAFile {
    std::string Name;
    fs::path Path;
    std::errc Error;
};

// Not regular files: refused at once, each with its own error, never read without end and
// never waited on.
TEST(ReadTextFile, RefusesAnythingButARegularFile) {
    const TTempFolder folder;
    const fs::path fifo = folder / "pipe.ofx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<TNotAFile> cases = {
        {"character device", "/dev/zero", std::errc::invalid_argument},
        {"fifo without a writer", fifo, std::errc::invalid_argument},
        {"folder", folder.Path(), std::errc::is_a_directory},
        {"missing", folder / "gone.qif", std::errc::no_such_file_or_directory}};
    for (const TNotAFile& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code error;
        EXPECT_EQ(ReadTextFile(c.Path, error), nullptr);
        EXPECT_EQ(error, std::make_error_code(c.Error)) << error.message();
        TTextLines lines(TStrings{"stale"});
        error.clear();
        EXPECT_FALSE(LoadStatementLines(c.Path, lines, error));
        EXPECT_EQ(error, std::make_error_code(c.Error)) << error.message();
        EXPECT_TRUE(lines.empty());
    }
}

TEST(ReadTextFile, HoldsTheWholeFileAndOutlivesItsName) {
    const TTempFolder folder;
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    const fs::path file = folder.Write("whole.qif", bytes);
    std::error_code error;
    TTextLines lines;
    ASSERT_TRUE(LoadStatementLines(file, lines, error));
    fs::remove(file);  // the buffer keeps the text
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines[0], "line 0");
    EXPECT_EQ(lines[4999], "line 4999");
    EXPECT_EQ(lines.Text(), bytes);
}

// A file larger than one read call hands over is read in several; bounding each call to a few
// bytes walks that loop on a small file. Every call must add to what came before.
TEST(ReadTextFile, PartialReadsAddUpToTheWholeFile) {
    const TTempFolder folder;
    std::string bytes;
    for (int i = 0; i < 9; ++i) bytes += "D01/0" + std::to_string(i + 1) + "/2024\n";
    ASSERT_NE(bytes.size() % 7, 0u);
    const fs::path file = folder.Write("chunks.qif", bytes);
    for (const size_t largest : {size_t{1}, size_t{7}, bytes.size() - 1, bytes.size()}) {
        SCOPED_TRACE(largest);
        std::error_code error;
        const auto buffer = ReadTextFile(file, error, largest);
        ASSERT_NE(buffer, nullptr) << error.message();
        EXPECT_EQ(buffer->Text(), bytes);
    }
}

// Many files held at once each keep a block of their own.
TEST(ReadTextFile, ManyFilesHeldAtOnceAreAllWhole) {
    const TTempFolder folder;
    const std::string bytes = "D01/02/2024\nT-1.00\n^\n";
    const fs::path file = folder.Write("many.qif", bytes);
    std::vector<std::shared_ptr<const TTextBuffer>> held;
    for (int i = 0; i < 100; ++i) {
        std::error_code error;
        held.push_back(ReadTextFile(file, error));
        ASSERT_NE(held.back(), nullptr) << i;
    }
    for (const auto& buffer : held) EXPECT_EQ(buffer->Text(), bytes);
}

struct TChangeAfterLoading {
    std::string Name;
    std::function<void(const fs::path&, const std::string& bytes)> Change;
};

// Another program rewrites the file in place or shortens it between loading and parsing (an
// editor's save, a shell redirect, a sync client). The lines and the transactions are those of
// the file as it was read: blank lines, whose breaks turn into a CR LF by the rewrite, must not
// make a line run past its end.
TEST(LoadStatementLines, AFileChangedAfterLoadingChangesNothingRead) {
    std::string bytes = "!Type:Bank\n\n";
    std::vector<std::string> payees;
    for (int i = 0; i < 500; ++i) {
        payees.push_back("Payee " + std::to_string(i));
        bytes += "D01/02/2024\nP" + payees.back() + "\nT-" + std::to_string(i) + ".25\n^\n\n";
    }
    ASSERT_GT(bytes.size(), 3 * 4096u);
    const std::vector<TChangeAfterLoading> changes = {
        {"shortened", [](const fs::path& file, const std::string&) { fs::resize_file(file, 100); }},
        {"rewritten in place from LF to CR LF",
         [](const fs::path& file, const std::string& original) {
             std::string crlf;
             for (const char c : original)
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
             out.write(crlf.data(), static_cast<std::streamsize>(crlf.size()));
             ASSERT_TRUE(out.flush());
         }},
    };
    for (const TChangeAfterLoading& change : changes) {
        SCOPED_TRACE(change.Name);
        const TTempFolder folder;
        const fs::path file = folder.Write("changed.qif", bytes);
        TTextLines lines;
        std::error_code error;
        ASSERT_TRUE(LoadStatementLines(file, lines, error)) << error.message();
        change.Change(file, bytes);

        EXPECT_TRUE(lines.Text() == bytes);
        const TStrings expected = SplitLines(bytes);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << i;
        std::vector<std::string> read;
        const int32_t count = TParserHelper::GetImportTransactions(
            lines, file.string(), [](int32_t, int32_t) { return true; },
            [&](std::unique_ptr<TParsedTransaction> T) { read.push_back(T->Payee()); }, nullptr,
            nullptr, [&] { read.clear(); }, "m/d/y", "");
        EXPECT_EQ(count, 500);
        EXPECT_EQ(read, payees);
        ParsedTransactionShutdown();
        ParsedTransactionStartup();
    }
}

}  // namespace
