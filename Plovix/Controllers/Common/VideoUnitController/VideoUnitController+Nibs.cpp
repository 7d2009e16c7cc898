// The six nibs of the video-unit panel, by kind of title and device: title,
// thumbnail with the big play button, language and quality rows (the message
// line shares the quality row), the action buttons in one row.
#include "Categories/UIDevice+Additions.h"
#include "Controllers/Common/VideoUnitController/VideoUnitController.h"
#include "Foundation/Dispatch.h"
#include "Managers/AppearanceManager.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINib.h"
#include "Views/UnderlineButton.h"
#include "Views/VideoInfoLoadingView.h"

namespace {

// Where the title label goes. With None it keeps a zero frame but is still added to the tree and
// bound as an outlet. With Above it takes its own band and pushes the thumbnail down. With
// OverThumbnail it covers the top of the thumbnail and leaves the rows where they are.
enum class TitlePlace { None, Above, OverThumbnail };

// Every size one panel needs. The builder derives all frames from these, top to bottom, so the
// root's height is the sum of the rows, the gaps and the fixed paddings.
struct PanelLayout {
    CGFloat width;
    CGFloat margin;  // left and right of the thumbnail and the rows
    CGSize thumbnail;
    TitlePlace title;
    CGFloat titleHeight, titleFontSize;
    CGFloat languagesHeight, qualitiesHeight, buttonHeight;
    CGFloat gap;  // between the rows
    CGFloat buttonFontSize, messageFontSize, helpSize;
};

// iPhone: the full width; iPad: the thumbnail with 20 points on each side.
PanelLayout phone(TitlePlace title, CGFloat gap, CGFloat buttonHeight) {
    // The values are positional and follow the member order of PanelLayout. With margin 0, the
    // rows span the whole 320 points.
    return {320, 0, VideoUnitController::kThumbnailSizePhone, title, 28, 17, 39, 44, buttonHeight, gap, 15, 15, 28};
}
PanelLayout pad(TitlePlace title, CGFloat gap, CGFloat buttonHeight) {
    // With a margin of 20 on each side, the rows span 508 − 40 = 468 points.
    return {508, 20, VideoUnitController::kThumbnailSizePad, title, 40, 22, 50, 60, buttonHeight, gap, 18, 18, 34};
}

// Gives the four action buttons the same font and colours. The caller decides the frame and
// whether the button starts visible.
std::shared_ptr<UnderlineButton> actionButton(CGRect frame, const char* title, const PanelLayout& layout) {
    auto button = std::make_shared<UnderlineButton>(frame);
    button->setTag(1);  // the line's thickness
    button->setTitle(std::string(title), UIControlStateNormal);
    button->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
    button->setTitleShadowColor(AppearanceManager::appDarkYellowColor(), UIControlStateNormal);
    if (auto label = button->titleLabel()) label->setFont(UIFont::fontWithName("HelveticaNeue", layout.buttonFontSize));
    return button;
}

// The layout is captured by value, so the registered builder outlives this call. Each run makes a
// fresh view tree for the given owner.
UINib::Builder panelBuilder(PanelLayout layout) {
    return [layout](const std::shared_ptr<UIResponder>& owner) {
        // Width of every row, e.g. pad 508 − 2·20 = 468, phone 320 − 0 = 320.
        const CGFloat inner = layout.width - 2 * layout.margin;
        CGFloat y = 0;
        auto title = std::make_shared<UILabel>(CGRectZero);
        title->setFont(AppearanceManager::helveticaNeueLightFontOfSize(layout.titleFontSize));
        title->setTextColor(UIColor::whiteColor());
        title->setBackgroundColor(UIColor::clearColor());
        if (layout.title == TitlePlace::Above) {
            // The label is inset 8 points on each side of the row width. Advancing y puts the
            // thumbnail below it.
            title->setFrame(CGRectMake(layout.margin + 8, 0, inner - 16, layout.titleHeight));
            y += layout.titleHeight;
        }
        auto thumbnail = std::make_shared<UIImageView>(
            CGRectMake(layout.margin, y, layout.thumbnail.width, layout.thumbnail.height));
        thumbnail->setBackgroundColor(UIColor::colorWithHexString("2a2a2a"));
        thumbnail->setContentMode(UIViewContentModeScaleAspectFill);
        thumbnail->setClipsToBounds(true);
        // Taken after the thumbnail's y is fixed, so the spinner and the big button sit on the
        // picture's centre whatever the title place.
        const CGPoint centre = CGPointMake(CGRectGetMidX(thumbnail->frame()), CGRectGetMidY(thumbnail->frame()));
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
        spinner->setCenter(centre);
        auto big = std::make_shared<UnderlineButton>(CGRectMake(0, 0, 100, 100));
        big->setTag(0);  // no line
        big->setImage(UIImage::imageNamed("VideoUnitPlayBigIcon"), UIControlStateNormal);
        big->setCenter(centre);
        // Here the title shares the thumbnail's y and overlaps its top band, so y is not advanced.
        if (layout.title == TitlePlace::OverThumbnail) {
            title->setFrame(CGRectMake(layout.margin, y, inner, layout.titleHeight));
            title->setBackgroundColor(UIColor(0, 0, 0, 0.55));
            title->setTextAlignment(NSTextAlignmentCenter);
        }
        // The language row starts one gap below the picture.
        y += layout.thumbnail.height + layout.gap;

        auto languages = std::make_shared<UIView>(CGRectMake(layout.margin, y, inner, layout.languagesHeight));
        languages->setClipsToBounds(true);
        // A fixed 2 points separate the language and quality rows, whatever the layout's gap.
        y += layout.languagesHeight + 2;
        // The same rectangle holds the quality container, the message label (8 points in from each
        // side), the help button and the loading strip. The controller switches between them by
        // alpha and hidden.
        const CGRect row = CGRectMake(layout.margin, y, inner, layout.qualitiesHeight);
        auto qualities = std::make_shared<UIView>(row);
        qualities->setClipsToBounds(true);
        auto message = std::make_shared<UILabel>(CGRectInset(row, 8, 0));
        message->setFont(AppearanceManager::helveticaNeueLightFontOfSize(layout.messageFontSize));
        message->setTextColor(UIColor::colorWithHexString("acabab"));
        message->setTextAlignment(NSTextAlignmentCenter);
        message->setNumberOfLines(2);
        message->setAlpha(0);
        auto help = UIButton::buttonWithType(UIButtonTypeCustom);
        // The help button is a square of helpSize, 8 points from the row's right edge and centred
        // vertically. For example, on a phone: x = 320 − 8 − 28 = 284.
        help->setFrame(CGRectMake(CGRectGetMaxX(row) - 8 - layout.helpSize, CGRectGetMidY(row) - layout.helpSize / 2,
                                  layout.helpSize, layout.helpSize));
        help->setTitle(std::string("?"), UIControlStateNormal);
        help->setTitleColor(AppearanceManager::appYellowColor(), UIControlStateNormal);
        if (auto label = help->titleLabel())
            label->setFont(UIFont::fontWithName("HelveticaNeue", layout.buttonFontSize));
        help->layer()->setBorderWidth(1);
        help->layer()->setBorderColor(AppearanceManager::appDarkYellowColor());
        // A radius of half the side turns the bordered square into a circle.
        help->layer()->setCornerRadius(layout.helpSize / 2);
        help->setHidden(true);
        // When the strip's own nib yields nothing, it is skipped by the addSubview loop and its
        // outlet is bound to an empty pointer.
        auto strip = VideoInfoLoadingView::viewFromNib();
        if (strip) {
            strip->setFrame(row);
            // The qualified call runs UIView's setHidden, not any override in the strip's class.
            strip->UIView::setHidden(true);
        }
        y += layout.qualitiesHeight + layout.gap;

        // Two buttons fit the row with 16 points before, between and after them. On a phone, half
        // = (320 − 48) / 2 = 136, so left starts at x 16 and right at 16 + 16 + 136 = 168, ending
        // 16 points short of 320.
        const CGFloat spacing = 16, half = (inner - 3 * spacing) / 2;
        const CGRect left = CGRectMake(layout.margin + spacing, y, half, layout.buttonHeight);
        const CGRect right = CGRectMake(layout.margin + 2 * spacing + half, y, half, layout.buttonHeight);
        auto watch = actionButton(left, "WATCH", layout);
        auto download = actionButton(right, "DOWNLOAD", layout);
        // PLAY and DELETE reuse the frames of WATCH and DOWNLOAD. They start at alpha 0, and the
        // controller swaps the pairs by alpha.
        auto play = actionButton(left, "PLAY", layout);
        auto remove = actionButton(right, "DELETE", layout);
        for (const auto& button : {play, remove}) button->setAlpha(0);
        // After 4 points of bottom padding, y is the panel's height. For a phone movie that is the
        // thumbnail height + 6 + 39 + 2 + 44 + 6 + 36 + 4 = thumbnail height + 137.
        y += layout.buttonHeight + 4;

        auto root = std::make_shared<UIView>(CGRectMake(0, 0, layout.width, y));
        root->setBackgroundColor(UIColor::clearColor());
        // Flexible left and right margins keep the fixed-width panel's horizontal position
        // proportional when its superview is resized.
        root->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        // The list order is the z-order: the title lies over the thumbnail, and message, help and
        // strip lie over the quality container. PLAY and DELETE lie over WATCH and DOWNLOAD.
        for (const auto& view :
             std::initializer_list<std::shared_ptr<UIView>>{thumbnail, spinner, big, title, languages, qualities,
                                                            message, help, strip, watch, download, play, remove})
            if (view) root->addSubview(view);

        // Actions are wired only when the owner is a panel. The big button is not wired here:
        // configurateActionButtons gives it a target that depends on the download state.
        if (auto panel = std::dynamic_pointer_cast<VideoUnitController>(owner)) {
            auto connect = [&panel](const std::shared_ptr<UIControl>& control,
                                    void (VideoUnitController::*action)(UIControl&)) {
                control->addTarget(panel, action, UIControlEventTouchUpInside);
            };
            connect(watch, &VideoUnitController::watchButtonClicked);
            connect(download, &VideoUnitController::downloadButtonClicked);
            connect(play, &VideoUnitController::playButtonClicked);
            connect(remove, &VideoUnitController::deleteButtonClicked);
            connect(help, &VideoUnitController::vkErrorButtonClicked);
        }
        // The outlet names are the ones VideoUnitController::setOutlet matches. A name it does not
        // know falls through to the base class.
        UINib::Contents contents;
        contents.topLevelObjects = {root};
        contents.outlets = {{"view", root},
                            {"videoUnitTitleLabel", title},
                            {"thumbnailImageView", thumbnail},
                            {"indicatorView", spinner},
                            {"playBigButton", big},
                            {"progressView", strip},
                            {"languagesSegmentContainer", languages},
                            {"qualitiesSegmentContainer", qualities},
                            {"messageLabel", message},
                            {"vkErrorButton", help},
                            {"downloadButton", download},
                            {"watchButton", watch},
                            {"playButton", play},
                            {"deleteButton", remove}};
        return contents;
    };
}

}  // namespace

// dispatch_once registers the six builders once per process, however many panels are made.
// controllerWithVideoUnit calls this before creating each controller. The names follow the pattern
// built by nibNameForArtworkType.
void VideoUnitController::registerNibs() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        // A movie has no title of its own; an episode's title stands above its
        // picture; a music video's lies over it, as the music popup is lower.
        UINib::registerNib("VideoUnitMovieView_iPhone", panelBuilder(phone(TitlePlace::None, 6, 36)));
        UINib::registerNib("VideoUnitShowView_iPhone", panelBuilder(phone(TitlePlace::Above, 2, 36)));
        UINib::registerNib("VideoUnitMusicView_iPhone", panelBuilder(phone(TitlePlace::OverThumbnail, 2, 32)));
        UINib::registerNib("VideoUnitMovieView_iPad", panelBuilder(pad(TitlePlace::None, 8, 44)));
        UINib::registerNib("VideoUnitShowView_iPad", panelBuilder(pad(TitlePlace::Above, 6, 44)));
        UINib::registerNib("VideoUnitMusicView_iPad", panelBuilder(pad(TitlePlace::OverThumbnail, 4, 40)));
    });
}
