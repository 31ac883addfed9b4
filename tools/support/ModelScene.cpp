#include "tools/support/ModelScene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "materials/GLMaterialLibrary.h"
#include "math/Geometry.h"
#include "models/GLModelImport.h"
#include "objects/GLDummyCube.h"
#include "objects/GLMeshObject.h"
#include "platform/Forms.h"
#include "platform/Streams.h"
#include "scene/GLCamera.h"
#include "scene/GLLightSource.h"
#include "scene/KavoriScene.h"
#include "tools/support/ToolFiles.h"
#include "viewers/KavoriViewer.h"

namespace kavori::tools {

namespace {

// Enough of a file's start to find the first word of a text description after blank lines.
constexpr int64_t kHeadBytes = 4096;
// Half the view's angle across the viewport's smaller side.
constexpr double kHalfViewAngle = 22.5 * std::numbers::pi / 180;
// The camera sees the model from the front (+Z), the right (+X) and above (+Y).
constexpr TAffineVector kViewFrom{1.0f, 0.75f, 1.5f};
// The near plane lies this part of the model's radius before the camera (room to come closer)
// and the far plane this many times the distance to the model's far side (room to go away).
constexpr double kNearPart = 0.1, kFarTimes = 3;
constexpr double kInchInMillimetres = 25.4;

std::string Head(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    std::string head(size_t(std::min(file.Size(), kHeadBytes)), '\0');
    file.ReadBuffer(head.data(), int64_t(head.size()));
    return head;
}

// The importer's message names the file in front of its reason; the tools report on one line.
std::string Reason(const std::string& message, const std::string& fileName) {
    const std::string prefix = fileName + ": ";
    std::string reason = message.starts_with(prefix) ? message.substr(prefix.size()) : message;
    for (char& c : reason)
        if (c == '\n' || c == '\r') c = ' ';
    return reason;
}

template <class T>
T* Made(TComponent* owner, const std::string& name) {
    auto* component = new T(owner);
    component->SetName(name);
    return component;
}

TKavoriViewer* MakeViewer(TForm& form, int width, int height) {
    auto* viewer = Made<TKavoriViewer>(&form, "Viewer");
    viewer->SetParent(&form);
    viewer->SetWidth(width);
    viewer->SetHeight(height);
    viewer->SetAlign(alClient);
    return viewer;
}

TGLCamera* MakeCamera(TForm& form, TKavori& scene) {
    auto* camera = Made<TGLCamera>(&form, "Camera");
    scene.CameraRoot()->AddChild(camera);
    // At the camera, lighting whatever it sees wherever the viewer takes it.
    auto* light = Made<TGLLightSource>(&form, "Light");
    light->SetConstAttenuation(1);
    light->SetSpotCutOff(180);
    camera->AddChild(light);
    return camera;
}

// The box around the meshes of the subtree in world space; false when they hold no vertex.
bool MeshBounds(TGLBaseSceneObject& subtree, TAxisBox& box) {
    bool found = false;
    if (auto* mesh = dynamic_cast<TGLMeshObject*>(&subtree);
        mesh && mesh->MeshData()->VertexCount() > 0) {
        TAxisBox own = mesh->MeshData()->BoundingBox();
        BoxTransform(own, mesh->WorldMatrix());
        box = own;
        found = true;
    }
    for (int i = 0; i < subtree.Count(); ++i) {
        TAxisBox child{};
        if (!MeshBounds(*subtree.Children(i), child)) continue;
        if (found)
            BoxUnion(box, child);
        else
            box = child;
        found = true;
    }
    return found;
}

// Puts the camera (and its target) in front of the box so that the sphere around it fits the view
// of a viewport of that size at that resolution, with near and far planes around the sphere.
// The lens model puts the near plane at focal length * 2 * dpi / (25.4 * larger side) and spans
// the larger side 1 / scene scale there: the focal length sets the near plane, the scene scale
// then the angle of view.
void FrameBox(TGLCamera& camera, TGLBaseSceneObject& target, const TAxisBox& box, int width,
              int height, int dpi) {
    const TAffineVector centre = VecScale(VecAdd(box.min, box.max), 0.5f);
    const float diagonal = VecDistance(box.min, box.max);
    const double radius = diagonal > 0 ? diagonal * 0.5 : 1.0;
    const double distance = radius / std::sin(kHalfViewAngle);
    const TAffineVector eye = VecAdd(centre, VecScale(VecNormalize(kViewFrom), float(distance)));
    target.Position()->SetPoint3(centre.x, centre.y, centre.z);
    camera.Position()->SetPoint3(eye.x, eye.y, eye.z);

    const double larger = std::max(width, height), smaller = std::min(width, height);
    const double nearPlane = kNearPart * radius;
    camera.SetFocalLength(float(nearPlane * kInchInMillimetres * larger / (2.0 * dpi)));
    camera.SetDepthOfView(float(kFarTimes * (distance + radius) - nearPlane));
    const double largerTangent = std::tan(kHalfViewAngle) * larger / smaller;
    camera.SetSceneScale(float(0.5 / (largerTangent * nearPlane)));
}

}  // namespace

bool IsModelFile(const std::string& fileName) {
    return IsModelFileName(fileName) || !IsFormDescription(Head(fileName));
}

std::unique_ptr<TForm> MakeModelForm(const std::string& fileName, int width, int height) {
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName("ModelForm");
    form->SetCaption(std::filesystem::path(fileName).filename().string());
    form->SetClientWidth(width);
    form->SetClientHeight(height);
    TKavoriViewer* viewer = MakeViewer(*form, width, height);
    auto* library = Made<TGLMaterialLibrary>(form.get(), "Materials");
    auto* scene = Made<TKavori>(form.get(), "Scene");
    TGLBaseSceneObject* model = nullptr;
    try {
        model = ImportModel(fileName, *scene->ObjectRoot(), *library);
    } catch (const EModelImportError& error) {
        throw Exception(Reason(error.Message(), fileName));
    }
    auto* target = Made<TDummyCube>(form.get(), "Target");
    scene->ObjectRoot()->AddChild(target);
    TGLCamera* camera = MakeCamera(*form, *scene);
    camera->SetTargetObject(target);
    TAxisBox box{};
    if (!MeshBounds(*model, box)) box = {{-1, -1, -1}, {1, 1, 1}};
    FrameBox(*camera, *target, box, width, height, viewer->Buffer()->RenderDpi());
    viewer->SetCamera(camera);
    return form;
}

}  // namespace kavori::tools
