// The lists' bundled icons are the ones tools/list_images draws, at the size
// the navigation bar's buttons expect.
#include <string>

#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"
#include "UIKit/UIImage.h"

namespace {

// These are base names; "@2x.png" is appended for the file comparison, while imageNamed takes the
// bare name.
const char* const kIcons[] = {"searchIcon", "filterIcon"};

class ListImagesTest : public PlovixTest {};

// This combines the byte comparison of the kit test with a size check, so both icons must load at
// 22 by 22 points and scale 2.
TEST_F(ListImagesTest, BundledIconsAreTheToolsDrawingAt22Points) {
    TemporaryFolder out;
    ChildProcess tool(toolProgram("list_images"), {out.path()});
    ASSERT_TRUE(tool.started());
    ASSERT_EQ(tool.wait(), 0);
    for (const char* name : kIcons) {
        // This tags every failure in this iteration with the icon name, so the assertions below
        // need no streamed name.
        SCOPED_TRACE(name);
        const std::string file = std::string(name) + "@2x.png";
        std::string drawn = readFile(out.path() + "/" + file);
        EXPECT_FALSE(drawn.empty());
        EXPECT_EQ(drawn, readFile(std::string(PLOVIX_SOURCE_DIR) + "/Resources/" + file));
        auto image = UIImage::imageNamed(name);
        // A missing image ends the test here, so size() is never called on an empty result and
        // later icons go unchecked.
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), CGSizeMake(22, 22));
        EXPECT_DOUBLE_EQ(image->scale(), 2);
    }
}

}  // namespace
