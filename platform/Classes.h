// The platform class library: lists and streams, the persistent, component and collection base
// classes, the component stream (writer, reader, text form) and the class registry through
// which streams create components by class name.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/Collections.h"
#include "platform/Components.h"
#include "platform/Export.h"
#include "platform/Filer.h"
#include "platform/Lists.h"
#include "platform/Reader.h"
#include "platform/Streams.h"
#include "platform/TypInfo.h"
#include "platform/Writer.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

// Makes a class known to streams by its name. Registering it again does nothing; another class
// of the same name raises EFilerError "A class named X already exists".
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// The registered class of exactly that name: null, or EClassNotFound "Class X not found".
TClass GetClass(std::string_view name);
TClass FindClass(std::string_view name);

// A component tree as a whole stream ("TPF0", the root, its nested components), and back:
// into root, or into a new component of the stream's class when root is null.
void WriteComponentToStream(TStream& stream, TComponent* root);
TComponent* ReadComponentFromStream(TStream& stream, TComponent* root);

// Unit start-up and shut-down: the registry starts and ends empty.
void InitializeClasses();
void FinalizeClasses();

}  // namespace kavori
KAVORI_EXPORT_END
