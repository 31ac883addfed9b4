// Feeds arbitrary bytes to the component-stream reader (into a form with every property kind)
// and to the binary-to-text converter. Whatever the converter accepts must convert back to the
// same bytes' meaning: its text converts to a stream whose text is the same again.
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
    std::string input(reinterpret_cast<const char*>(data), size);
    {
        test::TTestForm form(nullptr);
        TStringStream stream(input);
        try {
            ReadComponentFromStream(stream, &form);
        } catch (const Exception&) {
            if (form.ComponentCount() != 0) abort();  // a failed read leaves nothing behind
        }
    }
    std::string text;
    try {
        text = ObjectBinaryToText(input);
    } catch (const EReadError&) {
        return 0;
    }
    std::string again = ObjectBinaryToText(ObjectTextToBinary(text));
    if (again != text) abort();
    return 0;
}
