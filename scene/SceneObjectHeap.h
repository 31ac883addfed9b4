// The memory scene objects are made in. A frame reads a little of every object, so what costs is
// not the reading but finding the pages: objects spread over a heap shared with everything else
// take one address translation each, thousands per frame. Here objects of one size class (64
// bytes apart) share blocks. The first block of a size class holds 256 KiB of objects on
// ordinary pages, so a small program spends little; the next ones hold 2 MiB each and ask the
// kernel for huge pages, so that a scene of many objects lies on a few pages. A block that
// empties goes back to the system, unless it is the last of its size class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Under the address sanitizer scene objects come from the global allocator, so that a scene
// object leaked or used after its deletion is still reported.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSceneObjectsPooled = false;
#elif defined(__has_feature)
inline constexpr bool kSceneObjectsPooled = !__has_feature(address_sanitizer);
#else
inline constexpr bool kSceneObjectsPooled = true;
#endif

class TSceneObjectHeap {
public:
    static constexpr size_t kBlockBytes = size_t(2) << 20;
    static constexpr size_t kFirstBlockBytes = size_t(256) << 10;
    static constexpr size_t kSlotAlignment = 64;
    // Larger objects come from the global allocator.
    static constexpr size_t kLargestSlot = 1024;

    TSceneObjectHeap() = default;
    TSceneObjectHeap(const TSceneObjectHeap&) = delete;
    TSceneObjectHeap& operator=(const TSceneObjectHeap&) = delete;
    // Gives every block back; the objects in them must be gone.
    ~TSceneObjectHeap();

    // The heap of the scene objects, never destroyed: an object deleted during the program's
    // exit still finds it.
    static TSceneObjectHeap& Objects();

    // Memory for size bytes, aligned to kSlotAlignment up to kLargestSlot; std::bad_alloc when
    // the system has none. Thread-safe.
    void* Allocate(size_t size);
    // Memory from Allocate, with the size it was asked for. Thread-safe.
    void Release(void* memory, size_t size) noexcept;

    // The blocks it holds, and whether memory lies in one of them and was asked huge pages for.
    int BlockCount() const;
    bool Holds(const void* memory) const;
    bool AdvisedHuge(const void* memory) const;

private:
    struct TBlock;
    // The blocks of one slot size; those with a free slot are linked from Open.
    struct TSizeClass {
        TBlock* Open = nullptr;
        int Blocks = 0;
    };
    static constexpr int kSizeClasses = int(kLargestSlot / kSlotAlignment);

    TBlock* NewBlock(int sizeClass);
    void FreeBlock(TBlock* block) noexcept;
    void Link(TBlock* block) noexcept;
    void Unlink(TBlock* block) noexcept;
    TBlock* BlockOf(const void* memory) const;

    mutable std::mutex FLock;
    TSizeClass FClasses[kSizeClasses];
    TBlock* FAll = nullptr;  // every block, for the queries and the destructor
};

}  // namespace kavori
KAVORI_EXPORT_END
