// Real statements (shared corpus, skipped when absent) written as QIF for two targets and read
// back with the QIF reader; the written files are also read by an independent QIF reader,
// the Perl module Finance::QIF, when it is installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "formats/OFXParser.h"
#include "tests/TempFolder.h"
#include "tests/formats/QIFRoundTrip.h"
#include "tests/formats/QIFTestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path CorpusFolder = fs::path(TARNWICK_CORPUS_DIR);

struct RoundTripCase {
    std::string Folder;  // "qif" or "ofx"
    std::string File;
    std::string Target;  // as the target list names it
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.Folder << '/' << c.File << " for " << c.Target;
}

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    for (const char* folder : {"qif", "ofx"}) {
        const fs::path path = CorpusFolder / folder;
        if (!fs::is_directory(path)) continue;
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(path)) {
            if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string& file : files) {
            for (const char* target : {"Quicken 2017 for PC", "NetSuite"}) {
                cases.push_back({folder, file, target});
            }
        }
    }
    return cases;
}

int32_t TargetPosition(const std::string& name) {
    const TStrings& targets = *QIFTargetList;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] == name) return static_cast<int32_t>(i);
    }
    return -1;
}

// The QIF test base plus a built target list and the writer options at their defaults.
class QIFRoundTripTest : public QIFTestBase, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    QIFRoundTripTest() { AddQIFTargets(); }
    ~QIFRoundTripTest() override { FinalizeQIFParser(); }

    // Every transaction the reader of the file's family delivers, in order.
    std::vector<TParsedTransaction*> ReadSource(const RoundTripCase& c) {
        const fs::path path = CorpusFolder / c.Folder / c.File;
        std::vector<TParsedTransaction*> delivered;
        const TImportItemCallback item = [&](std::unique_ptr<TParsedTransaction> T) {
            delivered.push_back(T.get());
            R.Items.push_back(std::move(T));
        };
        const TImportResetCallback reset = [&]() {
            delivered.clear();
            R.Items.clear();
        };
        const TLoadCallback load = [](int32_t, int32_t) { return true; };
        if (c.Folder == "qif") {
            TQIFParser::ParseFile(path.string(), load, item, {}, item, reset, "m/d/y", "");
        } else {
            TOFXParser::ParseFile(path.string(), load, item);
        }
        return delivered;
    }
};

TEST_P(QIFRoundTripTest, ReadsBackWhatWasWritten) {
    const RoundTripCase& c = GetParam();
    const std::vector<TParsedTransaction*> source = ReadSource(c);
    TQIFWriteOptions options;
    const int32_t target = TargetPosition(c.Target);
    ASSERT_GE(target, 0);
    options.Target = static_cast<uint8_t>(target);
    const TStrings file = WriteQIFFile(source, options);
    const TQIFReadBack back = ReadBackQIF(file, QIFReadOrder(options.Target));
    EXPECT_EQ(CompareQIFRoundTrip(source, back), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, QIFRoundTripTest, ::testing::ValuesIn(RoundTripCases()));
// Without the corpus there are no cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QIFRoundTripTest);

// Finance::QIF reads every written file as it is: one record per transaction, and every split
// part with the category, memo and amount it was written with.
class QIFFinanceQIFTest : public QIFRoundTripTest {
protected:
    void SetUp() override {
        if (std::system("perl -MFinance::QIF -e 1 > /dev/null 2>&1") != 0) {
            GTEST_SKIP() << "perl with Finance::QIF is not installed";
        }
    }
};

// One line per record ("R") and one per split part ("S", then category, memo and amount), the
// fields parted by the unit separator.
std::string ExpectedFinanceQIFRecords(const std::vector<TParsedTransaction*>& source) {
    using qif_round_trip::AsReadBack;
    std::string out;
    for (const TParsedTransaction* T : source) {
        out += "R\n";
        const TSplitList& split = T->GetSplit();
        size_t nonZero = 0;
        for (const TParsedTransaction* part : split) {
            if (part->GetSplitAmount() != 0) ++nonZero;
        }
        // Finance::QIF keeps no split parts in an investment account's records.
        const TParsedAccount* account = T->GetAccount();
        const bool investment =
            account != nullptr &&
            TQIFParser::QIFAccountType(account->FinalAccountType(), "Bank") == "Invst";
        if (nonZero < 2 || investment) continue;
        for (const TParsedTransaction* part : split) {
            out += "S\x1f" + AsReadBack(TQIFParser::Cleanup(LeftChars(part->RawCategory(), 40))) +
                   "\x1f" + AsReadBack(TQIFParser::Cleanup(LeftChars(part->Memo(), 64))) + "\x1f" +
                   FormatFloat("0.00", part->GetSplitAmount(), '.', ',') + "\n";
        }
    }
    return out;
}

TEST_P(QIFFinanceQIFTest, ReadsEveryRecordAndSplitPart) {
    const RoundTripCase& c = GetParam();
    const std::vector<TParsedTransaction*> source = ReadSource(c);
    TQIFWriteOptions options;
    options.Target = static_cast<uint8_t>(TargetPosition(c.Target));
    const TStrings file = WriteQIFFile(source, options);

    const TTempFolder folder;
    const fs::path qif = folder / "written.qif";
    {
        std::ofstream out(qif, std::ios::binary);
        for (const std::string& line : file) out << line << '\n';
    }
    // Account blocks come back as records of their own; every other record is a transaction.
    const std::string command =
        "perl -MFinance::QIF -e 'my $q = Finance::QIF->new(file => $ARGV[0]); "
        "while (my $r = $q->next) { next if $r->{header} eq q(Account); print qq(R\\n); "
        "for my $s (@{$r->{splits} || []}) { my @f = map { my $v = $s->{$_} // q(); "
        "$v =~ s/\\s+$//; $v } qw(category memo amount); print join(qq(\\x1f), q(S), @f), "
        "qq(\\n) } }' '" +
        qif.string() + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        ::pclose(pipe);
    }
    EXPECT_EQ(output, ExpectedFinanceQIFRecords(source));
}

INSTANTIATE_TEST_SUITE_P(Corpus, QIFFinanceQIFTest, ::testing::ValuesIn(RoundTripCases()));
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QIFFinanceQIFTest);

}  // namespace
