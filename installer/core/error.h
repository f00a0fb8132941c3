// Errors are values: an empty text is success, anything else is the message for the user.
#pragma once

#include <string>

namespace kv {

using Error = std::string;

// True when the error carries a message (an empty text means success).
inline bool failed(const Error& e) {
    return !e.empty();
}

}  // namespace kv
