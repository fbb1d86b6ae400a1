// Reading a statement file as the window does: one buffer, the three decoding attempts, and
// refusing what is not a regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "formats/TextDecoding.h"
#include "formats/TextFile.h"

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

std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Utf32LE(std::u32string_view text) {
    std::string bytes("\xFF\xFE\0\0", 4);
    for (const char32_t cp : text)
        for (int k = 0; k < 4; ++k) bytes += static_cast<char>((cp >> (8 * k)) & 0xFF);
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

TEST_P(DecodeAttempts, EachAttemptAndTheWindowsChoice) {
    const TDecodeCase& c = GetParam();
    const auto bytes = MakeTextBuffer(c.Bytes);
    TTextLines lines(TStrings{"stale"});
    EXPECT_EQ(LinesByByteOrderMark(bytes, lines), c.FirstReads);
    if (!c.FirstReads) {
        EXPECT_TRUE(lines.empty());
    }
    lines = TTextLines(TStrings{"stale"});
    EXPECT_EQ(LinesSystemCodePage(bytes, lines), c.SecondReads);
    if (!c.SecondReads) {
        EXPECT_TRUE(lines.empty());
    }

    const fs::path file = fs::path(::testing::TempDir()) / "decode-case.txt";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Bytes;
    std::error_code error;
    ASSERT_TRUE(LoadStatementLines(file, lines, error)) << error.message();
    EXPECT_EQ(Joined(lines), c.Lines);
    fs::remove(file);
}

// A good character never changes because of a bad one elsewhere: in UTF-8 with a few bad
// sequences each bad byte becomes U+FFFD and every accented name stays; a file with no
// well-formed multi-byte sequence at all is in another code page, read as Windows-1252.
INSTANTIATE_TEST_SUITE_P(
    MixedFiles, DecodeAttempts,
    ::testing::Values(
        TDecodeCase{"utf8", "Chlo\xC3\xAB\r\nZo\xC3\xAB", true, true, "Chlo\xC3\xAB|Zo\xC3\xAB"},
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
        TDecodeCase{"utf16le_bom", Utf16(u"Zo\u00EB\r\nx", false), true, false, "Zo\xC3\xAB|x"},
        TDecodeCase{"utf16be_bom", Utf16(u"\u20AC\n", true), true, false, "\xE2\x82\xAC"},
        TDecodeCase{"utf16_unpaired_surrogate", Utf16(u"a\xD800z", false), false, false,
                    "\xC3\xBF\xC3\xBE"
                    "a" +
                        std::string(2, '\0') + "\xC3\x98z" + std::string(1, '\0')},
        TDecodeCase{"utf32le_bom", Utf32LE(U"\U0001F600\n!"), true, false, "\xF0\x9F\x98\x80|!"},
        TDecodeCase{"empty", "", true, true, ""}));

struct TNotAFile {
    std::string Name;
    fs::path Path;
};

// Not regular files: refused at once, never read without end and never waited on.
TEST(ReadTextFile, RefusesAnythingButARegularFile) {
    const fs::path folder = fs::path(::testing::TempDir()) / "not-a-file";
    fs::create_directories(folder);
    const fs::path fifo = folder / "pipe.ofx";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<TNotAFile> cases = {{"character device", "/dev/zero"},
                                          {"fifo without a writer", fifo},
                                          {"folder", folder},
                                          {"missing", folder / "gone.qif"}};
    for (const TNotAFile& c : cases) {
        SCOPED_TRACE(c.Name);
        std::error_code error;
        EXPECT_EQ(ReadTextFile(c.Path, error), nullptr);
        EXPECT_TRUE(error);
        TTextLines lines(TStrings{"stale"});
        EXPECT_FALSE(LoadStatementLines(c.Path, lines, error));
        EXPECT_TRUE(lines.empty());
    }
    fs::remove_all(folder);
}

TEST(ReadTextFile, HoldsTheWholeFileAndOutlivesItsName) {
    const fs::path file = fs::path(::testing::TempDir()) / "whole.qif";
    std::string bytes;
    for (int i = 0; i < 5000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::error_code error;
    TTextLines lines;
    ASSERT_TRUE(LoadStatementLines(file, lines, error));
    fs::remove(file);  // the mapping keeps the text
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines[0], "line 0");
    EXPECT_EQ(lines[4999], "line 4999");
    EXPECT_EQ(lines.Text(), bytes);
}

// Another program shortens the file while its text is held: the text that is gone reads as
// NULs instead of ending the program, and what is left reads as before.
TEST(ReadTextFile, AFileShortenedWhileHeldReadsAsZeros) {
    const fs::path file = fs::path(::testing::TempDir()) / "shortened.qif";
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string bytes(4 * page, 'x');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::error_code error;
    const std::shared_ptr<const TTextBuffer> buffer = ReadTextFile(file, error);
    ASSERT_NE(buffer, nullptr);
    fs::resize_file(file, page + 10);
    const std::string_view text = buffer->Text();
    ASSERT_EQ(text.size(), bytes.size());
    EXPECT_EQ(text.substr(0, page + 10), bytes.substr(0, page + 10));
    EXPECT_EQ(text.find_first_not_of('\0', page + 10), std::string_view::npos);
    fs::remove(file);
}

// More files held at once than mappings are watched: the rest are read, and every text is whole.
TEST(ReadTextFile, ManyFilesHeldAtOnceAreAllWhole) {
    const fs::path file = fs::path(::testing::TempDir()) / "many.qif";
    const std::string bytes = "D01/02/2024\nT-1.00\n^\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::vector<std::shared_ptr<const TTextBuffer>> held;
    for (int i = 0; i < 100; ++i) {
        std::error_code error;
        held.push_back(ReadTextFile(file, error));
        ASSERT_NE(held.back(), nullptr) << i;
    }
    for (const auto& buffer : held) EXPECT_EQ(buffer->Text(), bytes);
    fs::remove(file);
}

}  // namespace
