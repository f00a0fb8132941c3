// The one way installed files are written: through "<target>.new", keeping the displaced
// version as "<target>.previous".
#pragma once

#include <filesystem>

#include "core/error.h"

namespace kv {

// Copies source onto target. The target is untouched unless the final rename fails, and then
// the displaced version is put back where possible.
Error copyReplace(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kv
