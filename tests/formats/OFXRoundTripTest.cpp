// Real statements from the shared corpus (read from there, never copied here) are read, written
// back as one OFX 1.02 document and read again; the second reading must give what was written.
// The same documents go through libofx's ofxdump, an independent reader, when it is installed.
// The export of the window's list (PrepareOFXAccountType) goes the same way for every
// statement of the corpus, OFX and QIF.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/OFXExport.h"
#include "formats/QIFParser.h"
#include "tests/TempFolder.h"
#include "tests/formats/OFXWriterTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ofxwriter_test;
using namespace ofxwriter_roundtrip;

fs::path Folder() { return fs::path(TARNWICK_CORPUS_DIR) / "ofx"; }

constexpr const char* kOfxDump = "/usr/bin/ofxdump";

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<fs::path> CorpusFiles() { return FilesIn(Folder()); }

// A corpus statement read, written as one document, and read back.
struct TRoundTrip {
    TDelivered Source;
    std::vector<TWrittenItem> Written;
    TStrings Document;
    TDelivered Back;
    TDate WrittenAt = 0;

    explicit TRoundTrip(const fs::path& file) {
        TOFXParser::ParseFile(
            file.string(), nullptr,
            [this](std::unique_ptr<TParsedTransaction> t) { Source.push_back(std::move(t)); });
        WrittenAt = Now();
        Document = WriteDocument(Source, Written);
        Back = ReadBack(Document);
    }
};

class OFXRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        if (CorpusFiles().empty()) GTEST_SKIP() << "no corpus at " << Folder();
        ParsedTransactionShutdown();
    }
    void TearDown() override { ParsedTransactionShutdown(); }
    TWriterOptionsGuard FOptions;
};

// Every statement of the corpus, with the writer's options at their start values and under the
// options that change most of what is written.
TEST_F(OFXRoundTrip, EveryCorpusStatementReadsBackAsWritten) {
    const struct {
        const char* name;
        void (*set)();
    } optionSets[] = {
        {"defaults", [] {}},
        {"utf8-closed-deterministic",
         [] {
             TOFXParser::SetEncoding("UTF8");
             TOFXParser::SetCloseAllTags(true);
             TOFXParser::SetDeterministicReference(true);
             TOFXParser::SetGenerateUniqueReference(true);
         }},
        {"switched-no-duplicates",
         [] {
             TOFXParser::SetSwitchPayeeDescription(true);
             TOFXParser::SetPayeeMemoDuplicate(false);
             TOFXParser::SetNonNumericChecks(false);
         }},
    };
    size_t transactions = 0;
    for (const auto& options : optionSets) {
        TWriterOptionsGuard guard;
        options.set();
        for (const fs::path& file : CorpusFiles()) {
            SCOPED_TRACE(std::string(options.name) + " " + file.filename().string());
            TRoundTrip trip(file);
            EXPECT_EQ(CompareRoundTrip(trip.Written, trip.Back, trip.WrittenAt), "");
            transactions += trip.Written.size();
            trip.Source.clear();
            trip.Back.clear();
            ParsedTransactionShutdown();
        }
    }
    EXPECT_GT(transactions, 500u);
}

// ---- ofxdump ----

struct TDump {
    int Status = -1;
    std::string Out;
    std::string Err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TDump RunOfxDump(const TStrings& lines, const fs::path& folder) {
    const fs::path document = folder / "document.ofx";
    {
        std::ofstream out(document, std::ios::binary);
        for (const std::string& line : lines) out << line << "\r\n";
    }
    const std::string command = std::string(kOfxDump) + " '" + document.string() + "' >'" +
                                (folder / "out.txt").string() + "' 2>'" +
                                (folder / "err.txt").string() + "'";
    TDump dump;
    const int status = std::system(command.c_str());
    dump.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    dump.Out = ReadFile(folder / "out.txt");
    dump.Err = ReadFile(folder / "err.txt");
    return dump;
}

// The kind of a diagnostic line: its text with numbers, quoted names and positions blanked.
std::string Kind(const std::string& line) {
    std::string kind =
        std::regex_replace(line, std::regex(R"(/tmp/libofxtmp\S*?:)"), "<temporary file>:");
    kind = std::regex_replace(kind, std::regex(R"(:\d+:\d+:)"), ":#:#:");
    return kind;
}

// The amount of each transaction ofxdump reports (NaN for one without).
std::vector<double> DumpedAmounts(const TDump& dump) {
    static const std::regex amountLine(R"(^\s*Total money amount: (-?[0-9.]+)\s*$)");
    std::vector<double> amounts;
    std::istringstream out(dump.Out);
    std::string line;
    bool inTransaction = false;
    while (std::getline(out, line)) {
        if (line.rfind("ofx_proc_transaction()", 0) == 0) {
            inTransaction = true;
            amounts.push_back(NAN);
        } else if (line.rfind("ofx_proc_", 0) == 0) {
            inTransaction = false;
        }
        std::smatch match;
        if (inTransaction && std::regex_match(line, match, amountLine))
            amounts.back() = std::stod(match[1]);
    }
    return amounts;
}

// were written; the kinds of diagnostics its SGML parser prints are listed on the test's output.
TEST_F(OFXRoundTrip, OfxDumpReadsWhatWasWritten) {
    if (access(kOfxDump, X_OK) != 0) GTEST_SKIP() << "ofxdump is not installed";
    const TTempFolder scratch;
    const fs::path& folder = scratch.Path();
    std::map<std::string, std::set<std::string>> kinds;  // kind -> files
    for (const fs::path& file : CorpusFiles()) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(file.filename().string() + (closed ? " closed tags, UTF-8" : ""));
            TWriterOptionsGuard guard;
            TOFXParser::SetCloseAllTags(closed);
            TOFXParser::SetEncoding(closed ? "UTF8" : "Western");
            TRoundTrip trip(file);
            if (trip.Written.empty()) {
                trip.Source.clear();
                ParsedTransactionShutdown();
                continue;
            }
            const TDump dump = RunOfxDump(trip.Document, folder);
            EXPECT_EQ(dump.Status, 0);
            const std::vector<double> amounts = DumpedAmounts(dump);
            ASSERT_EQ(amounts.size(), trip.Back.size());
            for (size_t i = 0; i < amounts.size(); ++i) {
                EXPECT_NEAR(amounts[i], trip.Back[i]->Amount(), 0.0051) << "transaction " << i + 1;
            }
            std::string line;
            std::istringstream err(dump.Err);
            while (std::getline(err, line)) {
                if (line.empty() || line.rfind("(Above message", 0) == 0) continue;
                kinds[Kind(line)].insert(file.filename().string());
            }
            trip.Source.clear();
            trip.Back.clear();
            ParsedTransactionShutdown();
        }
    }
    for (const auto& [kind, files] : kinds) {
        std::cout << "[ofxdump] " << files.size() << " documents: " << kind << "\n";
    }
}

// ---- the export of the window's list ----

std::vector<fs::path> ExportCorpusFiles() {
    std::vector<fs::path> files = CorpusFiles();
    for (const fs::path& file : FilesIn(fs::path(TARNWICK_CORPUS_DIR) / "qif")) {
        files.push_back(file);
    }
    return files;
}

bool IsQif(const fs::path& file) { return AsciiUpper(file.extension().string()) == ".QIF"; }

// A statement read as the window reads it: QIF month first, and from the start again (the
// rows read so far dropped) when a date proves another order; memorized transactions and
// categories are not listed.
TDelivered ReadStatement(const fs::path& file) {
    TDelivered items;
    const auto take = [&items](std::unique_ptr<TParsedTransaction> t) {
        items.push_back(std::move(t));
    };
    if (IsQif(file)) {
        TQIFParser::ParseFile(
            file.string(), nullptr, take, nullptr, nullptr, [&items] { items.clear(); }, "m/d/y",
            "");
    } else {
        TOFXParser::ParseFile(file.string(), nullptr, take);
    }
    return items;
}

// One document: header, the bank, card and investment message sets as the window exports
// them, footer.
TStrings ExportDocument(const TDelivered& items) {
    TStrings lines;
    TOFXParser::AddOFXHeader(lines, "");
    int32_t counter = 0;
    const std::vector<TAccountTypeCode> sets[] = {{0, 1, 3, 5, 6, 7, 8}, {2}, {4}};
    for (const std::vector<TAccountTypeCode>& types : sets) {
        PrepareOFXAccountType(lines, items, types, 0, counter);
    }
    TOFXParser::AddOFXFooter(lines);
    return lines;
}

int64_t Cents(double amount) { return std::llround(amount * 100); }

// The amounts, in cents, that the document must carry for the rows with money in or out: a
// buy as money out and a sale as money in, a split parent as its parts with an amount.
std::vector<int64_t> ExpectedAmounts(const TDelivered& items) {
    std::vector<int64_t> amounts;
    for (const auto& t : items) {
        if (t->AmountIn() == 0 && t->AmountOut() == 0) continue;
        const bool investment = t->Account() != nullptr && CodeOf(*t) == 4;
        if (investment && TOFXParser::IsInvestmentTrade(*t)) {
            const bool buy = TOFXParser::IsInvestmentBuy(*t);
            amounts.push_back(Cents(buy ? -std::fabs(t->Amount()) : std::fabs(t->Amount())));
        } else if (t->SplitParent() && TOFXParser::SplitTransactionsSeparate) {
            for (const TParsedTransaction* part : t->Split()) {
                if (part != nullptr && part != t.get() && part->SplitAmount() != 0) {
                    amounts.push_back(Cents(part->SplitAmount()));
                }
            }
        } else {
            amounts.push_back(Cents(t->Amount()));
        }
    }
    std::sort(amounts.begin(), amounts.end());
    return amounts;
}

// The security names of the buys and sells of investment accounts, sorted.
std::vector<std::string> TradeSecurityNames(const TDelivered& items) {
    std::vector<std::string> names;
    for (const auto& t : items) {
        if ((t->AmountIn() != 0 || t->AmountOut() != 0) && t->Account() != nullptr &&
            CodeOf(*t) == 4 && TOFXParser::IsInvestmentTrade(*t)) {
            names.push_back(Trim(t->SecurityName()));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A split cash record of an investment account, and one of a bank account mapped to the
// investment type, are written as one cash block per part, which ofxdump reads part by part.
TEST(OFXExportDump, SplitCashRecordsOfInvestmentStatementsReadBackPartByPart) {
    if (access(kOfxDump, X_OK) != 0) GTEST_SKIP() << "ofxdump is not installed";
    ParsedTransactionShutdown();
    TWriterOptionsGuard options;
    TDelivered items;
    const auto read = [&items](const TStrings& lines, const std::string& name) {
        TQIFParser::ParseStrings(
            lines, name, nullptr,
            [&items](std::unique_ptr<TParsedTransaction> t) { items.push_back(std::move(t)); },
            nullptr, nullptr, nullptr, "m/d/y", "");
    };
    read({"!Type:Invst", "D01/15/2024", "NBuy", "YAcme Fund", "I10", "Q2", "T20.00", "^",
          "D01/16/2024", "NXOut", "PTransfer out", "T-100.00", "SChecking", "$-40.00", "SSavings",
          "$-60.00", "^"},
         "broker.qif");
    read({"!Type:Bank", "D01/17/2024", "PMarket", "T-30.00", "SFood", "$-25.00", "SHome", "$-5.00",
          "^"},
         "bank.qif");
    ASSERT_EQ(items.size(), 3u);
    items.back()->Account()->TargetAccountRawType() = "INVESTMENT";
    const TStrings document = ExportDocument(items);
    const TTempFolder scratch;
    const TDump dump = RunOfxDump(document, scratch.Path());
    EXPECT_EQ(dump.Status, 0);
    EXPECT_EQ(dump.Err.find("not allow"), std::string::npos) << dump.Err;
    std::vector<double> amounts = DumpedAmounts(dump);
    std::sort(amounts.begin(), amounts.end());
    EXPECT_EQ(amounts, (std::vector<double>{-60, -40, -25, -20, -5})) << dump.Out;
    items.clear();
    ParsedTransactionShutdown();
}

// Every statement of the corpus, exported for bank, card and investment accounts, reads back
// with every row that has money in or out, each buy and sell paired with its security; and
// ofxdump reads each document without an error, with the same number of transactions.
TEST_F(OFXRoundTrip, EveryCorpusStatementExportsEveryRowWithMoney) {
    const std::vector<fs::path> files = ExportCorpusFiles();
    const bool dump = access(kOfxDump, X_OK) == 0;
    const TTempFolder scratch;
    size_t rows = 0, withMoney = 0, readBack = 0, dumped = 0, documents = 0;
    std::map<std::string, std::set<std::string>> errors, utf8Bytes;  // kind -> files
    const std::regex openSpError(R"(:\d+:\d+:E:)");
    for (const fs::path& file : files) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(file.filename().string() + (closed ? " closed tags, UTF-8" : ""));
            TWriterOptionsGuard guard;
            TOFXParser::SetCloseAllTags(closed);
            TOFXParser::SetEncoding(closed ? "UTF8" : "Western");
            TDelivered source = ReadStatement(file);
            const std::vector<int64_t> expected = ExpectedAmounts(source);
            const TStrings document = ExportDocument(source);
            EXPECT_EQ(UnpairedSecurity(document), "");
            const TDelivered back = ReadBack(document);
            std::vector<int64_t> amounts;
            for (const auto& t : back) amounts.push_back(Cents(t->Amount()));
            std::sort(amounts.begin(), amounts.end());
            EXPECT_EQ(amounts, expected);
            // Security names come back as they were, "S&P" as "S&P".
            EXPECT_EQ(TradeSecurityNames(back), TradeSecurityNames(source));
            if (!closed) {
                rows += source.size();
                withMoney += static_cast<size_t>(std::count_if(
                    source.begin(), source.end(),
                    [](const auto& t) { return t->AmountIn() != 0 || t->AmountOut() != 0; }));
                readBack += back.size();
            }
            if (dump && !back.empty()) {
                const TDump result = RunOfxDump(document, scratch.Path());
                EXPECT_EQ(result.Status, 0);
                const size_t count = DumpedAmounts(result).size();
                EXPECT_EQ(count, back.size());
                dumped += closed ? 0 : count;
                ++documents;
                std::string line;
                std::istringstream err(result.Err);
                while (std::getline(err, line)) {
                    if (line.find("LibOFX ERROR") == std::string::npos &&
                        !std::regex_search(line, openSpError)) {
                        continue;
                    }
                    // libofx reads SGML in one byte per character: its warning on a UTF-8
                    // document says that each byte of a non-ASCII letter is reported so.
                    const bool utf8Byte =
                        closed && line.find("non SGML character number") != std::string::npos;
                    (utf8Byte ? utf8Bytes : errors)[Kind(line)].insert(file.filename().string());
                }
            }
            source.clear();
            ParsedTransactionShutdown();
        }
    }
    for (const auto& [kind, where] : errors) {
        ADD_FAILURE() << "ofxdump, " << where.size() << " documents (" << *where.begin()
                      << "...): " << kind;
    }
    std::set<std::string> utf8Files;
    for (const auto& entry : utf8Bytes) utf8Files.insert(entry.second.begin(), entry.second.end());
    std::cout << "[export] " << files.size() << " statements, " << rows << " rows, " << withMoney
              << " with money, " << readBack << " read back";
    if (dump) {
        std::cout << ", ofxdump read " << dumped << " in " << documents << " documents, "
                  << errors.size() << " kinds of error; UTF-8 bytes reported in "
                  << utf8Files.size() << " UTF-8 documents";
    }
    std::cout << "\n";
    EXPECT_GT(withMoney, 500u);
}

}  // namespace
