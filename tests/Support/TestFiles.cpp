/*
 * Reads and writes whole files as raw bytes. Neither call reports failure: an unreadable file
 * reads as empty, and a failed write is silent.
 */
#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    auto parent = std::filesystem::path(path).parent_path();
    std::error_code ec;
    // Folder errors go into ec and are ignored; the write below then just fails.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::ofstream(path, std::ios::binary) << bytes;
}
