#include "gl/GLContext.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "gl/GLStrings.h"
#include "gl/OpenGL12.h"
#include "platform/ScopeGuards.h"

namespace kavori {

namespace {

constexpr const char* kUnit = "GLContext";

thread_local TGLContext* tCurrentContext = nullptr;

std::vector<TGLContextClass>& ContextClasses() {
    static std::vector<TGLContextClass> classes;
    return classes;
}

std::unique_ptr<TGLContextManager> gContextManager;

template <class T>
void Remove(std::vector<T*>& list, T* item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

template <class T>
bool Contains(const std::vector<T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

int SamplesOfAntiAliasing(TGLAntiAliasing mode) {
    return IsMember(mode) ? cSamplesOfAntiAliasing[mode] : 0;
}

TGLContext* CurrentContext() { return tCurrentContext; }

// --- TGLContext -----------------------------------------------------------------------------

TGLContext::TGLContext() {
    if (TGLContextManager* manager = ContextManager()) manager->AddContext(this);
}

TGLContext::~TGLContext() {
    // No thread-local pointer outlives the context: a context gone while still named current
    // (its platform part already freed) hands the thread back to the one below it.
    LeaveActivationStack();
    if (tCurrentContext == this) tCurrentContext = FOuterContext;
    // The platform class destroys its context in its own destructor, while its overrides still
    // exist; here only the registration is left to undo. A context made before the manager
    // existed was never registered.
    if (TGLContextManager* manager = ContextManager()) {
        try {
            manager->RemoveContext(this);
        } catch (const EGLContext&) {
        }
    }
}

void TGLContext::CheckInactive() const {
    if (FActivationCount > 0) throw EGLContext(glsCannotAlterAnActiveContext);
}

#define KAVORI_CONTEXT_SETTER(Setter, Field, Type) \
    void TGLContext::Setter(Type value) {          \
        CheckInactive();                           \
        Field = value;                             \
    }
KAVORI_CONTEXT_SETTER(SetColorBits, FColorBits, int)
KAVORI_CONTEXT_SETTER(SetAlphaBits, FAlphaBits, int)
KAVORI_CONTEXT_SETTER(SetDepthBits, FDepthBits, int)
KAVORI_CONTEXT_SETTER(SetStencilBits, FStencilBits, int)
KAVORI_CONTEXT_SETTER(SetAccumBits, FAccumBits, int)
KAVORI_CONTEXT_SETTER(SetAuxBuffers, FAuxBuffers, int)
KAVORI_CONTEXT_SETTER(SetAntiAliasing, FAntiAliasing, TGLAntiAliasing)
KAVORI_CONTEXT_SETTER(SetFlags, FFlags, TContextFlags)
#undef KAVORI_CONTEXT_SETTER

void TGLContext::CreateOnDevice(const TGLDevice& device) {
    if (IsCreated()) throw EGLContext(glsContextAlreadyCreated);
    FAcceleration = acUnknown;
    PlatformCreate(device);
    FSharingList.push_back(this);
}

void TGLContext::CreateOffscreen(const TGLDevice& device, int width, int height) {
    if (IsCreated()) throw EGLContext(glsContextAlreadyCreated);
    FAcceleration = acUnknown;
    PlatformCreateOffscreen(device, width, height);
    FSharingList.push_back(this);
}

void TGLContext::ShareListsWith(TGLContext* other) {
    if (!IsCreated()) throw EGLContext(glsContextNotCreated);
    PlatformShareLists(other);
    if (Contains(FSharingList, other)) return;
    // The two groups become one: a member of either that did not list the other group's
    // members would keep them after they are gone.
    FSharingList.push_back(other);
    for (TGLContext* member : std::vector<TGLContext*>(other->FSharingList))
        if (!Contains(FSharingList, member)) FSharingList.push_back(member);
    PropagateSharingList();
}

void TGLContext::PropagateSharingList() {
    for (TGLContext* member : FSharingList)
        if (member != this) member->FSharingList = FSharingList;
}

TGLContext* TGLContext::FindSharingContext() const {
    for (TGLContext* member : FSharingList)
        if (member != this) return member;
    return nullptr;
}

void TGLContext::Activate() {
    if (FActivationCount == 0) {
        if (!IsCreated()) throw EGLContext(glsContextNotCreated);
        BeginActivation();
    } else {
        // Active on another thread, or under another context here: out of nesting order.
        Assert(tCurrentContext == this, kUnit);
    }
    ++FActivationCount;
}

void TGLContext::Deactivate() {
    Assert(tCurrentContext == this, kUnit);
    --FActivationCount;
    if (FActivationCount == 0) EndActivation();
    if (FActivationCount < 0) throw EGLContext(glsUnbalancedContextActivations);
}

// The outer context leaves the platform before this one enters it (bindings such as GLX and
// EGL keep separate current contexts); it is back when this one cannot be made current.
void TGLContext::BeginActivation() {
    TGLContext* outer = tCurrentContext;
    if (outer) outer->PlatformDeactivate();
    TExitAction resumeOuter([outer] {
        if (outer) outer->PlatformActivate();
    });
    PlatformActivate();
    resumeOuter.Dismiss();
    FOuterContext = outer;
    tCurrentContext = this;
}

// The thread's stack is popped before the platform is asked, so that a failing release leaves
// the outer context (or none) current and another context can be activated; of several errors
// the first goes on.
void TGLContext::EndActivation() {
    TGLContext* outer = std::exchange(FOuterContext, nullptr);
    tCurrentContext = outer;
    TExitAction resumeOuter([outer] {
        if (outer) outer->PlatformActivate();
    });
    if (!IsCreated()) throw EGLContext(glsContextNotCreated);
    PlatformDeactivate();
}

void TGLContext::LeaveActivationStack() {
    for (TGLContext* above = tCurrentContext; above; above = above->FOuterContext) {
        if (above->FOuterContext == this) {
            above->FOuterContext = std::exchange(FOuterContext, nullptr);
            FActivationCount = 0;
            return;
        }
    }
}

void TGLContext::SetActive(bool on) {
    while (Active() != on) {
        if (on)
            Activate();
        else
            Deactivate();
    }
}

void TGLContext::HandOverOrDeleteHandles() {
    if (TGLContext* sharer = FindSharingContext()) {
        std::for_each(FOwnedHandles.rbegin(), FOwnedHandles.rend(),
                      [sharer](TGLContextHandle* handle) {
                          sharer->FOwnedHandles.push_back(handle);
                          handle->FOwnerContext = sharer;
                      });
    } else {
        std::for_each(FOwnedHandles.rbegin(), FOwnedHandles.rend(),
                      [](TGLContextHandle* handle) { handle->DeleteAndForget(); });
    }
    FOwnedHandles.clear();
}

// A context active under another one on this thread is taken out of the stack first: its
// destruction ends its activations, as it does for the current one.
void TGLContext::DestroyGLContext() {
    LeaveActivationStack();
    Activate();
    {
        TExitAction deactivate([this] { SetActive(false); });
        HandOverOrDeleteHandles();
        Remove(FSharingList, this);
        PropagateSharingList();
        FSharingList.clear();
    }
    PlatformDestroy();
    FAcceleration = acUnknown;
}

// --- handles --------------------------------------------------------------------------------

// Descendants release in their own destructors, while their DeleteName still exists.
TGLContextHandle::~TGLContextHandle() = default;

void TGLContextHandle::Allocate() {
    Assert(FHandle == 0, kUnit);
    Assert(tCurrentContext != nullptr, kUnit);
    FHandle = GenerateName();
    if (FHandle != 0) {
        FOwnerContext = tCurrentContext;
        FOwnerContext->FOwnedHandles.push_back(this);
    }
}

void TGLContextHandle::DeleteAndForget() {
    // The name is gone once DeleteName ran, even when it then reports a pending OpenGL error:
    // the handle forgets it in every case so that nobody deletes it twice.
    TExitAction forget([this]() noexcept {
        FHandle = 0;
        FOwnerContext = nullptr;
    });
    DeleteName();
}

void TGLContextHandle::Release() {
    if (FHandle == 0) return;
    TGLContext* owner = FOwnerContext;
    Remove(owner->FOwnedHandles, this);
    TGLContext* current = tCurrentContext;
    if (current == owner || (current && Contains(current->SharingList(), owner))) {
        DeleteAndForget();
        return;
    }
    // The owner's activation nests over the current context, which is current again in every
    // case; of several errors, the first goes on.
    TActivation activation(*owner);
    DeleteAndForget();
}

// Releases in the destructor of each concrete handle: the base destructor can no longer reach
// the descendant's DeleteName. Errors cannot leave a destructor; the name is then abandoned.
#define KAVORI_RELEASING_DESTRUCTOR(Class) \
    Class::~Class() {                      \
        try {                              \
            Release();                     \
        } catch (const Exception&) {       \
        }                                  \
    }
KAVORI_RELEASING_DESTRUCTOR(TGLListHandle)
KAVORI_RELEASING_DESTRUCTOR(TGLTextureHandle)
KAVORI_RELEASING_DESTRUCTOR(TGLBufferObjectHandle)
KAVORI_RELEASING_DESTRUCTOR(TGLVirtualHandle)
#undef KAVORI_RELEASING_DESTRUCTOR

uint32_t TGLListHandle::GenerateName() { return glGenLists(1); }

void TGLListHandle::DeleteName() {
    DrainGLErrors(cContextErrorReads);
    glDeleteLists(Handle(), 1);
    RaisePendingGLError();
}

uint32_t TGLTextureHandle::GenerateName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void TGLTextureHandle::DeleteName() {
    glGetError();
    const GLuint name = Handle();
    glDeleteTextures(1, &name);
    RaisePendingGLError();
}

uint32_t TGLBufferObjectHandle::GenerateName() {
    GLuint name = 0;
    glGenBuffersARB(1, &name);
    return name;
}

void TGLBufferObjectHandle::DeleteName() {
    DrainGLErrors(cContextErrorReads);
    const GLuint name = Handle();
    glDeleteBuffersARB(1, &name);
    RaisePendingGLError();
}

uint32_t TGLVirtualHandle::GenerateName() {
    uint32_t name = 0;
    if (OnGenerate) OnGenerate(*this, name);
    return name;
}

void TGLVirtualHandle::DeleteName() {
    DrainGLErrors(cContextErrorReads);
    uint32_t name = Handle();
    if (OnDelete) OnDelete(*this, name);
    RaisePendingGLError();
}

// --- errors ---------------------------------------------------------------------------------

void RaisePendingGLError() {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) return;
    for (int i = 0; i < 7; ++i)
        if (glGetError() == GL_NO_ERROR) break;
    const GLubyte* text = gluErrorString ? gluErrorString(first) : nullptr;
    throw EOpenGLError(text ? reinterpret_cast<const char*>(text)
                            : Format("OpenGL error %d", int(first)));
}

void DrainGLErrors(int maxReads) {
    for (int i = 0; i < maxReads; ++i)
        if (glGetError() == GL_NO_ERROR) break;
}

// --- manager --------------------------------------------------------------------------------

void RegisterContextClass(TGLContextClass contextClass) {
    ContextClasses().push_back(contextClass);
}

TGLContext* TGLContextManager::NewContext() const {
    if (ContextClasses().empty()) return nullptr;
    return ContextClasses().front()();
}

void TGLContextManager::AddContext(TGLContext* context) {
    std::lock_guard guard(FLock);
    if (Contains(FContexts, context)) throw EGLContext(glsInvalidContextRegistration);
    FContexts.push_back(context);
}

void TGLContextManager::RemoveContext(TGLContext* context) {
    std::lock_guard guard(FLock);
    auto found = std::find(FContexts.begin(), FContexts.end(), context);
    if (found == FContexts.end()) throw EGLContext(glsInvalidContextRegistration);
    FContexts.erase(found);
}

int TGLContextManager::ContextCount() const {
    std::lock_guard guard(FLock);
    return int(FContexts.size());
}

void TGLContextManager::Shutdown() {
    if (ContextCount() == 0 && gContextManager.get() == this) gContextManager.reset();
}

TGLContextManager* ContextManager() { return gContextManager.get(); }

void InitializeGLContext() {
    if (!gContextManager) gContextManager = std::make_unique<TGLContextManager>();
}

void FinalizeGLContext() {
    if (gContextManager) gContextManager->Shutdown();
    ContextClasses().clear();
}

}  // namespace kavori
