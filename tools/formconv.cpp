// Converts form files between the binary component stream and its text form, and checks them.
//   formconv totext BINARY TEXT     the stream as text
//   formconv tobinary TEXT BINARY   the text as a stream
//   formconv check FILE...          each file (either form) must convert both ways and back
// Exit status: 0 success, 1 a file failed, 2 wrong usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Classes.h"
#include "platform/TextForm.h"

using namespace kavori;

namespace {

std::string Load(const std::string& name) {
    TFileStream file(name, fmOpenRead | fmShareDenyWrite);
    TStringStream content;
    content.CopyFrom(file, 0);
    return content.DataString();
}

void Save(const std::string& name, const std::string& content) {
    TFileStream file(name, fmCreate);
    file.WriteBuffer(content.data(), int64_t(content.size()));
}

bool IsBinary(const std::string& content) {
    return content.size() >= 4 && std::memcmp(content.data(), kFilerSignature, 4) == 0;
}

// Converts to the other form and back, and once more: the second round must match the first.
void Check(const std::string& name) {
    std::string content = Load(name);
    std::string text = IsBinary(content) ? ObjectBinaryToText(content) : content;
    std::string binary = ObjectTextToBinary(text);
    std::string canonical = ObjectBinaryToText(binary);
    if (ObjectTextToBinary(canonical) != binary) throw EReadError("Conversion is not stable");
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
    try {
        if (command == "totext" && argc == 4) {
            Save(argv[3], ObjectBinaryToText(Load(argv[2])));
            return 0;
        }
        if (command == "tobinary" && argc == 4) {
            Save(argv[3], ObjectTextToBinary(Load(argv[2])));
            return 0;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "formconv: %s: %s\n", argv[2], e.what());
        return 1;
    }
    if (command != "check") return Usage();
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        try {
            Check(argv[i]);
            std::printf("%s: OK\n", argv[i]);
        } catch (const Exception& e) {
            std::printf("%s: %s\n", argv[i], e.what());
            status = 1;
        }
    }
    return status;
}
