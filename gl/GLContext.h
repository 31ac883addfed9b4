// Rendering contexts independent of the window system: the pixel-format request, activation
// counted per thread, display-list sharing, the OpenGL objects living in a context, and the
// process-wide context manager that creates contexts of the registered class.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Enums.h"
#include "platform/Export.h"
#include "platform/Sets.h"
#include "platform/SysUtils.h"
#include "platform/XTypes.h"

KAVORI_EXPORT_BEGIN
namespace kavori {

KAVORI_DECLARE_EXCEPTION(EGLContext, Exception);    // misuse of a rendering context
KAVORI_DECLARE_EXCEPTION(EOpenGLError, Exception);  // an error reported by OpenGL

// The anti-aliasing modes with the samples per pixel each asks for.
KAVORI_ENUM_MAPPED(TGLAntiAliasing, uint8_t, cAntiAliasingNames, int, cSamplesOfAntiAliasing,
                   (aaDefault, 0), (aaNone, 0), (aa2x, 2), (aa2xHQ, 2), (aa4x, 4), (aa4xHQ, 4))

// Samples per pixel that an anti-aliasing mode asks for; 0 for a value outside the enumeration.
int SamplesOfAntiAliasing(TGLAntiAliasing mode);

enum TContextFlag : uint8_t { cfDoubleBuffered, cfStereo };
using TContextFlags = TSet<TContextFlag, uint8_t>;

enum TAccelerationKind : uint8_t { acUnknown, acHardware, acSoftware };

// What a context draws to: an X drawable on a display, or nothing for an off-screen context
// on a machine without any display.
struct TGLDevice {
    kavori::Display* Display = nullptr;
    unsigned long Drawable = 0;
};

class TGLContextHandle;

class TGLContext {
public:
    TGLContext();
    virtual ~TGLContext();
    TGLContext(const TGLContext&) = delete;
    TGLContext& operator=(const TGLContext&) = delete;

    int ColorBits() const { return FColorBits; }
    void SetColorBits(int value);
    int AlphaBits() const { return FAlphaBits; }
    void SetAlphaBits(int value);
    int DepthBits() const { return FDepthBits; }
    void SetDepthBits(int value);
    int StencilBits() const { return FStencilBits; }
    void SetStencilBits(int value);
    int AccumBits() const { return FAccumBits; }
    void SetAccumBits(int value);
    int AuxBuffers() const { return FAuxBuffers; }
    void SetAuxBuffers(int value);
    TGLAntiAliasing AntiAliasing() const { return FAntiAliasing; }
    void SetAntiAliasing(TGLAntiAliasing value);
    TContextFlags Flags() const { return FFlags; }
    void SetFlags(TContextFlags value);

    int ActivationCount() const { return FActivationCount; }
    TAccelerationKind Acceleration() const { return FAcceleration; }
    const std::vector<TGLContext*>& SharingList() const { return FSharingList; }
    const std::vector<TGLContextHandle*>& OwnedHandles() const { return FOwnedHandles; }

    void CreateOnDevice(const TGLDevice& device);
    void CreateOffscreen(const TGLDevice& device, int width, int height);
    void ShareListsWith(TGLContext* other);
    TGLContext* FindSharingContext() const;

    void Activate();
    void Deactivate();
    void SetActive(bool on);
    bool Active() const { return FActivationCount > 0; }
    void DestroyGLContext();

    virtual bool IsCreated() const = 0;
    virtual void SwapBuffers() = 0;

protected:
    virtual void PlatformCreate(const TGLDevice& device) = 0;
    virtual void PlatformCreateOffscreen(const TGLDevice& device, int width, int height) = 0;
    virtual void PlatformShareLists(TGLContext* other) = 0;
    virtual void PlatformDestroy() = 0;
    virtual void PlatformActivate() = 0;
    virtual void PlatformDeactivate() = 0;

    void SetAcceleration(TAccelerationKind kind) { FAcceleration = kind; }

private:
    friend class TGLContextHandle;

    // The first activation makes the context current over the one current on the thread (if
    // any), which keeps its count and is current again when this context's activation ends.
    void BeginActivation();
    void EndActivation();
    // A context active on this thread under the current one ends its activations: the context
    // above it resumes the one below it.
    void LeaveActivationStack();

    void CheckInactive() const;
    void PropagateSharingList();
    void HandOverOrDeleteHandles();

    int FColorBits = 32, FAlphaBits = 0, FDepthBits = 0, FStencilBits = 0, FAccumBits = 0,
        FAuxBuffers = 0;
    TGLAntiAliasing FAntiAliasing = aaDefault;
    TContextFlags FFlags;
    int FActivationCount = 0;
    TGLContext* FOuterContext = nullptr;  // current on the thread before this one's activation
    TAccelerationKind FAcceleration = acUnknown;
    std::vector<TGLContext*> FSharingList;
    std::vector<TGLContextHandle*> FOwnedHandles;
};

// The context current on the calling thread, or null. Activating another context while one is
// current nests: the thread's contexts form a stack, and each is current again at its own
// nesting depth when the activation of the one above it ends.
TGLContext* CurrentContext();

// One OpenGL object name living in a context.
class TGLContextHandle {
public:
    TGLContextHandle() = default;
    virtual ~TGLContextHandle();
    TGLContextHandle(const TGLContextHandle&) = delete;
    TGLContextHandle& operator=(const TGLContextHandle&) = delete;

    TGLContext* OwnerContext() const { return FOwnerContext; }
    uint32_t Handle() const { return FHandle; }

    // Creates the object in the current context. The handle must be empty and a context
    // current on the calling thread.
    void Allocate();
    // Deletes the object in its own context (activating it for the while when needed).
    void Release();

protected:
    virtual uint32_t GenerateName() = 0;
    virtual void DeleteName() = 0;

private:
    friend class TGLContext;

    void DeleteAndForget();

    TGLContext* FOwnerContext = nullptr;
    uint32_t FHandle = 0;
};

// A display list.
class TGLListHandle : public TGLContextHandle {
public:
    ~TGLListHandle() override;

protected:
    uint32_t GenerateName() override;
    void DeleteName() override;
};

// A texture object.
class TGLTextureHandle : public TGLContextHandle {
public:
    ~TGLTextureHandle() override;

protected:
    uint32_t GenerateName() override;
    void DeleteName() override;
};

// A vertex or index buffer object (GL_ARB_vertex_buffer_object, which must be present). Its
// name is shared with the context's sharing partners, like a display list, and is 0 again once
// the contexts that shared it are gone.
class TGLBufferObjectHandle : public TGLContextHandle {
public:
    ~TGLBufferObjectHandle() override;

protected:
    uint32_t GenerateName() override;
    void DeleteName() override;
};

// An object of the application's own kind, made and deleted by its callbacks; the callbacks
// receive the handle and the name (0 when generating; the name to delete when deleting).
class TGLVirtualHandle : public TGLContextHandle {
public:
    using TGLVirtualHandleEvent = std::function<void(TGLVirtualHandle& sender, uint32_t& name)>;

    ~TGLVirtualHandle() override;

    TGLVirtualHandleEvent OnGenerate;
    TGLVirtualHandleEvent OnDelete;

protected:
    uint32_t GenerateName() override;
    void DeleteName() override;
};

// A concrete context class the manager can instantiate.
using TGLContextClass = TGLContext* (*)();

void RegisterContextClass(TGLContextClass contextClass);

// Keeps the registry of every live context and makes new ones of the first registered class.
class TGLContextManager {
public:
    // A new context of the first registered class, or null when none is registered.
    TGLContext* NewContext() const;
    void AddContext(TGLContext* context);
    void RemoveContext(TGLContext* context);
    int ContextCount() const;
    // At shut-down: frees the manager when no context is registered any more.
    void Shutdown();

private:
    mutable std::mutex FLock;
    std::vector<TGLContext*> FContexts;
};

// The process's manager; null before unit start-up and after a successful shut-down.
TGLContextManager* ContextManager();

// Raises the first pending OpenGL error as EOpenGLError with GLU's text, after dropping up to
// seven more; does nothing when none is pending.
void RaisePendingGLError();
// Reads and drops pending OpenGL errors, at most maxReads of them; the context unit's handles
// read cContextErrorReads, the frame and the texture uploads cSceneErrorReads (DrainGLErrors()).
inline constexpr int cContextErrorReads = 7;
inline constexpr int cSceneErrorReads = 17;
void DrainGLErrors(int maxReads);
inline void DrainGLErrors() { DrainGLErrors(cSceneErrorReads); }

void InitializeGLContext();
void FinalizeGLContext();

}  // namespace kavori
KAVORI_EXPORT_END
