// Opens one statement file the way the window's loading does, without Qt: read into memory,
// decode in the three attempts, split into lines, import with a callback that keeps every
// transaction, fill in security details, then release everything. bench_open_process runs it as a
// fresh process per measurement.
//
// Usage: open_statement FILE
// Prints one line: transactions=N kept_bytes=N (private memory the kept transactions hold, read
// with the lines already released) start_bytes=N (resident memory before the file is opened).
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "formats/OFXParser.h"
#include "formats/ParserHelper.h"
#include "formats/TextFile.h"
#include "model/DateHelper.h"
#include "model/ParsedTransaction.h"
#include "model/StrUtils.h"

namespace {

// Private memory the process holds, in bytes: the heap and the transaction slabs, which come
// straight from the system. Freed heap memory is handed back first, so that what stays is what
// is held.
size_t StatusBytes(const char* field) {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    size_t kb = 0;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0 &&
            std::sscanf(line + length, ": %zu kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb * 1024;
}

size_t MemoryInUse() {
    malloc_trim(0);  // under 0.2 % of the run on 100 MB
    return StatusBytes("RssAnon");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: open_statement FILE\n");
        return 2;
    }
    const size_t startBytes = StatusBytes("VmRSS");  // the program itself, before any file
    const size_t heapAtStart = MemoryInUse();
    std::vector<std::unique_ptr<TParsedTransaction>> transactions;
    int32_t count = 0;
    {
        TTextLines lines;
        std::error_code error;
        if (!LoadStatementLines(argv[1], lines, error)) {
            std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.message().c_str());
            return 1;
        }
        TOFXParser::MakeSplitTransactionsSeparate(true);
        count = TParserHelper::GetImportTransactions(
            lines, argv[1], [](int32_t, int32_t) { return true; },
            [&](std::unique_ptr<TParsedTransaction> T) {
                if (T) transactions.push_back(std::move(T));
            },
            nullptr, nullptr, [&] { transactions.clear(); }, TDateHelper::GetDateFormatByIndex(0),
            std::string());
        for (const auto& T : transactions) T->PopulateMissingSecurityDetails();
    }
    const size_t kept = MemoryInUse() - heapAtStart;
    transactions.clear();
    ParsedTransactionShutdown();
    std::printf("transactions=%d kept_bytes=%zu start_bytes=%zu\n", count, kept, startBytes);
    return 0;
}
