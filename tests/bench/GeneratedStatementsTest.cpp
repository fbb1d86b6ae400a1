// The benchmarks' statement generator (bench/make_statements.py) at a small size: every shape it
// writes reads through the readers without a failure, with exactly the transactions asked for,
// every one dated, names decoded from UTF-8 and entities, and QIF split lines kept as splits.
// The benchmarks keep each file by name, which holds only while the same arguments give the same
// bytes: that is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "formats/OFXParser.h"
#include "formats/ParserHelper.h"
#include "formats/TextFile.h"
#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"
#include "model/TextLines.h"
#include "tests/TempFolder.h"

namespace {

namespace fs = std::filesystem;

struct TShape {
    const char* Name;
    const char* Arguments;  // format and further generator arguments
    const char* Extension;
    int Transactions;
    bool Splits;      // QIF bank records with split lines
    bool Securities;  // investment transactions that name a security
};

void PrintTo(const TShape& s, std::ostream* os) { *os << s.Arguments; }

// Sizes not divisible by the account shares, so that the split over accounts is exercised.
const TShape kShapes[] = {
    {"ofx_sgml", "--format ofx-sgml", ".ofx", 613, false, false},
    {"ofx_sgml_one_line", "--format ofx-sgml --newline none", ".ofx", 613, false, false},
    {"ofx_sgml_cards", "--format ofx-sgml --accounts visa,mc", ".ofx", 211, false, false},
    {"ofx_xml", "--format ofx-xml", ".ofx", 613, false, false},
    {"ofx_xml_crlf", "--format ofx-xml --newline crlf", ".ofx", 401, false, false},
    {"ofx_xml_one_line", "--format ofx-xml --newline none", ".ofx", 401, false, false},
    {"ofx_invest_sgml", "--format ofx-invest-sgml", ".ofx", 509, false, true},
    {"ofx_invest_xml", "--format ofx-invest-xml --newline none", ".ofx", 509, false, true},
    {"qif_bank", "--format qif-bank", ".qif", 707, true, false},
    {"qif_all_accounts", "--format qif", ".qif", 997, true, true},
    {"qif_investment", "--format qif --accounts brk,ira", ".qif", 503, false, true},
};

bool HasNonASCII(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return (c & 0x80) != 0; });
}

// The command that writes the generator's statement for arguments to file.
std::string GeneratorCommand(const std::string& arguments, const fs::path& file) {
    return std::string("'") + TARNWICK_PYTHON + "' '" + TARNWICK_GENERATOR + "' " + arguments +
           " -o '" + file.string() + "'";
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GeneratedStatementsTest : public ::testing::TestWithParam<TShape> {
protected:
    void SetUp() override {
        if (std::string(TARNWICK_PYTHON).empty()) GTEST_SKIP() << "no python3 found";
    }
    TTempFolder Folder;
};

TEST_P(GeneratedStatementsTest, ReadsEveryTransactionAskedFor) {
    const TShape& shape = GetParam();
    const fs::path file = Folder / (std::string(shape.Name) + shape.Extension);
    const std::string command = GeneratorCommand(
        std::string(shape.Arguments) + " -n " + std::to_string(shape.Transactions) + " --seed test",
        file);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    TTextLines lines;
    std::error_code error;
    ASSERT_TRUE(LoadStatementLines(file, lines, error)) << error.message();
    std::vector<std::unique_ptr<TParsedTransaction>> kept;
    const int32_t count = TParserHelper::GetImportTransactions(
        lines, file.string(), [](int32_t, int32_t) { return true; },
        [&kept](std::unique_ptr<TParsedTransaction> T) {
            if (T) kept.push_back(std::move(T));
        },
        nullptr, nullptr, [&kept] { kept.clear(); }, TDateHelper::GetDateFormatByIndex(0),
        std::string());

    EXPECT_EQ(count, shape.Transactions);
    EXPECT_EQ(kept.size(), static_cast<size_t>(shape.Transactions));
    bool nonASCII = false;
    bool split = false;
    bool security = false;
    for (const auto& T : kept) {
        EXPECT_GT(T->Date(), 0) << "an undated transaction: " << T->Name() << T->Payee();
        for (const std::string* text : {&T->Name(), &T->Payee(), &T->Memo()}) {
            nonASCII = nonASCII || HasNonASCII(*text);
            EXPECT_EQ(text->find("&amp;"), std::string::npos) << *text;
            EXPECT_EQ(text->find("\xEF\xBF\xBD"), std::string::npos) << "undecodable: " << *text;
        }
        split = split || T->SplitParent();
        T->PopulateMissingSecurityDetails();
        security = security || !T->SecurityName().empty();
    }
    EXPECT_TRUE(nonASCII) << "no name or memo with a non-ASCII letter";
    EXPECT_EQ(split, shape.Splits);
    EXPECT_EQ(security, shape.Securities);
    kept.clear();
    ParsedTransactionShutdown();
}

INSTANTIATE_TEST_SUITE_P(Shapes, GeneratedStatementsTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<TShape>& shape) {
                             return std::string(shape.param.Name);
                         });

// The same arguments twice, in two processes (Python's string hashing differs between them): the
// same bytes. Every kind of account and the securities, as QIF and as OFX.
TEST(GeneratedStatementBytes, SameArgumentsGiveTheSameBytes) {
    if (std::string(TARNWICK_PYTHON).empty()) GTEST_SKIP() << "no python3 found";
    const TTempFolder folder;
    for (const std::string arguments :
         {"--format qif -n 97 --seed again", "--format ofx-invest-sgml -n 97 --seed again"}) {
        const fs::path first = folder / "first";
        const fs::path second = folder / "second";
        ASSERT_EQ(std::system(GeneratorCommand(arguments, first).c_str()), 0) << arguments;
        ASSERT_EQ(std::system(GeneratorCommand(arguments, second).c_str()), 0) << arguments;
        const std::string bytes = ReadAll(first);
        EXPECT_FALSE(bytes.empty()) << arguments;
        EXPECT_TRUE(bytes == ReadAll(second)) << arguments;
    }
}

}  // namespace
