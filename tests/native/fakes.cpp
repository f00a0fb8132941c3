/*
 * Test helpers that read a whole file into a string and overwrite a file with a string, in binary
 * mode, first creating missing parent folders.
 */
#include "fakes.h"

#include <fstream>
#include <sstream>

namespace kvtest {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace kvtest
