#pragma once
// Font metrics measured with FreeType over URW Nimbus Sans (Helvetica's
// metrics): the regular face, and the bold face for bold names. The
// "HelveticaNeue" names, "-Light" and "-Thin" included, measure as regular.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "FontMetrics.h"

class FreeTypeFontMetrics : public FontMetrics {
public:
    // Nothing when the font files cannot be found or read. The folder is
    // $PLOVIX_FONT_DIR, else the fonts-urw-base35 folders.
    static std::shared_ptr<FreeTypeFontMetrics> create();
    ~FreeTypeFontMetrics() override;

    LineMetrics lineMetrics(const UIFont& font) const override;
    CGFloat widthOfText(std::string_view utf8, const UIFont& font) const override;

    struct Face;
    FreeTypeFontMetrics();

private:
    const Face& faceFor(const UIFont& font) const;
    mutable std::mutex _mutex;
    void* _library = nullptr;
    std::unique_ptr<Face> _regular, _bold;
};
