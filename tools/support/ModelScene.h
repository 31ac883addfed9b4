// The scene the tools show for a model file: a form with a viewer, a material library for the
// model's materials and a scene holding the model, a camera that frames it from the front, the
// right and above, and a light at the camera that goes where the camera goes.
#pragma once

#include <memory>
#include <string>

namespace kavori {
class TForm;
}

namespace kavori::tools {

// Whether the tools show the file as a model: its name is that of a model file, or it holds no
// form description (its start is read to tell; a file that cannot be opened raises).
bool IsModelFile(const std::string& fileName);

// The form showing the model, its viewer width x height pixels. The model's errors raise with
// their reason alone, as the tools name the file themselves.
std::unique_ptr<TForm> MakeModelForm(const std::string& fileName, int width, int height);

}  // namespace kavori::tools
