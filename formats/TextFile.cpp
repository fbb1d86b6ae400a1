#include "formats/TextFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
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

// Bytes read into a block of their own; the block is not cleared before the read fills it.
class TReadBuffer final : public TTextBuffer {
public:
    explicit TReadBuffer(size_t capacity)
        : FData(std::make_unique_for_overwrite<char[]>(capacity == 0 ? 1 : capacity)) {}
    char* Data() noexcept { return FData.get(); }
    void SetSize(size_t size) noexcept { FText = std::string_view(FData.get(), size); }

private:
    std::unique_ptr<char[]> FData;
};

#ifdef TARNWICK_POSIX_FILES

class TMappedBuffer final : public TTextBuffer {
public:
    TMappedBuffer(void* address, size_t size) : FAddress(address), FSize(size) {
        FText = std::string_view(static_cast<const char*>(address), size);
    }
    ~TMappedBuffer() override { munmap(FAddress, FSize); }

private:
    void* FAddress;
    size_t FSize;
};

// Closes a descriptor on every way out.
struct TDescriptor {
    int Handle = -1;
    ~TDescriptor() {
        if (Handle >= 0) close(Handle);
    }
};

std::shared_ptr<const TTextBuffer> ReadDescriptor(int handle, size_t size, std::error_code& error) {
    auto buffer = std::make_shared<TReadBuffer>(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(handle, buffer->Data() + done, size - done);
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
                                                std::error_code& error) {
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
    // MAP_POPULATE maps every page of the cached file at once, instead of a fault per few pages.
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE;
#endif
    void* address = mmap(nullptr, size, PROT_READ, flags, file.Handle, 0);
    if (address != MAP_FAILED) return std::make_shared<TMappedBuffer>(address, size);
    // A file system that cannot map files is read instead.
    const int blocking = fcntl(file.Handle, F_GETFL);
    if (blocking >= 0) fcntl(file.Handle, F_SETFL, blocking & ~O_NONBLOCK);
    return ReadDescriptor(file.Handle, size, error);
#else
    std::error_code status;
    if (!std::filesystem::is_regular_file(fileName, status)) {
        error = status ? status : std::make_error_code(std::errc::invalid_argument);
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
    in.read(buffer->Data(), static_cast<std::streamsize>(size));
    if (in.bad()) {
        error = std::make_error_code(std::errc::io_error);
        return nullptr;
    }
    buffer->SetSize(static_cast<size_t>(in.gcount()));
    return buffer;
#endif
}

bool LoadStatementLines(const std::filesystem::path& fileName, TTextLines& lines,
                        std::error_code& error) {
    lines = TTextLines();
    const std::shared_ptr<const TTextBuffer> bytes = ReadTextFile(fileName, error);
    if (!bytes) return false;
    if (!LinesByByteOrderMark(bytes, lines) && !LinesSystemCodePage(bytes, lines))
        lines = TTextLines();
    if (lines.empty()) lines = LinesAnsi(bytes);
    return true;
}
