// The video-unit panel's and the edit mode's bundled images are the ones
// tools/panel_images draws.
#include <string>

#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"
#include "UIKit/UIImage.h"

namespace {

class PanelImagesTest : public PlovixTest {};

// Sizes differ per image here, and scale is not asserted, unlike the kit and list tests.
TEST_F(PanelImagesTest, BundledImagesAreTheToolsDrawing) {
    TemporaryFolder out;
    ChildProcess tool(toolProgram("panel_images"), {out.path()});
    ASSERT_TRUE(tool.started());
    ASSERT_EQ(tool.wait(), 0);
    struct Case {
        const char* name;
        CGSize size;
    };
    // Each case pairs a base name with its expected point size; the file compared is that name
    // plus "@2x.png".
    for (auto c : {Case{"VideoUnitPlayBigIcon", {100, 100}}, Case{"EditModeOffIcon", {30, 30}},
                   Case{"EditModeOnIcon", {30, 30}}}) {
        const std::string file = std::string(c.name) + "@2x.png";
        std::string drawn = readFile(out.path() + "/" + file);
        EXPECT_FALSE(drawn.empty()) << c.name;
        EXPECT_EQ(drawn, readFile(std::string(PLOVIX_SOURCE_DIR) + "/Resources/" + file)) << c.name;
        auto image = UIImage::imageNamed(c.name);
        // An ASSERT failure ends the whole test, so the remaining cases are not checked.
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
    }
}

}  // namespace
