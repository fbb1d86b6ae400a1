#include "model/TransactionStorage.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "model/ParsedTransaction.h"

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif

#ifdef TARNWICK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

#ifdef MAP_ANONYMOUS
#define TARNWICK_MMAP_SLABS 1
#else
#define TARNWICK_MMAP_SLABS 0
#endif

namespace {

// Fixed-size blocks carved from slabs aligned to their size, so a block finds its slab by masking
// its address and carries no header. Millions of transactions are created and freed in order;
// the general heap spends more on them (a fresh process opening a 100 MB statement takes about
// 1.4 times as long on plain new) and would coalesce each freed block with its neighbours.
// A slab is as large as a huge page: a big statement holds hundreds of megabytes of blocks, and
// touching them a small page at a time costs more than reading the file (a fault per 4 KB, much
// dearer still in a virtual machine). A slab whose blocks are all free goes back to the system,
// and a slab left partly used gives back its free pages (Trim), so memory follows the number of
// live transactions.
constexpr size_t SlabBytes = size_t(2) * 1024 * 1024;
// Live blocks are counted per 4 KB; runs of free units go back rounded to the system's pages.
constexpr size_t UnitBytes = 4096;
constexpr size_t Units = SlabBytes / UnitBytes;
constexpr size_t CacheLine = 64;

// A split part is a whole transaction: one block of 224 bytes and its slots in two lists keep it
// within 256 bytes. Rare fields belong in the extension.
static_assert(sizeof(void*) != 8 || sizeof(TParsedTransaction) <= 224);
constexpr size_t BlockAlign = alignof(TParsedTransaction);
constexpr size_t BlockSize = (sizeof(TParsedTransaction) + BlockAlign - 1) & ~(BlockAlign - 1);

struct TSlabLinks {
    struct TSlab* Prev = nullptr;  // in the list of slabs that have free blocks
    struct TSlab* Next = nullptr;
    uint32_t Used = 0;       // live blocks
    uint32_t Bumped = 0;     // blocks handed out at least once, from the front
    uint32_t FreeCount = 0;  // entries of FreeBlocks
    bool Listed = false;
    bool HugePageSplit = false;  // advised no longer to be a huge page
};

// The free blocks' numbers are kept in the header, not in the blocks: a free block's page can
// then go back to the system without losing the list.
constexpr size_t MaxBlocks = (SlabBytes - sizeof(TSlabLinks) - 3 * Units) / (BlockSize + 2);

struct TSlab : TSlabLinks {
    uint16_t UnitLive[Units] = {};   // live blocks that touch each unit
    bool UnitReturned[Units] = {};   // unit given back and not written since
    uint16_t FreeBlocks[MaxBlocks];  // a stack; written only by Release
};

// Blocks start on a cache line, so a transaction of four lines spans exactly four.
constexpr size_t FirstBlock = (sizeof(TSlab) + CacheLine - 1) & ~(CacheLine - 1);
constexpr uint32_t SlabBlocks = static_cast<uint32_t>((SlabBytes - FirstBlock) / BlockSize);
// The first unit that holds no header byte: units before it are never given back.
constexpr size_t FirstFreeableUnit = (FirstBlock + UnitBytes - 1) / UnitBytes;
static_assert(SlabBlocks >= 64 && SlabBlocks <= MaxBlocks && SlabBlocks <= UINT16_MAX);

struct TSlabPool {
    TSlab* Current = nullptr;
    TSlab* Partial = nullptr;
    TSlab* PendingTrim = nullptr;  // its live count halved since its last trim
    size_t UsedBlocks = 0;
    std::atomic_flag Busy = ATOMIC_FLAG_INIT;
};

TSlabPool GPool;  // constant-initialised, no constructor runs

// The model runs on one thread; the lock only keeps a stray second thread from corrupting lists.
class TPoolLock {
public:
    TPoolLock() noexcept {
        while (GPool.Busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    TPoolLock(const TPoolLock&) = delete;
    TPoolLock& operator=(const TPoolLock&) = delete;
    ~TPoolLock() { GPool.Busy.clear(std::memory_order_release); }
};

unsigned char* Bytes(TSlab* slab) noexcept { return reinterpret_cast<unsigned char*>(slab); }

TSlab* SlabOf(const void* block) noexcept {
    return reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(block) &
                                    ~(uintptr_t{SlabBytes} - 1));
}

void* BlockAddress(TSlab* slab, uint32_t number) noexcept {
    return Bytes(slab) + FirstBlock + static_cast<size_t>(number) * BlockSize;
}

uint32_t BlockNumber(TSlab* slab, const void* block) noexcept {
    const auto offset = static_cast<size_t>(static_cast<const unsigned char*>(block) - Bytes(slab));
    return static_cast<uint32_t>((offset - FirstBlock) / BlockSize);
}

// Counts block number in or out of the units it touches (one or two).
void CountLive(TSlab* slab, uint32_t number, bool live) noexcept {
    const size_t start = FirstBlock + static_cast<size_t>(number) * BlockSize;
    const size_t last = (start + BlockSize - 1) / UnitBytes;
    for (size_t unit = start / UnitBytes; unit <= last; ++unit) {
        if (live) {
            ++slab->UnitLive[unit];
            slab->UnitReturned[unit] = false;
        } else {
            --slab->UnitLive[unit];
        }
    }
}

void Unlist(TSlab* slab) noexcept {
    if (slab->Prev != nullptr)
        slab->Prev->Next = slab->Next;
    else
        GPool.Partial = slab->Next;
    if (slab->Next != nullptr) slab->Next->Prev = slab->Prev;
    slab->Prev = slab->Next = nullptr;
    slab->Listed = false;
}

void List(TSlab* slab) noexcept {
    slab->Prev = nullptr;
    slab->Next = GPool.Partial;
    if (GPool.Partial != nullptr) GPool.Partial->Prev = slab;
    GPool.Partial = slab;
    slab->Listed = true;
}

#if TARNWICK_MMAP_SLABS
size_t SystemPageBytes() noexcept {
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<size_t>(page) : UnitBytes;
    }();
    return bytes;
}
#endif

// Gives the free pages of a partly used slab back to the system; they read as zeros when a block
// there is handed out again. Giving back part of a huge page splits it, and each later first touch
// of a small page of the slab then faults (in a virtual machine about 50 us, measured: trimming
// each slab as a statement was freed made freeing it twice as slow). So a slab is trimmed only
// once the frees have left it (Release and Allocate call TrimPending), which a statement freed in
// order never does before the slab empties, and only when runs of at least MinTrimUnits free
// units make up half its pages. Shorter runs stay: a few transactions left scattered through a
// slab (split parts whose parents are gone) would cost a call per run of a page or two, and they
// are usually freed moments later, taking the slab with them.
constexpr size_t MinTrimUnits = 16;

void Trim(TSlab* slab) noexcept {
#if TARNWICK_MMAP_SLABS && defined(MADV_DONTNEED)
    struct TRun {
        size_t From;
        size_t To;
    };
    TRun runs[Units / (MinTrimUnits + 1) + 1];
    size_t runCount = 0;
    size_t newUnits = 0;  // free units of those runs not given back yet
    size_t runStart = FirstFreeableUnit;
    size_t runNews = 0;
    const auto endRun = [&](size_t to) {
        // A run of units all given back already costs no call.
        if (to - runStart < MinTrimUnits || runNews == 0) return;
        runs[runCount++] = {runStart, to};
        newUnits += runNews;
    };
    for (size_t unit = FirstFreeableUnit; unit < Units; ++unit) {
        if (slab->UnitLive[unit] != 0) {
            endRun(unit);
            runStart = unit + 1;
            runNews = 0;
        } else if (!slab->UnitReturned[unit]) {
            ++runNews;
        }
    }
    endRun(Units);
    if (newUnits * 2 < Units - FirstFreeableUnit) return;
#ifdef MADV_NOHUGEPAGE
    // Else the kernel may gather the given-back pages into a huge page again.
    if (!slab->HugePageSplit) madvise(slab, SlabBytes, MADV_NOHUGEPAGE);
    slab->HugePageSplit = true;
#endif
    const uintptr_t page = SystemPageBytes();
    const auto base = reinterpret_cast<uintptr_t>(slab);
    for (size_t i = 0; i < runCount; ++i) {
        const uintptr_t begin = (base + runs[i].From * UnitBytes + page - 1) & ~(page - 1);
        const uintptr_t end = (base + runs[i].To * UnitBytes) & ~(page - 1);
        if (begin >= end) continue;
        if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0) continue;
        for (uintptr_t unit = (begin - base) / UnitBytes; unit < (end - base) / UnitBytes; ++unit)
            slab->UnitReturned[unit] = true;
    }
#else
    // Without page advice the memory stays until the slab empties.
    (void)slab;
#endif
}

void TrimPending() noexcept {
    Trim(GPool.PendingTrim);
    GPool.PendingTrim = nullptr;
}

// Slab memory straight from the system, aligned to its size and advised as a huge page where
// the system has them.
void* AllocateSlabMemory() {
#if TARNWICK_MMAP_SLABS
    // Twice the size, then the unaligned ends go back: the mapping keeps only the aligned middle.
    void* mapped =
        mmap(nullptr, 2 * SlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + SlabBytes - 1) & ~(uintptr_t{SlabBytes} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const uintptr_t tail = start + 2 * SlabBytes - (aligned + SlabBytes); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + SlabBytes), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), SlabBytes, MADV_HUGEPAGE);  // a hint; may be refused
#endif
    return reinterpret_cast<void*>(aligned);
#else
    return ::operator new (SlabBytes, std::align_val_t{SlabBytes});
#endif
}

TSlab* NewSlab() {
    // Only the header is initialised; blocks are written when handed out.
    auto* slab = new (AllocateSlabMemory()) TSlab;
    // Under AddressSanitizer the free blocks are out of bounds, and the leak checker looks
    // for heap pointers in the live ones (the slabs are not heap memory it knows).
    ASAN_POISON_MEMORY_REGION(Bytes(slab) + FirstBlock, SlabBytes - FirstBlock);
#ifdef TARNWICK_ASAN
    __lsan_register_root_region(slab, SlabBytes);
#endif
    return slab;
}

void FreeSlab(TSlab* slab) noexcept {
#ifdef TARNWICK_ASAN
    __lsan_unregister_root_region(slab, SlabBytes);
#endif
    ASAN_UNPOISON_MEMORY_REGION(slab, SlabBytes);
    slab->~TSlab();
#if TARNWICK_MMAP_SLABS
    munmap(static_cast<void*>(slab), SlabBytes);
#else
    ::operator delete (static_cast<void*>(slab), std::align_val_t{SlabBytes});
#endif
}

}  // namespace

namespace TransactionStorage {

void* Allocate() {
    TPoolLock lock;
    TSlab* slab = GPool.Current;
    if (slab == nullptr || (slab->FreeCount == 0 && slab->Bumped == SlabBlocks)) {
        if (GPool.Partial != nullptr) {
            slab = GPool.Partial;
            Unlist(slab);
        } else {
            slab = NewSlab();
        }
        GPool.Current = slab;
    }
    // Allocating again: the frees are over. A slab about to be refilled keeps its pages.
    if (GPool.PendingTrim == slab)
        GPool.PendingTrim = nullptr;
    else if (GPool.PendingTrim != nullptr)
        TrimPending();
    const uint32_t number =
        slab->FreeCount != 0 ? slab->FreeBlocks[--slab->FreeCount] : slab->Bumped++;
    CountLive(slab, number, true);
    ++slab->Used;
    ++GPool.UsedBlocks;
    void* block = BlockAddress(slab, number);
    ASAN_UNPOISON_MEMORY_REGION(block, BlockSize);
    return block;
}

void Release(void* block) noexcept {
    if (block == nullptr) return;
    TPoolLock lock;
    TSlab* slab = SlabOf(block);
#ifdef TARNWICK_ASAN
    // No stale pointer in a free block hides a leak from the leak checker.
    std::memset(block, 0, BlockSize);
#endif
    ASAN_POISON_MEMORY_REGION(block, BlockSize);
    if (GPool.PendingTrim != nullptr && GPool.PendingTrim != slab) TrimPending();
    const uint32_t number = BlockNumber(slab, block);
    slab->FreeBlocks[slab->FreeCount++] = static_cast<uint16_t>(number);
    CountLive(slab, number, false);
    --slab->Used;
    --GPool.UsedBlocks;
    if (slab == GPool.Current) return;
    if (slab->Used == 0) {
        if (slab->Listed) Unlist(slab);
        if (GPool.PendingTrim == slab) GPool.PendingTrim = nullptr;
        FreeSlab(slab);
        return;
    }
    if (!slab->Listed) List(slab);
    if (slab->Used <= SlabBlocks / 2 && (slab->Used & (slab->Used - 1)) == 0)
        GPool.PendingTrim = slab;
}

void ReleaseIdleSlab() noexcept {
    TPoolLock lock;
    if (GPool.PendingTrim != nullptr) TrimPending();
    if (GPool.Current != nullptr && GPool.Current->Used == 0) {
        FreeSlab(GPool.Current);
        GPool.Current = nullptr;
    }
}

size_t BlocksPerSlab() noexcept { return SlabBlocks; }

std::optional<size_t> ResidentSlabBytes(const void* block) noexcept {
#if TARNWICK_MMAP_SLABS && defined(__linux__)
    const size_t page = SystemPageBytes();
    unsigned char resident[SlabBytes / 4096];
    if (page < 4096 || SlabBytes / page > sizeof resident) return std::nullopt;
    if (mincore(SlabOf(block), SlabBytes, resident) != 0) return std::nullopt;
    size_t bytes = 0;
    for (size_t i = 0; i < SlabBytes / page; ++i)
        if ((resident[i] & 1) != 0) bytes += page;
    return bytes;
#else
    (void)block;
    return std::nullopt;
#endif
}

}  // namespace TransactionStorage

size_t TransactionBlockBytes() noexcept {
    TPoolLock lock;
    return GPool.UsedBlocks * BlockSize;
}
