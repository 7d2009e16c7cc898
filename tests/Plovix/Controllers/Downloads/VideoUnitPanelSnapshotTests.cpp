// The video-unit panel drawn in its four states on the iPhone and the iPad,
// held against the pictures kept in Snapshots/.
#include "Plovix/Controllers/Downloads/VideoUnitPanelTestSupport.h"

namespace {

class VideoUnitPanelSnapshotTest : public VideoUnitPanelTest {
protected:
    void SetUp() override {
        VideoUnitPanelTest::SetUp();
        // The real font, as a person sees it.
        FontMetrics::setShared(nullptr);
    }

    // A title of the type with "de", "en" and "fr", refreshed; then the
    // selected version's flags set as the state needs.
    void openIn(std::int64_t type, const std::string& state) {
        auto unit = unitOf(type, 600 + type,
                           type == 0   ? "Lorem Movie"
                           : type == 1 ? "Lorem Show"
                                       : "Dolor Artist",
                           type == 1 ? 2 : 3, 4);
        unit->setLanguagesStored(true);
        std::vector<std::shared_ptr<LanguageEntity>> languages;
        for (const char* name : {"de", "en", "fr"})
            languages.push_back(resolvable(unit, static_cast<std::int64_t>(60 + languages.size()), name));
        save();
        if (type == 1) server.get("/api/serials/e/", FixtureServer::Response::withStatus(500));
        open(unit);
        refreshed();
        auto selected = panel->selectedLanguage();
        if (state == "downloaded") markDownloaded(selected, 100);
        if (state == "failed") selected->setParseError(true);
        if (state == "waiting") {
            for (const auto& language : languages) language->setIsActive(false);
            unit->setLanguagesStored(false);
            panel->buildForLanguages(unit->activeLanguages());
        }
        if (state != "waiting") panel->buildForLanguages(unit->activeLanguages());
        advance(1);
    }
};

TEST_F(VideoUnitPanelSnapshotTest, IPhone) {
    struct Case {
        std::int64_t type;
        const char* state;
        const char* picture;
    };
    for (const auto& c :
         {Case{0, "ready", "VideoUnit_iPhone_movie_ready"}, Case{1, "downloaded", "VideoUnit_iPhone_show_downloaded"},
          Case{2, "failed", "VideoUnit_iPhone_music_failed"}, Case{0, "waiting", "VideoUnit_iPhone_movie_waiting"}}) {
        SCOPED_TRACE(c.picture);
        openIn(c.type, c.state);
        expectLooksAsKept(c.picture);
    }
}

TEST_F(VideoUnitPanelSnapshotTest, IPad) {
    useIPad();
    openIn(1, "ready");
    expectLooksAsKept("VideoUnit_iPad_show_ready");
    openIn(2, "downloaded");
    expectLooksAsKept("VideoUnit_iPad_music_downloaded");
}

}  // namespace
