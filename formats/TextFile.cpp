#include "formats/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <new>
#include <string>

#include "formats/TextDecoding.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define TARNWICK_POSIX_FILES 1
#endif

namespace {

// A block from this size on starts on a huge-page boundary and asks for huge pages: the read
// then fills a 100 MB statement through some fifty page faults instead of 25,000.
constexpr size_t kHugePage = size_t{2} << 20;

// Bytes read into a block of their own; the block is not cleared before the read fills it.
class TReadBuffer final : public TTextBuffer {
public:
    explicit TReadBuffer(size_t capacity) : FHuge(capacity >= kHugePage) {
        if (FHuge) {
            FData = static_cast<char*>(::operator new (capacity, std::align_val_t{kHugePage}));
#if defined(TARNWICK_POSIX_FILES) && defined(MADV_HUGEPAGE)
            // Advice only: a system without huge pages, or with them switched off, ignores it.
            madvise(FData, capacity & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
        } else {
            FData = new char[std::max<size_t>(capacity, 1)];
        }
    }
    ~TReadBuffer() override {
        if (FHuge)
            ::operator delete (FData, std::align_val_t{kHugePage});
        else
            delete[] FData;
    }
    char* Data() noexcept { return FData; }
    void SetSize(size_t size) noexcept { FText = std::string_view(FData, size); }

private:
    bool FHuge;
    char* FData = nullptr;
};

#ifdef TARNWICK_POSIX_FILES

// Closes a descriptor on every way out.
struct TDescriptor {
    int Handle = -1;
    ~TDescriptor() {
        if (Handle >= 0) close(Handle);
    }
};

// Reads up to size bytes in calls of at most largestRead; fewer when the file ends first.
std::shared_ptr<const TTextBuffer> ReadDescriptor(int handle, size_t size, size_t largestRead,
                                                  std::error_code& error) {
    auto buffer = std::make_shared<TReadBuffer>(size);
    largestRead = std::max<size_t>(largestRead, 1);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(handle, buffer->Data() + done, std::min(size - done, largestRead));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error.assign(errno, std::generic_category());
            return nullptr;
        }
        if (got == 0) break;  // the file shrank since it was measured
        done += static_cast<size_t>(got);
    }
    buffer->SetSize(done);
    return buffer;
}

#endif

}  // namespace

std::shared_ptr<const TTextBuffer> ReadTextFile(const std::filesystem::path& fileName,
                                                std::error_code& error, size_t largestRead) {
    error.clear();
#ifdef TARNWICK_POSIX_FILES
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
    TDescriptor file{open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.Handle < 0) {
        error.assign(errno, std::generic_category());
        return nullptr;
    }
    struct stat status {};
    if (fstat(file.Handle, &status) != 0) {
        error.assign(errno, std::generic_category());
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(S_ISDIR(status.st_mode) ? std::errc::is_a_directory
                                                             : std::errc::invalid_argument);
        return nullptr;
    }
    const auto size = static_cast<size_t>(status.st_size);
    if (size == 0) return MakeTextBuffer(std::string());
    const int flags = fcntl(file.Handle, F_GETFL);
    if (flags >= 0) fcntl(file.Handle, F_SETFL, flags & ~O_NONBLOCK);
    return ReadDescriptor(file.Handle, size, largestRead, error);
#else
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    if (!error && !std::filesystem::exists(status))
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error) return nullptr;
    if (!std::filesystem::is_regular_file(status)) {
        error = std::make_error_code(std::filesystem::is_directory(status)
                                         ? std::errc::is_a_directory
                                         : std::errc::invalid_argument);
        return nullptr;
    }
    const auto size = static_cast<size_t>(std::filesystem::file_size(fileName, error));
    if (error) return nullptr;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        error = std::make_error_code(std::errc::io_error);
        return nullptr;
    }
    auto buffer = std::make_shared<TReadBuffer>(size);
    largestRead = std::max<size_t>(largestRead, 1);
    size_t done = 0;
    while (done < size && in) {
        in.read(buffer->Data() + done,
                static_cast<std::streamsize>(std::min(size - done, largestRead)));
        done += static_cast<size_t>(in.gcount());
    }
    if (in.bad()) {
        error = std::make_error_code(std::errc::io_error);
        return nullptr;
    }
    buffer->SetSize(done);
    return buffer;
#endif
}

bool LoadStatementLines(const std::filesystem::path& fileName, TTextLines& lines,
                        std::error_code& error) {
    lines = TTextLines();
    const std::shared_ptr<const TTextBuffer> bytes = ReadTextFile(fileName, error);
    if (!bytes) return false;
    const bool byMark = LinesByByteOrderMark(bytes, lines);
    if (!byMark && !LinesSystemCodePage(bytes, lines)) lines = TTextLines();
    // No line from the first attempt means no text at all: an empty file, or a byte-order mark
    // alone, which Windows-1252 would only turn into letters of its own.
    if (lines.empty() && !byMark) lines = LinesAnsi(bytes);
    return true;
}
