/*
 * Applies named materials to the render state and keeps whoever depends on them informed.
 * Rendering enters through ApplyLibMaterial, which runs the shader, loads the texture matrix and
 * applies the material with any second texture; UnapplyLibMaterial undoes this in reverse. Changes
 * travel the other way: a shader, a material or the entry supplying the second texture signals an
 * entry, which passes the signal on to its own users. These objects refer to each other by plain
 * pointers and stay registered with one another, so that whichever goes first can tell or leave
 * the other.
 */
#include "materials/GLMaterialLibrary.h"

#include <algorithm>

#include "gl/XOpenGL.h"
#include "math/Geometry.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr std::string_view cUnit = "GLTexture";
constexpr TVector cNoOffset{0, 0, 0, 0};
constexpr TVector cUnitScale{1, 1, 1, 0};

bool BitEqual(const TVector& a, const TVector& b) {
    return std::bit_cast<std::array<uint32_t, 4>>(a) == std::bit_cast<std::array<uint32_t, 4>>(b);
}

template <class T>
void RemoveFrom(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Blanks and control characters at both ends go.
std::string Trimmed(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

// ---- TGLLibMaterial ----

TGLLibMaterial::TGLLibMaterial(TCollection* collection)
    : TCollectionItem(collection),
      FMaterial(std::make_unique<TGLMaterial>(this, this)),
      FTextureOffset(std::make_unique<TGLCoordinates>(this, cNoOffset, ckFree)),
      FTextureScale(std::make_unique<TGLCoordinates>(this, cUnitScale, ckFree)) {
    TGLLibMaterials* entries = Entries();
    FName = entries ? entries->MakeUniqueName("LibMaterial") : "LibMaterial";
    FMaterial->Texture()->OnTextureNeeded =
        TTextureNeededEvent(this, &TGLLibMaterial::ResolveTextureFile);
    // A coordinate edited in place, without the setters, reaches the matrix through these events.
    // The starting values are the neutral ones, which fits FTextureMatrixIsIdentity starting as
    // true.
    FTextureOffset->SetOnChanged(TNotifyEvent(this, &TGLLibMaterial::CoordinatesChanged));
    FTextureScale->SetOnChanged(TNotifyEvent(this, &TGLLibMaterial::CoordinatesChanged));
}

// Users lose their reference without notice: materials their library and name, entries their
// second texture.
TGLLibMaterial::~TGLLibMaterial() {
    SetShader(nullptr);
    SetTexture2Name("");
    // Walks a copy, so a user may change FUsers while it is being told.
    for (TGLLibMaterialUser* user : std::vector(FUsers)) user->LibMaterialGone();
    FUsers.clear();
}

// Called by the entry that supplies the second texture, from its destructor. RemoveUser is not
// needed, as that entry empties its own list; the name goes too, so no later lookup is tried.
void TGLLibMaterial::LibMaterialGone() {
    FTexture2 = nullptr;
    FTexture2Name.clear();
}

void TGLLibMaterial::Publish(TPublisher<TGLLibMaterial>& p) {
    p.String("Name", &TGLLibMaterial::Name, &TGLLibMaterial::SetName);
    p.Object("Material", &TGLLibMaterial::Material, &TGLLibMaterial::SetMaterial);
    p.Integer("Tag", &TGLLibMaterial::Tag, &TGLLibMaterial::SetTag);
    p.Object("TextureOffset", &TGLLibMaterial::TextureOffset, &TGLLibMaterial::SetTextureOffset);
    p.Object("TextureScale", &TGLLibMaterial::TextureScale, &TGLLibMaterial::SetTextureScale);
    p.String("Texture2Name", &TGLLibMaterial::Texture2Name, &TGLLibMaterial::SetTexture2Name);
    p.Component("Shader", &TGLLibMaterial::Shader, &TGLLibMaterial::SetShader);
}

// The collection an entry is in is set by the collection (which makes its items by class),
// not handed over typed: the one place that asks whether it is a library's.
TGLLibMaterials* TGLLibMaterial::Entries() const {
    return dynamic_cast<TGLLibMaterials*>(Collection());
}

TGLMaterialLibrary* TGLLibMaterial::Library() const {
    TGLLibMaterials* entries = Entries();
    return entries ? entries->Library() : nullptr;
}

void TGLLibMaterial::SetName(const std::string& name) {
    if (name == FName) return;
    TGLMaterialLibrary* library = Library();
    TGLLibMaterials* entries = Entries();
    // Names read from a form are kept as they stand, so that references by name still match.
    bool loading = library && library->ComponentState().Contains(csLoading);
    // The entry's own old name still counts as taken: with another entry called Wood, renaming
    // Wood1 to Wood gives Wood2.
    FName = loading || !entries ? name : entries->MakeUniqueName(name);
}

void TGLLibMaterial::SetTextureOffset(TGLCoordinates* value) {
    FTextureOffset->SetFromVector(value->AsVector());
    ComputeTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(TGLCoordinates* value) {
    FTextureScale->SetFromVector(value->AsVector());
    ComputeTextureMatrix();
}

void TGLLibMaterial::ForgetTexture2() {
    if (FTexture2) FTexture2->RemoveUser(this);
    FTexture2 = nullptr;
}

void TGLLibMaterial::SetTexture2Name(const std::string& name) {
    if (name == FTexture2Name) return;
    // The new name is not looked up here but when ApplyLibMaterial next needs it, so it may name
    // an entry that is added later.
    ForgetTexture2();
    FTexture2Name = name;
    SignalUsers();
}

void TGLLibMaterial::SetShader(TGLShader* shader) {
    if (shader == FShader) return;
    if (FShader) FShader->RemoveUser(this);
    FShader = shader;
    if (FShader) FShader->AddUser(this);
    SignalUsers();
}

void TGLLibMaterial::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLLibMaterial*>(source);
    if (!other) return TCollectionItem::Assign(source);
    TGLLibMaterials* entries = Entries();
    FName = entries ? entries->MakeUniqueName(other->FName) : other->FName;
    FMaterial->Assign(other->FMaterial.get());
    FTextureOffset->Assign(other->FTextureOffset.get());
    FTextureScale->Assign(other->FTextureScale.get());
    FTexture2Name = other->FTexture2Name;
    ComputeTextureMatrix();
}

void TGLLibMaterial::AddUser(TGLLibMaterialUser* user) {
    Assert(std::find(FUsers.begin(), FUsers.end(), user) == FUsers.end(), cUnit);
    FUsers.push_back(user);
}

void TGLLibMaterial::RemoveUser(TGLLibMaterialUser* user) { RemoveFrom(FUsers, user); }

void TGLLibMaterial::ComputeTextureMatrix() {
    // The comparison is by bits, so an offset of -0 is not neutral. When both are neutral the
    // matrix is left as it was, so FTextureMatrix may be used only while the flag is false. Scale
    // 2, 1, 1 with no offset, for example, clears the flag and builds a matrix.
    FTextureMatrixIsIdentity = BitEqual(FTextureOffset->AsVector(), cNoOffset) &&
                               BitEqual(FTextureScale->AsVector(), cUnitScale);
    if (!FTextureMatrixIsIdentity)
        FTextureMatrix = MatScaleTranslation(FTextureScale->AsVector(), FTextureOffset->AsVector());
    SignalUsers();
}

// The guard ends walks through cyclic references; it is cleared also on error.
template <class F>
void TGLLibMaterial::ForEachUserGuarded(F visit) {
    // One flag serves both kinds of signal. If A and B take their second textures from each other,
    // a change in A reaches B, whose signal back to A stops here.
    if (FNotifying) return;
    TRestoredValue notifying(FNotifying, true);
    // The copy lets users register or leave during the walk.
    for (TGLLibMaterialUser* user : std::vector(FUsers)) visit(*user);
}

void TGLLibMaterial::SignalUsers() {
    ForEachUserGuarded([this](TGLLibMaterialUser& user) { user.LibMaterialChanged(this); });
}

void TGLLibMaterial::SignalUsersMappingChanged() {
    ForEachUserGuarded([](TGLLibMaterialUser& user) { user.LibMaterialMappingChanged(); });
}

// A name that no entry has is cleared, silently.
TGLLibMaterial* TGLLibMaterial::ResolveTexture2() {
    if (FTexture2) return FTexture2;
    TGLLibMaterials* entries = Entries();
    TGLLibMaterial* found = entries ? entries->MaterialByName(FTexture2Name) : nullptr;
    if (!found) {
        // With the name gone, later frames skip the search, and an entry added afterwards under
        // that name is not picked up until the name is set again.
        FTexture2Name.clear();
        return nullptr;
    }
    FTexture2 = found;
    // Being a user brings this entry the other's changes and, above all, LibMaterialGone before
    // the pointer goes stale.
    found->AddUser(this);
    return found;
}

void TGLLibMaterial::RequestRouting(const TGLLibMaterial& second) const {
    const TGLTexture& own = *FMaterial->Texture();
    // Only the own texture is tested for being disabled, because ApplyLibMaterial has already
    // dropped a disabled second one. If the own texture uses tmmUser but is disabled, it therefore
    // gets no coordinates routed to it.
    bool ownUser = !own.Disabled() && own.MappingMode() == tmmUser;
    bool secondUser = second.FMaterial->Texture()->MappingMode() == tmmUser;
    if (ownUser && secondUser)
        RouteTexCoordsToBoth();
    else if (ownUser)
        RouteTexCoordsToMain();
    else if (secondUser)
        RouteTexCoordsToSecond();
    else
        RouteTexCoordsToNone();
}

void TGLLibMaterial::ApplyLibMaterial(TRenderContextInfo& rci) {
    // Covers both spBeforeMaterial and spInsteadOfMaterial; the latter ends here and leaves
    // material, matrix and second texture unapplied.
    if (FShader && FShader->ShaderPlacement() != spAfterMaterial) {
        FShader->Apply(rci);
        if (FShader->ShaderPlacement() == spInsteadOfMaterial) return;
    }
    TGLLibMaterial* second = nullptr;
    if (!FTexture2Name.empty() && GL_ARB_multitexture) {
        second = ResolveTexture2();
        if (second && second->FMaterial->Texture()->Disabled()) second = nullptr;
    }
    TGLTexture& own = *FMaterial->Texture();
    if (!second) {
        if (!own.Disabled() && !FTextureMatrixIsIdentity)
            LoadTextureMatrix(&FTextureMatrix.Rows[0].x);
        FMaterial->ApplyMaterial(rci);
    } else {
        BeginRoutingUpdate();
        // Ends the routing update however the block is left, also by an exception, and before a
        // spAfterMaterial shader runs.
        TExitAction endRouting([] { EndRoutingUpdate(); });
        if (!FTextureMatrixIsIdentity) LoadTextureMatrix(&FTextureMatrix.Rows[0].x);
        FMaterial->ApplyMaterial(rci);
        second->FMaterial->Texture()->ApplyAsSecondTexture(second);
        RequestRouting(*second);
    }
    if (FShader && FShader->ShaderPlacement() == spAfterMaterial) FShader->Apply(rci);
}

bool TGLLibMaterial::UnapplyLibMaterial(TRenderContextInfo& rci) {
    bool again = false;
    if (FShader && FShader->ShaderPlacement() == spAfterMaterial) again = FShader->UnApply(rci);
    if (FShader && FShader->ShaderPlacement() == spInsteadOfMaterial) return FShader->UnApply(rci);
    // Another pass is wanted, so the material, its textures and its matrix stay applied for it.
    if (again) return true;
    if (FTexture2) {
        FTexture2->FMaterial->Texture()->UnapplyAsSecondTexture(FTexture2);
        RouteTexCoordsToMain();
    }
    FMaterial->UnapplyMaterial(rci);
    if (!FMaterial->Texture()->Disabled() && !FTextureMatrixIsIdentity) RestoreTextureMatrix();
    // A shader applied before the material is asked last, when the material is already undone, and
    // its answer decides about another pass.
    if (FShader && FShader->ShaderPlacement() == spBeforeMaterial) again = FShader->UnApply(rci);
    return again;
}

// Names starting with "/" are absolute and never searched for.
void TGLLibMaterial::ResolveTextureFile(TObject*, std::string& fileName) {
    TGLMaterialLibrary* library = Library();
    if (!library) return;
    // The event comes first and may rewrite the name; the steps below work on its result. With
    // search folders a/ and b/, bark.png found only in b becomes b/bark.png; found nowhere, it
    // stays as it is.
    library->OnTextureNeeded(library, fileName);
    if (fileName.starts_with('/')) return;
    if (std::string path = library->FindInSearchFolders(fileName); !path.empty())
        fileName = std::move(path);
}

// ---- TGLLibMaterials ----

TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* library)
    : TOwnedCollection(library, TGLLibMaterial::StaticClass()), FLibrary(library) {}

TGLLibMaterial* TGLLibMaterials::MaterialByName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name() == name) return Items(i);
    return nullptr;
}

std::string TGLLibMaterials::MakeUniqueName(const std::string& base) const {
    if (!MaterialByName(base)) return base;
    for (int i = 1;; ++i)
        if (std::string name = base + std::to_string(i); !MaterialByName(name)) return name;
}

void TGLLibMaterials::Loaded() {
    for (int i = 0; i < Count(); ++i) Items(i)->ComputeTextureMatrix();
}

// ---- TGLMaterialLibrary ----

TGLMaterialLibrary::TGLMaterialLibrary(TComponent* owner)
    : TGLCadenceAbleComponent(owner), FMaterials(std::make_unique<TGLLibMaterials>(this)) {}

TGLMaterialLibrary::~TGLMaterialLibrary() {
    FMaterials.reset();
    // A copy, because a material may call DetachMaterial as it lets go of the library.
    for (TGLMaterial* material : std::vector(FMaterialUsers)) material->SetMaterialLibrary(nullptr);
}

void TGLMaterialLibrary::Publish(TPublisher<TGLMaterialLibrary>& p) {
    p.Object("Materials", &TGLMaterialLibrary::Materials, &TGLMaterialLibrary::SetMaterials);
    p.String("TexturePaths", &TGLMaterialLibrary::TexturePaths,
             &TGLMaterialLibrary::SetTexturePaths);
    p.Event("OnTextureNeeded", &TGLMaterialLibrary::OnTextureNeeded);
}

std::string TGLMaterialLibrary::FindInSearchFolders(const std::string& fileName) const {
    for (const std::string& folder : FSearchFolders)
        if (std::string path = folder + fileName; FileExists(path)) return path;
    return {};
}

void TGLMaterialLibrary::SetTexturePaths(const std::string& text) {
    FSearchFolders.clear();
    FTexturePaths = text;
    size_t start = 0;
    // The text "a; b/;" gives a/ and b/: the blank goes, b/ gets no second slash, and the empty
    // piece after the last semicolon is dropped. When no semicolon is left, end is the text's
    // size, and the next start lies beyond it.
    while (start <= text.size() && !text.empty()) {
        size_t end = std::min(text.find(';', start), text.size());
        std::string folder = Trimmed(std::string_view(text).substr(start, end - start));
        if (!folder.empty())
            FSearchFolders.push_back(folder.ends_with('/') ? folder : folder + "/");
        start = end + 1;
    }
}

void TGLMaterialLibrary::Loaded() {
    FMaterials->Loaded();
    TGLCadenceAbleComponent::Loaded();
}

void TGLMaterialLibrary::WriteToStream(TStream& stream) {
    TWriter writer(stream);
    writer.WriteRootComponent(this);
}

void TGLMaterialLibrary::ReadFromStream(TStream& stream) {
    TReader reader(stream);
    reader.ReadRootComponent(this);
}

void TGLMaterialLibrary::AttachMaterial(TGLMaterial* material) {
    FMaterialUsers.push_back(material);
}

void TGLMaterialLibrary::DetachMaterial(TGLMaterial* material) {
    RemoveFrom(FMaterialUsers, material);
}

// ---- TGLShader ----

TGLShader::TGLShader(TComponent* owner)
    : TGLUpdateAbleComponent(owner), FHandle(std::make_unique<TGLVirtualHandle>()) {}

TGLShader::~TGLShader() {
    FHandle->Release();
    DiscardShaderState();
    // SetShader(nullptr) calls RemoveUser, which shrinks FUsers and invalidates the iterators, so
    // the last user is fetched anew each round until none is left.
    for (auto user = FUsers.rbegin(); user != FUsers.rend(); user = FUsers.rbegin())
        (*user)->SetShader(nullptr);
}

void TGLShader::Apply(TRenderContextInfo& rci) {
    Assert(!FActive, cUnit, "Unbalanced shader application.");
    if (FHandle->Handle() == 0) EnsureShaderReady();
    ApplyShading(rci);
    // Set last, so a shader whose preparation or ApplyShading throws does not count as active.
    FActive = true;
}

bool TGLShader::UnApply(TRenderContextInfo& rci) {
    Assert(FActive, cUnit, "Unbalanced shader application.");
    bool again = UnapplyShading(rci);
    // While another pass is wanted FActive stays true: that pass ends with UnApply again, and
    // calling Apply in between would fail its assertion.
    if (!again) FActive = false;
    return again;
}

// The handle ties the shader's preparation to one context: the context's destruction (or the
// shader's) runs ReleaseShading in it.
void TGLShader::EnsureShaderReady() {
    if (FHandle->Handle() != 0) return;
    // No GL object stands behind the name; 1 is just a non-zero mark that the shader is prepared,
    // as Handle() is tested against 0.
    FHandle->OnGenerate = [](TGLVirtualHandle&, uint32_t& name) { name = 1; };
    FHandle->OnDelete = [this](TGLVirtualHandle&, uint32_t& name) {
        ReleaseShading();
        name = 0;
    };
    FHandle->Allocate();
    PrepareShading();
}

void TGLShader::DiscardShaderState() {
    if (FHandle->Handle() == 0) return;
    TGLContext* context = FHandle->OwnerContext();
    // Releasing must happen in the context the shader was prepared in, which is activated only if
    // it is not active already.
    TActivation activation(context && !context->Active() ? context : nullptr);
    ReleaseShading();
}

void TGLShader::AddUser(TGLLibMaterial* entry) {
    if (std::find(FUsers.begin(), FUsers.end(), entry) == FUsers.end()) FUsers.push_back(entry);
}

void TGLShader::RemoveUser(TGLLibMaterial* entry) { RemoveFrom(FUsers, entry); }

void TGLShader::SignalChange(TObject*) {
    // Walks the list itself, not a copy, so no user may join or leave the shader while it signals.
    std::for_each(FUsers.rbegin(), FUsers.rend(),
                  [](TGLLibMaterial* user) { user->SignalUsers(); });
}

}  // namespace kavori
