#include "formats/TextFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "formats/TextDecoding.h"

#if defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <signal.h>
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

// A mapped file that another program shortens while its text is shown would end this program
// with SIGBUS at the next read of a page that is gone. Every mapping is listed here, and the
// handler puts a zero-filled page in place of the one that faulted inside a listed mapping: the
// vanished text reads as NULs. A fault anywhere else goes on to the handler found before ours.
constexpr size_t kGuardSlots = 64;
struct TGuardedMapping {
    std::atomic<uintptr_t> Start{0};
    std::atomic<size_t> Size{0};
};
TGuardedMapping GGuarded[kGuardSlots];
struct sigaction GPreviousBusHandler {};
uintptr_t GPageSize = 4096;

void OnBusError(int signalNumber, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (const TGuardedMapping& mapping : GGuarded) {
        const uintptr_t start = mapping.Start.load(std::memory_order_acquire);
        if (start == 0 || address < start ||
            address - start >= mapping.Size.load(std::memory_order_acquire))
            continue;
        void* page = reinterpret_cast<void*>(address & ~(GPageSize - 1));
        if (mmap(page, GPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
            MAP_FAILED)
            return;  // the read runs again and finds zeros
        break;
    }
    if ((GPreviousBusHandler.sa_flags & SA_SIGINFO) != 0 &&
        GPreviousBusHandler.sa_sigaction != nullptr) {
        GPreviousBusHandler.sa_sigaction(signalNumber, info, context);
    } else if (GPreviousBusHandler.sa_handler != SIG_DFL &&
               GPreviousBusHandler.sa_handler != SIG_IGN) {
        GPreviousBusHandler.sa_handler(signalNumber);
    } else {
        // The default action: the fault comes again as the handler returns, and ends the program.
        signal(signalNumber, SIG_DFL);
    }
}

std::mutex GGuardedChange;  // for those who list and unlist; the handler only reads

// Lists a mapping; false when every slot is taken (the file is then read instead of mapped).
bool GuardMapping(void* address, size_t size) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        GPageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &GPreviousBusHandler);
    });
    const std::lock_guard<std::mutex> lock(GGuardedChange);
    for (TGuardedMapping& mapping : GGuarded) {
        if (mapping.Start.load(std::memory_order_relaxed) != 0) continue;
        // The size goes in first, so the handler never pairs a start with a stale size.
        mapping.Size.store(size, std::memory_order_release);
        mapping.Start.store(reinterpret_cast<uintptr_t>(address), std::memory_order_release);
        return true;
    }
    return false;
}

void UnguardMapping(void* address) noexcept {
    const std::lock_guard<std::mutex> lock(GGuardedChange);
    for (TGuardedMapping& mapping : GGuarded) {
        if (mapping.Start.load(std::memory_order_relaxed) == reinterpret_cast<uintptr_t>(address)) {
            mapping.Start.store(0, std::memory_order_release);
            return;
        }
    }
}

class TMappedBuffer final : public TTextBuffer {
public:
    TMappedBuffer(void* address, size_t size) : FAddress(address), FSize(size) {
        FText = std::string_view(static_cast<const char*>(address), size);
    }
    ~TMappedBuffer() override {
        UnguardMapping(FAddress);
        munmap(FAddress, FSize);
    }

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
    if (address != MAP_FAILED) {
        if (GuardMapping(address, size)) return std::make_shared<TMappedBuffer>(address, size);
        munmap(address, size);
    }
    // A file system that cannot map files, or one mapping too many to guard, is read instead.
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
