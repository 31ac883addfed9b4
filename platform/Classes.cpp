/*
 * Keeps one table of classes by name, shared by all the registration and lookup functions here,
 * and wraps TWriter and TReader for streaming a whole component tree.
 */
#include "platform/Classes.h"

#include <map>
#include <string>

namespace kavori {

namespace {

// The map is built on first use, so a class can be registered before this file's own statics would
// be ready. The transparent comparison lets a string_view be looked up without building a string.
std::map<std::string, TClass, std::less<>>& Registry() {
    static std::map<std::string, TClass, std::less<>> registry;
    return registry;
}

}  // namespace

void RegisterClass(TClass cls) {
    auto [it, inserted] = Registry().emplace(cls->ClassName(), cls);
    if (!inserted && it->second != cls)
        throw EFilerError(Format("A class named %s already exists", cls->ClassName()));
}

void RegisterClasses(std::initializer_list<TClass> classes) {
    for (TClass cls : classes) RegisterClass(cls);
}

void UnRegisterClass(TClass cls) {
    auto it = Registry().find(cls->ClassName());
    // Comparing the pointer keeps a different class registered under the same name in place.
    if (it != Registry().end() && it->second == cls) Registry().erase(it);
}

TClass GetClass(std::string_view name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

TClass FindClass(std::string_view name) {
    TClass cls = GetClass(name);
    if (cls == nullptr) throw EClassNotFound(Format("Class %s not found", name));
    return cls;
}

void WriteComponentToStream(TStream& stream, TComponent* root) {
    TWriter writer(stream);
    writer.WriteRootComponent(root);
}

TComponent* ReadComponentFromStream(TStream& stream, TComponent* root) {
    TReader reader(stream);
    return reader.ReadRootComponent(root);
}

void InitializeClasses() { Registry().clear(); }

void FinalizeClasses() { Registry().clear(); }

}  // namespace kavori
