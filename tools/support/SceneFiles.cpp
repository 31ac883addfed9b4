/*
 * Turns a stored form description into a component tree and copies settings between render
 * buffers. Text is first converted to the binary form, so one reader path serves both kinds of
 * input. The buffer copy walks the published property table instead of naming settings.
 */
#include "tools/support/SceneFiles.h"

#include <filesystem>

#include "platform/Forms.h"
#include "platform/Reader.h"
#include "platform/Streams.h"
#include "platform/TextForm.h"
#include "platform/TypInfo.h"
#include "scene/KavoriBuffer.h"
#include "tools/support/ToolFiles.h"

namespace kavori::tools {

std::unique_ptr<TComponent> ReadSceneFile(const std::string& name) {
    const std::string content = LoadFile(name);
    const bool binary = IsBinaryStream(content);
    const std::string converted = binary ? std::string() : ObjectTextToBinary(content);
    // Binds to whichever string holds the binary form, without a copy.
    const std::string& stream = binary ? content : converted;
    TPointerStream input(stream.data(), int64_t(stream.size()));
    TReader reader(input);
    const TFormFolderScope folder(std::filesystem::path(name).parent_path().string());
    reader.SetDesigning(true);
    reader.SetStandInRootClass(TForm::StaticClass());
    // The reader's offsets count in the converted stream, so the original text is needed to find
    // the line; binary input has no lines.
    if (!binary)
        reader.SetDescribePlace([&content](int64_t offset) {
            return Format("line %d", TextLineOfStreamOffset(content, offset));
        });
    std::unique_ptr<TComponent> root(reader.ReadRootComponent(nullptr));
    root->SetDesigning(false);
    return root;
}

void CopyBufferSettings(const TKavoriBuffer& source, TKavoriBuffer& target) {
    for (const TPropInfo* info : source.ClassType()->Properties()) {
        switch (info->Kind) {
            case tkInteger:
            case tkBoolean:
            case tkEnumeration:
            case tkSet:
                // A property without a setter is skipped, here and in the cases below.
                if (info->SetOrd) info->SetOrd(&target, info->GetOrd(&source));
                break;
            case tkFloat:
                if (info->SetFloat) info->SetFloat(&target, info->GetFloat(&source));
                break;
            case tkString:
                if (info->SetStr) info->SetStr(&target, info->GetStr(&source));
                break;
            case tkClass:
                // Assigns into the target's own sub-object instead of replacing it; where the
                // target has none, nothing is copied.
                if (auto* into = dynamic_cast<TPersistent*>(info->GetObject(&target)))
                    into->Assign(dynamic_cast<TPersistent*>(info->GetObject(&source)));
                break;
            case tkComponent:
            case tkMethod:
                break;
        }
    }
}

}  // namespace kavori::tools
