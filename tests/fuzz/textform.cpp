// Feeds arbitrary text to the text-form parser. Text it accepts must give a stream that
// converts back to text, and that text must be stable through a second round.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Classes.h"
#include "platform/TextForm.h"
#include "tests/platform/FormTestClasses.h"

using namespace kavori;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (test::RegisterTestClasses(), true);
    (void)registered;
    std::string binary;
    try {
        binary = ObjectTextToBinary(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EReadError&) {
        return 0;
    }
    std::string text = ObjectBinaryToText(binary);
    if (ObjectBinaryToText(ObjectTextToBinary(text)) != text) abort();
    test::TTestForm form(nullptr);
    try {
        ReadComponentFromText(text, &form);
    } catch (const Exception&) {
        if (form.ComponentCount() != 0) abort();
    }
    return 0;
}
