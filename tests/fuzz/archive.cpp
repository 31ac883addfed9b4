// Feeds arbitrary bytes to the archive reader of the persistent object list, whose entries may
// be the test classes, the vector lists and nested lists. Reading either fails with an engine
// error or yields a list whose archive reads back to the same archive.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "persistence/VectorLists.h"
#include "tests/persistence/ArchiveTestClasses.h"

using namespace kavori;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (InitializePersistentClasses(), InitializeVectorLists(),
                                    test::RegisterArchiveTestClasses(), true);
    (void)registered;
    std::string archive;
    {
        TPersistentObjectList list;
        try {
            list.LoadFromString(std::string(reinterpret_cast<const char*>(data), size));
        } catch (const Exception&) {
            return 0;
        }
        archive = list.SaveToString();
    }
    TPersistentObjectList again;
    again.LoadFromString(archive);
    if (again.SaveToString() != archive) abort();
    return 0;
}
