#include "Factories/MenuControllersFactory.h"

#include "Controllers/Common/Files/FilesViewController.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/Parent/UIViewControllerExtended.h"

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::moviesListNavigationController() {
    return std::make_shared<UINavigationControllerExtended>(std::make_shared<UIViewControllerExtended>());
}

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::filesNavigationController() {
    return std::make_shared<UINavigationControllerExtended>(std::make_shared<FilesViewController>());
}
