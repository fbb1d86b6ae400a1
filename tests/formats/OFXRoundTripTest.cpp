// Real statements from the shared corpus (read from there, never copied here) are read, written
// back as one OFX 1.02 document and read again; the second reading must give what was written.
// The same documents go through libofx's ofxdump, an independent reader, when it is installed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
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
#include <vector>

#include "tests/formats/OFXWriterTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace ofxwriter_test;
using namespace ofxwriter_roundtrip;

fs::path Folder() { return fs::path(TARNWICK_CORPUS_DIR) / "ofx"; }

constexpr const char* kOfxDump = "/usr/bin/ofxdump";

std::vector<fs::path> CorpusFiles() {
    std::vector<fs::path> files;
    if (fs::is_directory(Folder())) {
        for (const auto& entry : fs::directory_iterator(Folder())) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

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

// ofxdump reads every written document with the number of transactions and the amounts that
// were written; the kinds of diagnostics its SGML parser prints are listed on the test's output.
TEST_F(OFXRoundTrip, OfxDumpReadsWhatWasWritten) {
    if (access(kOfxDump, X_OK) != 0) GTEST_SKIP() << "ofxdump is not installed";
    const fs::path folder =
        fs::temp_directory_path() / ("tarnwick-ofxdump-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::map<std::string, std::set<std::string>> kinds;  // kind -> files
    const std::regex amountLine(R"(^\s*Total money amount: (-?[0-9.]+)\s*$)");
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
            std::vector<double> amounts;
            size_t count = 0;
            std::istringstream out(dump.Out);
            std::string line;
            bool inTransaction = false;
            while (std::getline(out, line)) {
                if (line.rfind("ofx_proc_transaction()", 0) == 0) {
                    ++count;
                    inTransaction = true;
                } else if (line.rfind("ofx_proc_", 0) == 0) {
                    inTransaction = false;
                }
                std::smatch match;
                if (inTransaction && std::regex_match(line, match, amountLine)) {
                    amounts.push_back(std::stod(match[1]));
                }
            }
            EXPECT_EQ(count, trip.Back.size());
            ASSERT_EQ(amounts.size(), trip.Back.size());
            for (size_t i = 0; i < amounts.size(); ++i) {
                EXPECT_NEAR(amounts[i], trip.Back[i]->Amount(), 0.0051) << "transaction " << i + 1;
            }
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
    if (!HasFailure()) fs::remove_all(folder);
    for (const auto& [kind, files] : kinds) {
        std::cout << "[ofxdump] " << files.size() << " documents: " << kind << "\n";
    }
}

}  // namespace
