#pragma once

// Where transactions live: fixed-size blocks carved from 2 MB slabs taken from the system.
// Internal to the model. TParsedTransaction's operator new and delete are its users; benchmarks
// and tests include it to measure the slabs.

#include <cstddef>
#include <optional>

namespace TransactionStorage {

// One block for a transaction.
void* Allocate();
// Gives a block back; a slab whose blocks are all free goes back to the system.
void Release(void* block) noexcept;
// Program end: the slab kept for reuse goes back once no transaction lives in it.
void ReleaseIdleSlab() noexcept;
// Blocks one slab holds.
size_t BlocksPerSlab() noexcept;
// Bytes of the slab holding block that are in memory; nothing where the system cannot tell.
std::optional<size_t> ResidentSlabBytes(const void* block) noexcept;

}  // namespace TransactionStorage

// Bytes the live transactions' blocks take (block size times their number), for measuring
// memory: the blocks come from the system in slabs, not from operator new.
size_t TransactionBlockBytes() noexcept;
