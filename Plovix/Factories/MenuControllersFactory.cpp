/*
 * Builds menu navigation stacks. Each list-style section instantiates the listNavigationController
 * template with its phone and pad screen classes. Files and queue wrap their single class
 * directly. Every call default-constructs a new root screen and a new
 * UINavigationControllerExtended around it, and nothing is cached, so two calls never share a
 * stack.
 */
#include "Factories/MenuControllersFactory.h"

#include "Categories/UIDevice+Additions.h"
#include "Controllers/Common/Files/FilesViewController.h"
#include "Controllers/Common/Queue/QueueViewController.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/Library/LibraryViewController_iPad.h"
#include "Controllers/iPad/Movies/MoviesListViewController_iPad.h"
#include "Controllers/iPad/Music/MusicListViewController_iPad.h"
#include "Controllers/iPad/Shows/ShowsListViewController_iPad.h"
#include "Controllers/iPad/Updates/UpdatesViewController_iPad.h"
#include "Controllers/iPhone/Library/LibraryViewController_iPhone.h"
#include "Controllers/iPhone/Movies/MoviesListViewController_iPhone.h"
#include "Controllers/iPhone/Music/MusicListViewController_iPhone.h"
#include "Controllers/iPhone/Shows/ShowsListViewController_iPhone.h"
#include "Controllers/iPhone/Updates/UpdatesViewController_iPhone.h"

namespace {
// The phone class is the first template argument and the pad class the second; swapping them at a
// call site would show each device the other's layout. Both classes must be default-constructible
// and convertible to std::shared_ptr<UIViewController>.
template <typename PhoneScreen, typename PadScreen>
std::shared_ptr<UINavigationControllerExtended> listNavigationController() {
    std::shared_ptr<UIViewController> screen;
    // isIPad is asked on every call, so the class is chosen when the stack is built.
    if (isIPad())
        screen = std::make_shared<PadScreen>();
    else
        screen = std::make_shared<PhoneScreen>();
    // The new screen becomes the root of the new navigation stack.
    return std::make_shared<UINavigationControllerExtended>(screen);
}
}  // namespace

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::moviesListNavigationController() {
    return listNavigationController<MoviesListViewController_iPhone, MoviesListViewController_iPad>();
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::showsListNavigationController() {
    return listNavigationController<ShowsListViewController_iPhone, ShowsListViewController_iPad>();
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::musicListNavigationController() {
    return listNavigationController<MusicListViewController_iPhone, MusicListViewController_iPad>();
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::filesNavigationController() {
    // Files and queue skip the template because one class serves both devices.
    return std::make_shared<UINavigationControllerExtended>(std::make_shared<FilesViewController>());
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::queueNavigationController() {
    return std::make_shared<UINavigationControllerExtended>(std::make_shared<QueueViewController>());
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::libraryNavigationController() {
    // Library and updates use the same phone/pad split as the lists.
    return listNavigationController<LibraryViewController_iPhone, LibraryViewController_iPad>();
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::updatesNavigationController() {
    return listNavigationController<UpdatesViewController_iPhone, UpdatesViewController_iPad>();
}
