#include "tools/support/SceneFiles.h"

#include "platform/Forms.h"
#include "platform/Reader.h"
#include "platform/Streams.h"
#include "platform/TextForm.h"
#include "tools/support/ToolFiles.h"

namespace kavori::tools {

std::unique_ptr<TComponent> ReadSceneFile(const std::string& name) {
    const std::string content = LoadFile(name);
    const bool binary = IsBinaryStream(content);
    const std::string converted = binary ? std::string() : ObjectTextToBinary(content);
    const std::string& stream = binary ? content : converted;
    TPointerStream input(stream.data(), int64_t(stream.size()));
    TReader reader(input);
    reader.SetDesigning(true);
    reader.SetStandInRootClass(TForm::StaticClass());
    if (!binary)
        reader.SetDescribePlace([&content](int64_t offset) {
            return Format("line %d", TextLineOfStreamOffset(content, offset));
        });
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    root->SetDesigning(false);
    return root;
}

}  // namespace kavori::tools
