// The kit's bundled images are the ones tools/kit_images draws, at the sizes
// the views expect.
#include <fstream>
#include <sstream>
#include <string>

#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"
#include "UIKit/UIImage.h"

namespace {

// Each file name carries the @2x suffix used both by the tool's output and by Resources; the size
// test below looks the same images up by their base names instead.
const char* const kImages[] = {"whiteWaitingIndicator@2x.png", "YellowSliderTrackMax@2x.png",
                               "YellowSliderTrackMin@2x.png", "YellowSliderThumb@2x.png"};

class KitImagesTest : public PlovixTest {};

// A change to the drawing code fails this test until the files under Resources are regenerated,
// since each drawn file must match its bundled copy byte for byte.
TEST_F(KitImagesTest, BundledImagesAreTheToolsDrawing) {
    TemporaryFolder out;
    ChildProcess tool(toolProgram("kit_images"), {out.path()});
    ASSERT_TRUE(tool.started());
    // A failed run stops the test here, before the per-file comparisons could report it as many
    // separate mismatches.
    ASSERT_EQ(tool.wait(), 0);
    for (const char* name : kImages) {
        std::string drawn = readFile(out.path() + "/" + name);
        // Without this check, two empty reads would compare equal and the image would pass.
        EXPECT_FALSE(drawn.empty()) << name;
        EXPECT_EQ(drawn, readFile(std::string(PLOVIX_SOURCE_DIR) + "/Resources/" + name)) << name;
    }
}

TEST_F(KitImagesTest, ImagesHaveTheirPointSizes) {
    struct Case {
        const char* name;
        CGSize size;
    };
    // The names have no @2x suffix, so imageNamed is left to pick the file, and its size is
    // checked separately from its scale.
    for (auto c : {Case{"whiteWaitingIndicator", {30, 30}}, Case{"YellowSliderThumb", {22, 22}},
                   Case{"YellowSliderTrackMax", {4, 4}}, Case{"YellowSliderTrackMin", {4, 4}}}) {
        auto image = UIImage::imageNamed(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        // Every image is expected at scale 2, in line with the @2x files in kImages.
        EXPECT_DOUBLE_EQ(image->scale(), 2) << c.name;
    }
}

}  // namespace
