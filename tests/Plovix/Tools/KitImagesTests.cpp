// The kit's bundled images are the ones tools/kit_images draws, at the sizes
// the views expect.
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Support/PlovixTest.h"
#include "UIKit/UIImage.h"
#include "Support/TestFiles.h"

extern char** environ;

namespace {

const char* const kImages[] = {"whiteWaitingIndicator@2x.png", "YellowSliderTrackMax@2x.png",
                               "YellowSliderTrackMin@2x.png", "YellowSliderThumb@2x.png"};

class KitImagesTest : public PlovixTest {};

TEST_F(KitImagesTest, BundledImagesAreTheToolsDrawing) {
    TemporaryFolder out;
    std::string path = std::string(PLOVIX_BINARY_DIR) + "/tools/kit_images";
    std::vector<char*> argv{path.data(), const_cast<char*>(out.path().c_str()), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* name : kImages) {
        std::string drawn = readFile(out.path() + "/" + name);
        EXPECT_FALSE(drawn.empty()) << name;
        EXPECT_EQ(drawn, readFile(std::string(PLOVIX_SOURCE_DIR) + "/Resources/" + name)) << name;
    }
}

TEST_F(KitImagesTest, ImagesHaveTheirPointSizes) {
    struct Case {
        const char* name;
        CGSize size;
    };
    for (auto c : {Case{"whiteWaitingIndicator", {30, 30}}, Case{"YellowSliderThumb", {22, 22}},
                   Case{"YellowSliderTrackMax", {4, 4}}, Case{"YellowSliderTrackMin", {4, 4}}}) {
        auto image = UIImage::imageNamed(c.name);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_DOUBLE_EQ(image->scale(), 2) << c.name;
    }
}

}  // namespace
