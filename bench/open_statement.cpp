// Opens one statement file the way the window's loading does, without Qt: read, byte-order
// mark and UTF-8 check, split into lines, import with a callback that keeps every transaction,
// fill in security details, then release everything. bench_open_process runs it as a fresh
// process per measurement.
//
// Usage: open_statement FILE
// Prints one line: transactions=N kept_bytes=N (heap bytes the kept transactions hold, read
// with the lines already released).
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DateHelper.h"
#include "OFXParser.h"
#include "ParsedTransaction.h"
#include "ParserHelper.h"
#include "StrUtils.h"
#include "TextDecoding.h"

namespace {

size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the window's first reading attempt does: the whole file, UTF-8 checked, split.
bool LoadLines(const char* fileName, TStrings& lines) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    const std::string_view text = WithoutUtf8Bom(data);
    if (!IsValidUtf8(text))
        return false;
    lines = SplitLines(text);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_statement FILE\n");
        return 2;
    }
    const size_t heapAtStart = HeapInUse();
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    int32_t count = 0;
    {
        auto lines = std::make_shared<TStrings>();
        if (!LoadLines(argv[1], *lines)) {
            std::fprintf(stderr, "cannot load %s\n", argv[1]);
            return 1;
        }
        TOFXParser::MakeSplitTransactionsSeparate(true);
        count = TParserHelper::GetImportTransactions(
            *lines, argv[1], [](int32_t, int32_t) { return true; },
            [&](std::unique_ptr<TParsedTransaction> T) {
                if (T)
                    transactions.push_back(std::move(T));
            },
            nullptr, nullptr, [&] { transactions.clear(); }, TDateHelper::GetDateFormatByIndex(0),
            std::string());
        for (const auto& T : transactions)
            if ((!T->SecurityName().empty() || !T->SecurityID().empty()) && T->Ticker().empty())
                T->PopulateSecurityByName();
    }
    const size_t kept = HeapInUse() - heapAtStart;
    transactions.clear();
    ParsedTransactionShutdown();
    std::printf("transactions=%d kept_bytes=%zu\n", count, kept);
    return 0;
}
