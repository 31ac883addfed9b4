// Converts form files between the binary component stream and its text form, and checks them.
//   formconv totext BINARY TEXT     the stream as text
//   formconv tobinary TEXT BINARY   the text as a stream
//   formconv check FILE...          each file (either form) must load as the program loads it
//                                   and convert to the other form and back unchanged
// Checking reads the description into real components of the engine's classes, as loading
// does, but makes no windows; the root's class, the program's own form class, which the tool
// does not contain, is read as a plain form whose handlers are taken unchecked. A failure
// names what loading names: class, component and property, and the line of a text form or the
// offset of a binary one.
// Messages go to standard error ("formconv: FILE: message"); check prints "FILE: OK" for each
// good file. Exit status: 0 success, 1 a file failed, 2 wrong usage.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Forms.h"
#include "platform/Reader.h"
#include "platform/TextForm.h"
#include "tools/support/ToolFiles.h"
#include "viewers/KavoriUnits.h"

using namespace kavori;

namespace {

int Report(const std::string& file, const std::string& message) {
    return tools::Report("formconv", file, message);
}

// Runs f; an engine error is reported as the file's.
template <class F>
bool Attempt(const std::string& file, F f) {
    try {
        f();
        return true;
    } catch (const Exception& e) {
        Report(file, e.Message());
        return false;
    }
}

int Convert(bool toText, const std::string& input, const std::string& output) {
    std::string content, converted;
    if (!Attempt(input, [&] { content = tools::LoadFile(input); })) return 1;
    if (toText && !tools::IsBinaryStream(content))
        return Report(input,
                      "not a binary component stream; for a text form use \"formconv tobinary\"");
    if (!toText && tools::IsBinaryStream(content))
        return Report(input, "a binary component stream, not a text form; use \"formconv totext\"");
    if (!Attempt(input, [&] {
            converted = toText ? ObjectBinaryToText(content) : ObjectTextToBinary(content);
        }))
        return 1;
    tools::Release(content);
    return Attempt(output, [&] { tools::SaveFile(output, converted); }) ? 0 : 1;
}

// Reads the stream into components as loading does and destroys them again; places in the
// stream are named by the line of text when the stream was made of it.
void LoadDesigned(std::string_view binary, std::string_view text) {
    TPointerStream stream(binary.data(), int64_t(binary.size()));
    TReader reader(stream);
    reader.SetDesigning(true);
    reader.SetStandInRootClass(TForm::StaticClass());
    if (!text.empty())
        reader.SetDescribePlace([text](int64_t offset) {
            return Format("line %d", TextLineOfStreamOffset(text, offset));
        });
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
}

// The stream the converters make of the description must convert to text and back unchanged.
void CheckStable(const std::string& binary) {
    if (ObjectTextToBinary(ObjectBinaryToText(binary)) != binary)
        throw EReadError("Conversion is not stable");
}

void Check(const std::string& name) {
    std::string content = tools::LoadFile(name);
    if (tools::IsBinaryStream(content)) {
        LoadDesigned(content, {});
        // Another writer may have chosen other encodings; the converters' own must be stable.
        std::string canonical = ObjectTextToBinary(ObjectBinaryToText(content));
        tools::Release(content);
        return CheckStable(canonical);
    }
    std::string binary = ObjectTextToBinary(content);
    LoadDesigned(binary, content);
    tools::Release(content);
    CheckStable(binary);
}

int CheckAll(int count, char** names) {
    InitializeKavoriUnits();
    int status = 0;
    for (int i = 0; i < count; ++i) {
        if (Attempt(names[i], [&] { Check(names[i]); }))
            std::printf("%s: OK\n", names[i]);
        else
            status = 1;
    }
    FinalizeKavoriUnits();
    return status;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: formconv totext BINARY TEXT\n"
                 "       formconv tobinary TEXT BINARY\n"
                 "       formconv check FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string command = argv[1];
    if (command == "totext" && argc == 4) return Convert(true, argv[2], argv[3]);
    if (command == "tobinary" && argc == 4) return Convert(false, argv[2], argv[3]);
    if (command == "check") return CheckAll(argc - 2, argv + 2);
    return Usage();
}
