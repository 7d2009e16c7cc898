#pragma once
// The application's version and its own folder.
#include <string>

class NSBundle;

// "CFBundleVersion" of the main bundle, whichever bundle is asked; empty when missing.
std::string appVersion(const NSBundle& bundle);
// The application-support folder with the main bundle's "CFBundleExecutable" appended.
std::string userPath(const NSBundle& bundle);
