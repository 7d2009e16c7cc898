#pragma once
// The iPhone movie details screen: the shared movie details with a
// description cut at 90 points and a "more" button that opens it whole, and
// a share sheet (Facebook, Twitter, e-mail, and a problem report while the
// panel allows one) over the window's root screen.
#include <memory>
#include <string>

#include "Controllers/Common/MovieDetails/MovieDetailsViewController.h"
#include "UIKit/UIActionSheet.h"

class MovieDetailsViewController_iPhone : public MovieDetailsViewController, public UIActionSheetDelegate {
public:
    // The description's height limit in points; a text this tall or taller is cut and offers "more".
    static constexpr CGFloat kDescriptionMaxHeight = 90;
    static constexpr const char* kNoDescriptionText = "There are no description yet.";

    MovieDetailsViewController_iPhone();

    // A new screen for the movie; the caller pushes it.
    static std::shared_ptr<MovieDetailsViewController_iPhone> detailsControllerWithArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork);
    static void registerNib();

    void setupAppearance() override;
    void updateFavoritesButton() override;

    // ---- actions ----
    void actionsButtonClicked();
    void descriptionButtonClicked();

    // The last answer of the panel.
    bool canReportProblem() const { return _canReportProblem; }
    void canReportAboutProblems(bool allowed) override { _canReportProblem = allowed; }

    // UIActionSheetDelegate: acts on the tapped button of the sheet as it was built.
    void actionSheetClickedButtonAtIndex(UIActionSheet& sheet, long buttonIndex) override;
    // The sheet shown last.
    std::shared_ptr<UIActionSheet> shownActionSheet() const { return _actionSheet.lock(); }
    // The movie's report page, presented by the drawer holding the screen.
    void openReportProblemPage();

    std::shared_ptr<UIButton> descriptionButton() const { return _descriptionButton.lock(); }
    std::shared_ptr<UILabel> descriptionLabel() const { return _descriptionLabel.lock(); }
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override;

protected:
    std::shared_ptr<UIViewController> detailsControllerForArtwork(
        const std::shared_ptr<ArtworkEntity>& artwork) override;
    void fillDescription() override;
    std::string deviceWord() const override { return "iPhone"; }
    CGFloat seeAlsoHeaderExtraHeight() const override { return 36; }
    CGFloat seeAlsoTitleFontSize() const override { return 12; }

private:
    bool _canReportProblem = false;
    std::weak_ptr<UIActionSheet> _actionSheet;
    std::weak_ptr<UIButton> _descriptionButton;
    std::weak_ptr<UILabel> _descriptionLabel;
};
