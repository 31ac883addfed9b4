#include "scene/SceneObjectHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"

namespace kavori::test {
namespace {

struct TPiece {
    unsigned char* Memory;
    size_t Size;
    unsigned char Mark;
};

void Fill(const TPiece& piece) { std::memset(piece.Memory, piece.Mark, piece.Size); }

bool Intact(const TPiece& piece) {
    for (size_t i = 0; i < piece.Size; ++i)
        if (piece.Memory[i] != piece.Mark) return false;
    return true;
}

TPiece Take(TSceneObjectHeap& heap, size_t size, unsigned char mark) {
    TPiece piece{static_cast<unsigned char*>(heap.Allocate(size)), size, mark};
    Fill(piece);
    return piece;
}

// Whether the kernel's map of this process shows the mapping holding memory advised for huge
// pages ("hg" among its flags).
bool MappedHuge(const void* memory) {
    std::ifstream maps("/proc/self/smaps");
    const auto address = reinterpret_cast<uintptr_t>(memory);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= address && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.find(" hg") != std::string::npos;
        }
    }
    return false;
}

// Pieces of every size class and the large sizes keep their bytes while others come and go
// around them, are aligned, and lie in the heap unless they are too large for it.
TEST(SceneObjectHeap, PiecesKeepTheirBytesAcrossReuse) {
    TSceneObjectHeap heap;
    const size_t sizes[] = {0, 1, 63, 64, 65, 592, 640, 1000, 1024, 1025, 5000};
    std::mt19937 random(7);
    std::vector<TPiece> pieces;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3000; ++i) {
            const size_t size = sizes[random() % std::size(sizes)];
            pieces.push_back(Take(heap, size, static_cast<unsigned char>(random())));
        }
        // Every other piece goes; the freed slots are the next ones handed out.
        std::vector<TPiece> kept;
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (i % 2 == 0)
                heap.Release(pieces[i].Memory, pieces[i].Size);
            else
                kept.push_back(pieces[i]);
        }
        pieces = kept;
    }
    for (const TPiece& piece : pieces) {
        EXPECT_TRUE(Intact(piece));
        const bool pooled = piece.Size <= TSceneObjectHeap::kLargestSlot;
        EXPECT_EQ(heap.Holds(piece.Memory), pooled) << piece.Size;
        if (pooled) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(piece.Memory) % TSceneObjectHeap::kSlotAlignment,
                      0U);
        }
    }
    for (const TPiece& piece : pieces) heap.Release(piece.Memory, piece.Size);
    heap.Release(nullptr, 64);
}

// The first block of a size class is small and on ordinary pages; the next ones are advised
// for huge pages before they are touched. Emptied blocks go back, the last of a class stays.
TEST(SceneObjectHeap, LaterBlocksHugeAndEmptiedBlocksReturned) {
    TSceneObjectHeap heap;
    constexpr size_t size = 640;
    constexpr size_t firstSlots =
        (TSceneObjectHeap::kFirstBlockBytes - TSceneObjectHeap::kSlotAlignment) / size;
    constexpr size_t laterSlots =
        (TSceneObjectHeap::kBlockBytes - TSceneObjectHeap::kSlotAlignment) / size;
    std::vector<void*> slots;
    for (size_t i = 0; i < firstSlots + 2 * laterSlots + 1; ++i)
        slots.push_back(heap.Allocate(size));
    EXPECT_EQ(heap.BlockCount(), 4);
    EXPECT_FALSE(heap.AdvisedHuge(slots.front()));
    EXPECT_FALSE(heap.AdvisedHuge(slots[firstSlots - 1]));
    const bool kernelHasHugePages =
        std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled");
    if (kernelHasHugePages) {
        EXPECT_TRUE(heap.AdvisedHuge(slots[firstSlots]));
        EXPECT_TRUE(heap.AdvisedHuge(slots.back()));
        EXPECT_TRUE(MappedHuge(slots[firstSlots]));
        EXPECT_FALSE(MappedHuge(slots.front()));
    }
    // Another size class starts with a small block of its own.
    void* other = heap.Allocate(64);
    EXPECT_FALSE(heap.AdvisedHuge(other));
    EXPECT_EQ(heap.BlockCount(), 5);

    // Emptying the second block returns it alone.
    for (size_t i = firstSlots; i < firstSlots + laterSlots; ++i) heap.Release(slots[i], size);
    EXPECT_EQ(heap.BlockCount(), 4);
    EXPECT_FALSE(heap.Holds(slots[firstSlots]));
    // Emptying all keeps one block per size class, and it serves again.
    for (size_t i = 0; i < slots.size(); ++i)
        if (i < firstSlots || i >= firstSlots + laterSlots) heap.Release(slots[i], size);
    heap.Release(other, 64);
    EXPECT_EQ(heap.BlockCount(), 2);
    void* again = heap.Allocate(size);
    EXPECT_TRUE(heap.Holds(again));
    EXPECT_EQ(heap.BlockCount(), 2);
    heap.Release(again, size);
}

// Threads taking and giving back pieces at once never share a piece.
TEST(SceneObjectHeap, ThreadsDoNotShareSlots) {
    TSceneObjectHeap heap;
    std::vector<std::thread> threads;
    threads.reserve(8);
    std::vector<int> damaged(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&heap, &damaged, t] {
            std::mt19937 random{unsigned(t)};
            std::vector<TPiece> pieces;
            for (int i = 0; i < 20000; ++i) {
                if (!pieces.empty() && random() % 3 == 0) {
                    const size_t which = random() % pieces.size();
                    if (!Intact(pieces[which])) ++damaged[size_t(t)];
                    heap.Release(pieces[which].Memory, pieces[which].Size);
                    pieces[which] = pieces.back();
                    pieces.pop_back();
                } else {
                    pieces.push_back(Take(heap, 1 + random() % 700, static_cast<unsigned char>(t)));
                }
            }
            for (const TPiece& piece : pieces) {
                if (!Intact(piece)) ++damaged[size_t(t)];
                heap.Release(piece.Memory, piece.Size);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(damaged[size_t(t)], 0) << "thread " << t;
}

// Scene objects are made in the scene object heap (except under the address sanitizer, which
// must see them), and deleting one through its base gives its slot back to its size class.
TEST(SceneObjectHeap, SceneObjectsAreMadeThere) {
    TSceneObjectHeap& heap = TSceneObjectHeap::Objects();
    auto* light = new TGLLightSource(nullptr);
    EXPECT_EQ(heap.Holds(light), kSceneObjectsPooled);
    TGLBaseSceneObject* asBase = light;
    void* where = asBase;
    delete asBase;
    auto* next = new TGLLightSource(nullptr);
    if constexpr (kSceneObjectsPooled) {
        EXPECT_EQ(static_cast<void*>(next), where);
    }
    delete next;
    auto* camera = new TGLCamera(nullptr);
    EXPECT_EQ(heap.Holds(camera), kSceneObjectsPooled);
    delete camera;
}

// Classes aligned to more than the 16 bytes of the global allocator: up to the heap's slots they
// are made there, beyond it by the global allocator, and in both cases as aligned as declared.
class alignas(32) TAligned32 : public TGLLightSource {
public:
    TAligned32() : TGLLightSource(nullptr) {}
};
class alignas(256) TAligned256 : public TGLLightSource {
public:
    TAligned256() : TGLLightSource(nullptr) {}
};

TEST(SceneObjectHeap, OverAlignedClassesGetTheirAlignment) {
    TSceneObjectHeap& heap = TSceneObjectHeap::Objects();
    for (int i = 0; i < 8; ++i) {
        auto* narrow = new TAligned32;
        auto* wide = new TAligned256;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(narrow) % 32, 0U);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 256, 0U);
        EXPECT_EQ(heap.Holds(narrow), kSceneObjectsPooled);
        EXPECT_FALSE(heap.Holds(wide));
        TGLBaseSceneObject* bases[] = {narrow, wide};
        for (TGLBaseSceneObject* base : bases) delete base;
    }
}

}  // namespace
}  // namespace kavori::test
