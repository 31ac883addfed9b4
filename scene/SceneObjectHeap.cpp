#include "scene/SceneObjectHeap.h"

#include <sys/mman.h>

#include <new>

namespace kavori {

// The head of a block, in its first slot-aligned bytes; the slots follow. A slot is carved from
// the untouched rest only when no freed slot waits, so a block's pages are touched in order.
struct TSceneObjectHeap::TBlock {
    TBlock* OpenPrev = nullptr;  // among the blocks of its size class with a free slot
    TBlock* OpenNext = nullptr;
    TBlock* AllPrev = nullptr;
    TBlock* AllNext = nullptr;
    void* FreeSlots = nullptr;  // each freed slot holds the next one's address
    uint32_t Live = 0;
    uint32_t Carved = 0;
    uint32_t Capacity = 0;  // slots
    uint16_t SizeClass = 0;
    bool IsOpen = false;
    bool Huge = false;

    size_t SlotBytes() const { return (size_t(SizeClass) + 1) * kSlotAlignment; }
    bool Full() const { return FreeSlots == nullptr && Carved == Capacity; }
    char* Slots() { return reinterpret_cast<char*>(this) + kSlotAlignment; }
};

namespace {

int SizeClassOf(size_t size) {
    return int((size + TSceneObjectHeap::kSlotAlignment - 1) / TSceneObjectHeap::kSlotAlignment) -
           1;
}

// kBlockBytes of fresh memory aligned to kBlockBytes, so that a slot's block is its address
// rounded down: twice the size is mapped, and what lies outside the aligned part unmapped.
void* MapAlignedBlock() {
    constexpr size_t size = TSceneObjectHeap::kBlockBytes;
    void* mapped =
        mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* const start = static_cast<char*>(mapped);
    const size_t lead = (size - reinterpret_cast<uintptr_t>(mapped) % size) % size;
    char* const aligned = start + lead;
    if (lead > 0) munmap(start, lead);
    munmap(aligned + size, size - lead);
    return aligned;
}

}  // namespace

TSceneObjectHeap::~TSceneObjectHeap() {
    while (FAll != nullptr) {
        TBlock* next = FAll->AllNext;
        munmap(FAll, kBlockBytes);
        FAll = next;
    }
}

TSceneObjectHeap& TSceneObjectHeap::Objects() {
    static auto* const heap = new TSceneObjectHeap;
    return *heap;
}

void* TSceneObjectHeap::Allocate(size_t size) {
    if (size > kLargestSlot) return ::operator new(size);
    const int sizeClass = SizeClassOf(size == 0 ? 1 : size);
    const std::lock_guard lock(FLock);
    TBlock* block = FClasses[sizeClass].Open;
    if (block == nullptr) block = NewBlock(sizeClass);
    void* slot = block->FreeSlots;
    if (slot != nullptr)
        block->FreeSlots = *static_cast<void**>(slot);
    else
        slot = block->Slots() + size_t(block->Carved++) * block->SlotBytes();
    ++block->Live;
    if (block->Full()) Unlink(block);
    return slot;
}

void TSceneObjectHeap::Release(void* memory, size_t size) noexcept {
    if (memory == nullptr) return;
    if (size > kLargestSlot) {
        ::operator delete(memory);
        return;
    }
    const std::lock_guard lock(FLock);
    TBlock* block = BlockOf(memory);
    *static_cast<void**>(memory) = block->FreeSlots;
    block->FreeSlots = memory;
    --block->Live;
    if (!block->IsOpen) Link(block);
    if (block->Live == 0 && FClasses[block->SizeClass].Blocks > 1) FreeBlock(block);
}

// The first block of a size class uses kFirstBlockBytes of its mapping, on ordinary pages; the
// next ones use all of it, with huge pages.
TSceneObjectHeap::TBlock* TSceneObjectHeap::NewBlock(int sizeClass) {
    static_assert(sizeof(TBlock) <= kSlotAlignment);
    void* memory = MapAlignedBlock();
    TSizeClass& owner = FClasses[sizeClass];
    const bool first = owner.Blocks == 0;
    // Advised before its first page is touched, or that page's 2 MiB stay ordinary pages.
    const bool huge = !first && madvise(memory, kBlockBytes, MADV_HUGEPAGE) == 0;
    auto* block = new (memory) TBlock;
    block->SizeClass = uint16_t(sizeClass);
    block->Huge = huge;
    block->Capacity =
        uint32_t(((first ? kFirstBlockBytes : kBlockBytes) - kSlotAlignment) / block->SlotBytes());
    ++owner.Blocks;
    block->AllNext = FAll;
    if (FAll != nullptr) FAll->AllPrev = block;
    FAll = block;
    Link(block);
    return block;
}

void TSceneObjectHeap::FreeBlock(TBlock* block) noexcept {
    Unlink(block);
    --FClasses[block->SizeClass].Blocks;
    if (block->AllPrev != nullptr)
        block->AllPrev->AllNext = block->AllNext;
    else
        FAll = block->AllNext;
    if (block->AllNext != nullptr) block->AllNext->AllPrev = block->AllPrev;
    munmap(block, kBlockBytes);
}

void TSceneObjectHeap::Link(TBlock* block) noexcept {
    TBlock*& open = FClasses[block->SizeClass].Open;
    block->OpenPrev = nullptr;
    block->OpenNext = open;
    if (open != nullptr) open->OpenPrev = block;
    open = block;
    block->IsOpen = true;
}

void TSceneObjectHeap::Unlink(TBlock* block) noexcept {
    if (block->OpenPrev != nullptr)
        block->OpenPrev->OpenNext = block->OpenNext;
    else
        FClasses[block->SizeClass].Open = block->OpenNext;
    if (block->OpenNext != nullptr) block->OpenNext->OpenPrev = block->OpenPrev;
    block->OpenPrev = block->OpenNext = nullptr;
    block->IsOpen = false;
}

TSceneObjectHeap::TBlock* TSceneObjectHeap::BlockOf(const void* memory) const {
    const size_t offset = reinterpret_cast<uintptr_t>(memory) % kBlockBytes;
    return reinterpret_cast<TBlock*>(const_cast<char*>(static_cast<const char*>(memory)) - offset);
}

int TSceneObjectHeap::BlockCount() const {
    const std::lock_guard lock(FLock);
    int count = 0;
    for (const TBlock* block = FAll; block != nullptr; block = block->AllNext) ++count;
    return count;
}

bool TSceneObjectHeap::Holds(const void* memory) const {
    const std::lock_guard lock(FLock);
    for (const TBlock* block = FAll; block != nullptr; block = block->AllNext)
        if (block == BlockOf(memory)) return true;
    return false;
}

bool TSceneObjectHeap::AdvisedHuge(const void* memory) const {
    const std::lock_guard lock(FLock);
    for (const TBlock* block = FAll; block != nullptr; block = block->AllNext)
        if (block == BlockOf(memory)) return block->Huge;
    return false;
}

}  // namespace kavori
