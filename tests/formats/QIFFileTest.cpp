// Reading a QIF file from disk: encodings, byte-order marks, line ends and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/TempFolder.h"
#include "tests/formats/QIFTestSupport.h"

namespace {

class QIFFileTest : public QIFTestBase {
protected:
    // Writes bytes to a file in the test's own folder.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        return FFolder.Write(name, bytes).string();
    }
    int32_t ReadFile(const std::string& path) {
        return TQIFParser::ParseFile(path, R.Load(), R.Item(), R.Category(), R.MemorizedItem(),
                                     R.Reset(), "m/d/y", "USD");
    }

    // UTF-16 code units of an ASCII-and-Latin-1 text.
    static std::string Utf16(const std::u16string& text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    }

    TTempFolder FFolder;
};

struct EncodingCase {
    std::string Name;
    std::string Bytes;
    std::string Payee;
};

TEST_F(QIFFileTest, EncodingsAndLineEnds) {
    const std::vector<EncodingCase> cases = {
        {"utf8", "!Type:Bank\nPZo\xC3\xAB\n^\n", "Zo\xC3\xAB"},
        {"utf8_bom_crlf", "\xEF\xBB\xBF!Type:Bank\r\nPCaf\xC3\xA9\r\n^\r\n", "Caf\xC3\xA9"},
        {"lone_cr", "!Type:Bank\rPA\r^", "A"},
        // The byte-order mark decides: a bad byte becomes U+FFFD, the rest stays UTF-8.
        {"utf8_bom_bad_byte", "\xEF\xBB\xBF!Type:Bank\nPZo\xC3\xAB \xFF\n^\n",
         "Zo\xC3\xAB \xEF\xBF\xBD"},
        // Not valid UTF-8: the ANSI code page, Windows-1252 (0x80 is the euro sign).
        {"cp1252", "!Type:Bank\nPCaf\xE9 \x80 \x96\n^\n", "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93"},
        {"utf16le", Utf16(u"!Type:Bank\r\nPZo\u00eb\r\n^\r\n", false), "Zo\xC3\xAB"},
        {"utf16be", Utf16(u"!Type:Bank\nPZo\u00eb\n^\n", true), "Zo\xC3\xAB"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        R.Items.clear();
        ParsedTransactionShutdown();
        ParsedTransactionStartup();
        const std::string path = WriteFile(c.Name + ".qif", c.Bytes);
        ASSERT_EQ(ReadFile(path), 1);
        ASSERT_EQ(R.Items.size(), 1u);
        EXPECT_EQ(R.Items[0]->Payee(), c.Payee);
        // The header on the first line was read as one, so the account is typed.
        EXPECT_EQ(R.Items[0]->AccountName(), "Bank");
        EXPECT_EQ(R.Items[0]->FileName(), c.Name + ".qif");
        EXPECT_EQ(R.Items[0]->Currency(), "USD");
    }
}

TEST_F(QIFFileTest, EmptyFileIsReadWithNoLines) {
    EXPECT_EQ(ReadFile(WriteFile("empty.qif", "")), 0);
    EXPECT_EQ(R.Events, (std::vector<std::string>{"load:0:0", "load:2:0"}));
}

TEST_F(QIFFileTest, MissingFileGivesZeroWithoutCallbacks) {
    EXPECT_EQ(ReadFile((FFolder / "no-such-file.qif").string()), 0);
    EXPECT_TRUE(R.Events.empty());
}

TEST_F(QIFFileTest, ExceptionWhileReadingGivesZeroAndKeepsWhatWasDelivered) {
    R.OnItem = [](const TParsedTransaction& T) {
        if (T.Payee() == "B") throw std::runtime_error("full");
    };
    EXPECT_EQ(ReadFile(WriteFile("throws.qif", "!Type:Bank\nPA\n^\nPB\n^\nPC\n^\n")), 0);
    ASSERT_EQ(R.Items.size(), 1u);
    EXPECT_EQ(R.Items[0]->Payee(), "A");
    EXPECT_EQ(R.Events.back(), "load:2:0");
}

}  // namespace
