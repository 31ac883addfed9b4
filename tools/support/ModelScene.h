// The scene the tools show for a model file: a form with a viewer, a material library for the
// model's materials and a scene holding the model, a camera that frames it from the front, the
// right and above, and a light at the camera that goes where the camera goes.
#pragma once

#include <memory>
#include <string>

#include "math/GeometryBB.h"

namespace kavori {
class TForm;
class TGLBaseSceneObject;
class TGLCamera;
}  // namespace kavori

namespace kavori::tools {

// Whether the tools show the file as a model: its name is that of a model file, or it holds no
// form description (its start is read to tell; a file that cannot be opened raises).
bool IsModelFile(const std::string& fileName);

// The form showing the model, its viewer width x height pixels. The model's errors raise with
// their reason alone, as the tools name the file themselves.
std::unique_ptr<TForm> MakeModelForm(const std::string& fileName, int width, int height);

// The box around the meshes of the subtree in world space; false when they hold no vertex.
bool MeshBounds(TGLBaseSceneObject& subtree, TAxisBox& box);

// Puts the camera (and its target) in front of the box so that the sphere around it fits the view
// of a viewport of that size at that resolution, with near and far planes around the sphere.
void FrameBox(TGLCamera& camera, TGLBaseSceneObject& target, const TAxisBox& box, int width,
              int height, int dpi);

}  // namespace kavori::tools
