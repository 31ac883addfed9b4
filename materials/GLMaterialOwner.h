// What materials, colours and textures tell the object that owns them. The owner hands itself
// over at construction, typed, so an owned object never has to find out what its owner is.
#pragma once

namespace kavori {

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

}  // namespace kavori
