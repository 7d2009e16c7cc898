#pragma once
// Whole files in tests.
#include <string>

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes the bytes over the file, making its folder first.
void writeFile(const std::string& path, const std::string& bytes);
