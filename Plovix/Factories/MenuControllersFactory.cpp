#include "Factories/MenuControllersFactory.h"

#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/Parent/UIViewControllerExtended.h"

std::shared_ptr<UINavigationControllerExtended> MenuControllersFactory::moviesListNavigationController() {
    return std::make_shared<UINavigationControllerExtended>(std::make_shared<UIViewControllerExtended>());
}
