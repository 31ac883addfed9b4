// What materials, colours and textures tell the object that owns them, and what a library
// entry tells the objects that use it. The owner hands itself over at construction, a user when
// it starts using the entry, typed, so neither side has to find out what the other is.
#pragma once

#include "platform/Export.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

class TGLLibMaterial;
class TObject;

// The owner of a material or of a colour that its geometry depends on: a scene object (which
// repaints and rebuilds its compiled geometry) or a library entry (which tells its users).
class TGLMaterialOwner {
public:
    // A value of the owned object changed: a repaint is due.
    virtual void MaterialChanged(TObject* sender) = 0;
    // What the owner compiled from the owned object (texture mapping, colours) is stale.
    virtual void MaterialStructureChanged() = 0;

protected:
    ~TGLMaterialOwner() = default;
};

// The owner of a texture: told when the texture's coordinate mapping changes.
class TGLTextureOwner {
public:
    virtual void TextureMappingChanged() = 0;

protected:
    ~TGLTextureOwner() = default;
};

// A user of a library entry: a material naming it (LibMaterialName) or another entry taking
// its second texture from it (Texture2Name).
class TGLLibMaterialUser {
public:
    // The entry changed: a repaint is due.
    virtual void LibMaterialChanged(TGLLibMaterial* entry) = 0;
    // What the user compiled from the entry's texture mapping is stale.
    virtual void LibMaterialMappingChanged() = 0;
    // The entry goes away: the user forgets it, without notice.
    virtual void LibMaterialGone() = 0;

protected:
    ~TGLLibMaterialUser() = default;
};

}  // namespace kavori
KAVORI_EXPORT_END
