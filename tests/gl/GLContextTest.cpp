// The window-system independent context logic, on a context class whose platform hooks only
// count what they are asked to do.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "gl/GLContext.h"
#include "gl/OpenGL12.h"

namespace kavori {
namespace {

class TCountingContext : public TGLContext {
public:
    ~TCountingContext() override {
        if (IsCreated()) DestroyGLContext();
    }
    bool IsCreated() const override { return FCreated; }
    void SwapBuffers() override {}

    int Creations = 0, Destructions = 0, Activations = 0, Deactivations = 0;
    int DepthAtCreation = -1;
    std::vector<TGLContext*> SharedWith;
    bool RefuseRelease = false;  // the platform then fails to take the context off the thread

    // The platform part is gone behind the context's back (while it is still active).
    void Vanish() { FCreated = false; }

protected:
    void PlatformCreate(const TGLDevice&) override {
        FCreated = true;
        ++Creations;
        DepthAtCreation = DepthBits();
    }
    void PlatformCreateOffscreen(const TGLDevice& device, int, int) override {
        PlatformCreate(device);
    }
    void PlatformShareLists(TGLContext* other) override { SharedWith.push_back(other); }
    void PlatformDestroy() override {
        FCreated = false;
        ++Destructions;
    }
    void PlatformActivate() override { ++Activations; }
    void PlatformDeactivate() override {
        ++Deactivations;
        if (RefuseRelease) throw Exception("release refused");
    }

private:
    bool FCreated = false;
};

// A handle whose objects are numbered by the test; deletions are logged as "-N@context".
class TLoggedHandle : public TGLVirtualHandle {
public:
    TLoggedHandle(std::string& log, uint32_t name) {
        OnGenerate = [name](TGLVirtualHandle&, uint32_t& generated) { generated = name; };
        OnDelete = [&log](TGLVirtualHandle&, uint32_t& deleted) {
            log += "-" + std::to_string(deleted) + "@" + (CurrentContext() ? "current" : "none");
        };
    }
};

struct CreatedContext : TCountingContext {
    CreatedContext() { CreateOnDevice({}); }
};

TEST(GLContextActivation, NestedActivationsReachThePlatformOnce) {
    CreatedContext context;
    context.Activate();
    context.Activate();
    EXPECT_EQ(CurrentContext(), &context);
    context.Deactivate();
    EXPECT_EQ(CurrentContext(), &context);
    context.Deactivate();
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(context.Activations, 1);
    EXPECT_EQ(context.Deactivations, 1);
}

TEST(GLContextActivation, MisuseIsRefused) {
    CreatedContext context, other;
    EXPECT_THROW(other.Deactivate(), EAssertionFailed);  // not current: count unchanged
    EXPECT_EQ(other.ActivationCount(), 0);

    context.Activate();
    std::thread([&] { EXPECT_THROW(context.Activate(), EAssertionFailed); }).join();
    EXPECT_EQ(context.ActivationCount(), 1);
    context.Deactivate();

    TCountingContext notCreated;
    try {
        notCreated.Activate();
        FAIL();
    } catch (const EGLContext& e) {
        EXPECT_EQ(e.Message(), "Context not created");
    }
}

// Rendering another context from inside a frame (render to texture): the second nests over the
// first, which leaves the platform meanwhile and is current again at its own depth afterwards.
TEST(GLContextActivation, ASecondContextNestsOverTheFirst) {
    CreatedContext first, second;
    first.Activate();
    first.Activate();
    second.Activate();
    EXPECT_EQ(CurrentContext(), &second);
    EXPECT_EQ(first.Deactivations, 1);
    EXPECT_EQ(first.ActivationCount(), 2);
    // Only the top of the thread's stack can be activated again or deactivated.
    EXPECT_THROW(first.Activate(), EAssertionFailed);
    EXPECT_THROW(first.Deactivate(), EAssertionFailed);
    second.Activate();
    second.Deactivate();
    EXPECT_EQ(CurrentContext(), &second);
    second.Deactivate();
    EXPECT_EQ(CurrentContext(), &first);
    EXPECT_EQ(first.ActivationCount(), 2);
    EXPECT_EQ(first.Activations, 2);
    EXPECT_EQ(second.Activations, 1);
    EXPECT_EQ(second.Deactivations, 1);
    first.Deactivate();
    EXPECT_EQ(CurrentContext(), &first);
    first.Deactivate();
    EXPECT_EQ(CurrentContext(), nullptr);
    EXPECT_EQ(first.Deactivations, 2);
}

// A context under another one on the thread can go: the one above it then hands the thread
// back to what was current before both.
TEST(GLContextActivation, AContextUnderAnotherCanBeDestroyedOrFreed) {
    CreatedContext bottom, top;
    bottom.Activate();
    {
        CreatedContext middle;
        middle.Activate();
        top.Activate();
        middle.DestroyGLContext();
        EXPECT_EQ(middle.ActivationCount(), 0);
        EXPECT_EQ(CurrentContext(), &top);
        top.Deactivate();
        EXPECT_EQ(CurrentContext(), &bottom);
        middle.CreateOnDevice({});
        middle.Activate();
        top.Activate();
    }  // `middle` is freed while `top` is current over it
    EXPECT_EQ(CurrentContext(), &top);
    top.Deactivate();
    EXPECT_EQ(CurrentContext(), &bottom);
    EXPECT_EQ(bottom.ActivationCount(), 1);
    bottom.Deactivate();
    EXPECT_EQ(CurrentContext(), nullptr);
}

// A deactivation that raises still takes the context off the thread's stack: what was current
// before it is current again, another context can be activated, and freeing the failed one
// leaves no pointer to it.
TEST(GLContextActivation, AFailedDeactivationLeavesTheThreadUsable) {
    CreatedContext other;
    for (const bool vanished : {false, true}) {
        SCOPED_TRACE(vanished ? "platform part gone" : "release refused");
        auto failing = std::make_unique<CreatedContext>();
        failing->Activate();
        if (vanished)
            failing->Vanish();
        else
            failing->RefuseRelease = true;
        try {
            failing->Deactivate();
            ADD_FAILURE() << "the deactivation succeeded";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), vanished ? "Context not created" : "release refused");
        }
        EXPECT_EQ(CurrentContext(), nullptr);
        failing->RefuseRelease = false;
        failing.reset();
        EXPECT_EQ(CurrentContext(), nullptr);
        other.Activate();
        EXPECT_EQ(CurrentContext(), &other);
        other.Deactivate();
    }

    CreatedContext outer, failing;
    outer.Activate();
    failing.Activate();
    failing.RefuseRelease = true;
    EXPECT_THROW(failing.Deactivate(), Exception);
    failing.RefuseRelease = false;
    EXPECT_EQ(CurrentContext(), &outer);
    EXPECT_EQ(outer.ActivationCount(), 1);
    EXPECT_EQ(outer.Activations, 2);  // back on the platform
    outer.Deactivate();
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLContextActivation, SetActiveGoesAllTheWay) {
    CreatedContext context;
    context.SetActive(true);
    context.SetActive(true);
    EXPECT_EQ(context.ActivationCount(), 1);
    context.Activate();
    context.SetActive(false);
    EXPECT_EQ(context.ActivationCount(), 0);
    EXPECT_EQ(CurrentContext(), nullptr);
}

TEST(GLContextRequest, SettersRefuseAnActiveContextAndApplyAtNextCreation) {
    CreatedContext context;
    context.Activate();
    try {
        context.SetDepthBits(24);
        FAIL();
    } catch (const EGLContext& e) {
        EXPECT_EQ(e.Message(), "Cannot alter an active context");
    }
    context.Deactivate();
    context.SetDepthBits(24);
    EXPECT_EQ(context.DepthAtCreation, 0);
    context.DestroyGLContext();
    context.CreateOnDevice({});
    EXPECT_EQ(context.DepthAtCreation, 24);
    try {
        context.CreateOnDevice({});
        FAIL();
    } catch (const EGLContext& e) {
        EXPECT_EQ(e.Message(), "Context already created");
    }
}

TEST(GLContextSharing, SharingTwiceListsOnceAndEveryMemberAgrees) {
    CreatedContext a, b, c;
    a.ShareListsWith(&b);
    a.ShareListsWith(&b);
    a.ShareListsWith(&c);
    const std::vector<TGLContext*> expected{&a, &b, &c};
    EXPECT_EQ(a.SharingList(), expected);
    EXPECT_EQ(b.SharingList(), expected);
    EXPECT_EQ(c.SharingList(), expected);
    EXPECT_EQ(a.SharedWith.size(), 3u);

    b.DestroyGLContext();
    EXPECT_TRUE(b.SharingList().empty());
    EXPECT_EQ(a.SharingList(), (std::vector<TGLContext*>{&a, &c}));
    EXPECT_EQ(c.SharingList(), (std::vector<TGLContext*>{&a, &c}));

    TCountingContext notCreated;
    EXPECT_THROW(notCreated.ShareListsWith(&a), EGLContext);
}

// Sharing with a member of another group joins the groups; each member then goes in turn
// without any list keeping it.
TEST(GLContextSharing, SharingWithAMemberOfAGroupJoinsBothGroups) {
    auto a = std::make_unique<CreatedContext>();
    auto b = std::make_unique<CreatedContext>();
    CreatedContext c, d;
    a->ShareListsWith(b.get());
    c.ShareListsWith(&d);
    c.ShareListsWith(b.get());
    const std::vector<TGLContext*> expected{&c, &d, b.get(), a.get()};
    for (TGLContext* member : expected) EXPECT_EQ(member->SharingList(), expected);

    a.reset();
    b.reset();
    EXPECT_EQ(c.SharingList(), (std::vector<TGLContext*>{&c, &d}));
    EXPECT_EQ(d.SharingList(), (std::vector<TGLContext*>{&c, &d}));
}

// Handles read OpenGL's error state when they delete: the library must be loaded (with no
// context current, OpenGL reports no error).
class GLContextHandles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LoadOpenGL()); }
};

TEST_F(GLContextHandles, DestroyingMovesHandlesToTheSharerOrDeletesThem) {
    std::string log;
    CreatedContext first, second;
    first.ShareListsWith(&second);
    TLoggedHandle one(log, 1), two(log, 2);
    first.Activate();
    one.Allocate();
    two.Allocate();
    first.Deactivate();

    first.DestroyGLContext();
    EXPECT_EQ(log, "");
    EXPECT_EQ(one.OwnerContext(), &second);
    EXPECT_EQ(second.OwnedHandles(), (std::vector<TGLContextHandle*>{&two, &one}));

    second.DestroyGLContext();
    EXPECT_EQ(log, "-1@current-2@current");
    EXPECT_EQ(one.Handle(), 0u);
    EXPECT_EQ(two.OwnerContext(), nullptr);
}

TEST_F(GLContextHandles, ReleaseUsesTheOwnerAndRestoresTheCurrentContext) {
    std::string log;
    CreatedContext owner, unrelated;
    TLoggedHandle handle(log, 7);
    owner.Activate();
    handle.Allocate();
    owner.Deactivate();

    unrelated.Activate();
    unrelated.Activate();  // nested: the whole depth is kept across the release
    handle.Release();
    EXPECT_EQ(log, "-7@current");
    EXPECT_EQ(CurrentContext(), &unrelated);
    EXPECT_EQ(unrelated.ActivationCount(), 2);
    EXPECT_EQ(owner.ActivationCount(), 0);
    EXPECT_EQ(owner.Activations, 2);
    EXPECT_TRUE(owner.OwnedHandles().empty());
    unrelated.SetActive(false);
}

TEST_F(GLContextHandles, AllocateNeedsACurrentContextAndAnEmptyHandle) {
    std::string log;
    TLoggedHandle handle(log, 3);
    EXPECT_THROW(handle.Allocate(), EAssertionFailed);
    CreatedContext context;
    context.Activate();
    handle.Allocate();
    EXPECT_THROW(handle.Allocate(), EAssertionFailed);
    context.Deactivate();
}

TEST(GLContextManager, RegistersEveryContextOnce) {
    TGLContextManager* manager = ContextManager();
    ASSERT_NE(manager, nullptr);
    const int before = manager->ContextCount();
    {
        TCountingContext context;
        EXPECT_EQ(manager->ContextCount(), before + 1);
        try {
            manager->AddContext(&context);
            FAIL();
        } catch (const EGLContext& e) {
            EXPECT_EQ(e.Message(), "Invalid context registration");
        }
    }
    EXPECT_EQ(manager->ContextCount(), before);
    CreatedContext stranger;
    manager->RemoveContext(&stranger);
    EXPECT_THROW(manager->RemoveContext(&stranger), EGLContext);
    manager->AddContext(&stranger);
}

TEST(GLContextManager, AntiAliasingSamples) {
    const std::pair<TGLAntiAliasing, int> cases[] = {{aaDefault, 0}, {aaNone, 0}, {aa2x, 2},
                                                     {aa2xHQ, 2},    {aa4x, 4},   {aa4xHQ, 4}};
    for (auto [mode, samples] : cases) EXPECT_EQ(SamplesOfAntiAliasing(mode), samples);
}

}  // namespace
}  // namespace kavori
