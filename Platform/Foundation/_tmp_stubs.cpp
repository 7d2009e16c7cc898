#include "NSFileManager.h"
#include "NSUserDefaults.h"
void NSFileManager::setSandboxRoot(const std::string&) {}
void NSUserDefaults::resetStandardUserDefaults() {}
std::string NSFileManager::defaultSandboxRoot() { return "/tmp"; }
