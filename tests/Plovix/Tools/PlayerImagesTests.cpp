// The player's bundled images are the ones tools/player_images draws.
#include <string>

#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"
#include "UIKit/UIImage.h"

namespace {

class PlayerImagesTest : public PlovixTest {};

// Only the bytes and the fact that each name loads are checked; no size or scale is asserted for
// the player images.
TEST_F(PlayerImagesTest, BundledImagesAreTheToolsDrawing) {
    TemporaryFolder out;
    ChildProcess tool(toolProgram("player_images"), {out.path()});
    ASSERT_TRUE(tool.started());
    ASSERT_EQ(tool.wait(), 0);
    for (const char* name :
         {"PlayerPlayIcon", "PlayerPauseIcon", "PlayerPreviousIcon", "PlayerNextIcon", "PlayerFullScreenOnIcon",
          "PlayerFullScreenOffIcon", "PlayerAirPlay_iPhone", "PlayerAirPlay_iPad"}) {
        const std::string file = std::string(name) + "@2x.png";
        std::string drawn = readFile(out.path() + "/" + file);
        EXPECT_FALSE(drawn.empty()) << name;
        EXPECT_EQ(drawn, readFile(std::string(PLOVIX_SOURCE_DIR) + "/Resources/" + file)) << name;
        // The lookup uses the base name without "@2x.png", while the comparison above used the
        // full file name.
        EXPECT_TRUE(UIImage::imageNamed(name)) << name;
    }
}

}  // namespace
