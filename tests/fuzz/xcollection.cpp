// Feeds arbitrary bytes to the extensible collection's reader with the test item classes
// registered. Reading either fails with an engine error, keeping only whole items, or yields a
// collection whose payload reads back to the same payload.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/persistence/XCollectionTestClasses.h"

using namespace kavori;

namespace {

std::string Payload(const TXCollection& collection) {
    TStringStream stream;
    TWriter writer(stream);
    collection.WriteCollection(writer);
    return stream.DataString();
}

void Read(TXCollection& collection, const std::string& payload) {
    TStringStream stream(payload);
    TReader reader(stream);
    collection.ReadCollection(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (test::RegisterXCollectionTestClasses(), true);
    (void)registered;
    TXCollection collection(nullptr);
    try {
        Read(collection, std::string(reinterpret_cast<const char*>(data), size));
    } catch (const Exception&) {
        // The items read before the failure stay, and they stream like any others.
    }
    std::string payload = Payload(collection);
    TXCollection again(nullptr);
    Read(again, payload);
    if (Payload(again) != payload) abort();
    return 0;
}
