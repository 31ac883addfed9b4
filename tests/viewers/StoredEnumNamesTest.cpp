// The member names streams write for the published enumerations are part of the stored form
// format: a renamed member must not silently rename what files hold.
#include <gtest/gtest.h>

#include <string>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "platform/Controls.h"
#include "platform/Fonts.h"
#include "scene/GLCamera.h"
#include "scene/GLFogEnvironment.h"
#include "scene/GLLightSource.h"
#include "scene/GLProxyObject.h"
#include "scene/KavoriBuffer.h"
#include "viewers/KavoriViewer.h"

namespace kavori {
namespace {

// Joins the names in list order with single spaces, none at either end, so one comparison covers
// spelling, letter case, order and count together. An empty list gives an empty string.
std::string Joined(TEnumNames names) {
    std::string text;
    // The separator is chosen while text still holds only the earlier names: "fmLinear" goes in
    // bare, then " fmExp", then " fmExp2".
    for (std::string_view name : names) text += (text.empty() ? "" : " ") + std::string(name);
    return text;
}

TEST(StoredEnumNames, StayAsFilesHoldThemAndReadBackToTheirMember) {
    // Each literal lists its names in member order, because the position of a name is also the
    // value checked below: fsItalic, second in its list, must read back as 1. Where a literal is
    // split over lines, the space that ends each piece keeps two names from running together.
    const std::pair<TEnumNames, const char*> cases[] = {
        {kAlignNames, "alNone alTop alBottom alLeft alRight alClient"},
        {kFontStyleNames, "fsBold fsItalic fsUnderline fsStrikeOut"},
        {cPolygonModeNames, "pmFill pmLines pmPoints"},
        {cBlendingModeNames, "bmOpaque bmTransparency bmAdditive"},
        {cMaterialOptionNames, "moIgnoreFog moNoLighting"},
        {cFaceCullingNames, "fcBufferDefault fcCull fcNoCull"},
        {cTextureModeNames, "tmDecal tmModulate tmBlend tmReplace"},
        {cTextureWrapNames, "twBoth twNone twVertical twHorizontal"},
        {cMagFilterNames, "maNearest maLinear"},
        {cMinFilterNames,
         "miNearest miLinear miNearestMipmapNearest miLinearMipmapNearest miNearestMipmapLinear "
         "miLinearMipmapLinear"},
        {cFilteringQualityNames, "tfIsotropic tfAnisotropic"},
        {cTextureFormatNames,
         "tfDefault tfRGB tfRGBA tfRGB16 tfRGBA16 tfAlpha tfLuminance tfLuminanceAlpha "
         "tfIntensity"},
        {cTextureCompressionNames, "tcDefault tcNone tcStandard tcHighQuality tcHighSpeed"},
        {cTextureImageAlphaNames,
         "tiaDefault tiaAlphaFromIntensity tiaSuperBlackTransparent tiaLuminance tiaLuminanceSqrt "
         "tiaOpaque "
         "tiaTopLeftPointColorTransparent"},
        {cTextureMappingModeNames,
         "tmmUser tmmObjectLinear tmmEyeLinear tmmSphere tmmCubeMapReflection tmmCubeMapNormal"},
        {cObjectsSortingNames, "osInherited osNone osRenderFarthestFirst osRenderBlendedLast"},
        {cVisibilityCullingNames, "vcInherited vcNone vcObjectBased vcHierarchical"},
        {cTransformationModeNames, "tmLocal tmParentNoPos tmParentWithPos"},
        {cCameraStyleNames, "csPerspective csOrthogonal csOrtho2D csCustom"},
        {cProxyObjectOptionNames, "pooEffects pooObjects pooTransformation"},
        {cFogModeNames, "fmLinear fmExp fmExp2"},
        {cFogDistanceNames, "fdDefault fdEyeRadial fdEyePlane"},
        {cLightStyleNames, "lsSpot lsOmni lsParallel"},
        {cContextOptionNames,
         "roDoubleBuffer roStencilBuffer roRenderToWindow roTwoSideLighting roStereo "
         "roDestinationAlpha roNoColorBuffer"},
        {cAntiAliasingNames, "aaDefault aaNone aa2x aa2xHQ aa4x aa4xHQ"},
        {cDepthPrecisionNames, "dpDefault dp16bits dp24bits dp32bits"},
        {cColorDepthNames, "cdDefault cd8bits cd16bits cd24bits"},
        {cShadeModelNames, "smDefault smSmooth smFlat"},
        {cCubePartNames, "cpTop cpBottom cpFront cpBack cpLeft cpRight"},
        {cNormalDirectionNames, "ndInside ndOutside"},
        {cVSyncModeNames, "vsmSync vsmNoSync"},
    };
    for (const auto& [names, stored] : cases) {
        // The checks below run on the same lines for every list, so the trace adds the expected
        // names to a failure to show which list it came from.
        SCOPED_TRACE(stored);
        // A mismatch here does not end the test, so one run reports every list that differs.
        EXPECT_EQ(Joined(names), stored);
        // The reader matches names without regard to case: each must lead back to its own member.
        for (size_t i = 0; i < names.size(); ++i) {
            // Names need to be unique only within their own list, as the lookup is given that
            // list, but there they must differ by more than case. A name that begins another must
            // not be taken for it either: aa2x has to give 2 and aa2xHQ 3.
            EXPECT_EQ(GetEnumValue(names, names[i]), int(i));
            // The opposite direction, from value to name, must give the exact stored spelling.
            EXPECT_EQ(GetEnumName(names, int64_t(i)), names[i]);
        }
    }
}

}  // namespace
}  // namespace kavori
