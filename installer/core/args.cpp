/*
 * Matches installer flags against a UTF-8 argument vector and never looks at index 0. Presence
 * flags and valued flags ignore case. A role flag counts only when it sits at index 1 and matches
 * exactly. The entry falls back to roleFromExecutableName when there is no such flag, and that
 * function maps the executable's file name to the same flag texts.
 */
#include "core/args.h"

#include "core/text.h"

namespace kv {

bool hasArg(const Args& args, const std::string& flag) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (equalFold(args[i], flag))
            return true;
    }
    return false;
}

std::string argValue(const Args& args, const std::string& flag) {
    // Stopping at i + 1 < size keeps the value in range, so a flag in the last position counts as
    // absent: {prog, "--resume-role"} yields the empty text.
    for (size_t i = 1; i + 1 < args.size(); ++i) {
        if (equalFold(args[i], flag))
            return trimSpace(args[i + 1]);
    }
    return "";
}

std::string roleFlag(const Args& args) {
    static const char* const kRoleFlags[] = {"--customer", "--staff", "--autoconnect", "--pos",
                                             "--launch-staff"};
    if (args.size() < 2)
        return "";
    for (const char* flag : kRoleFlags) {
        if (args[1] == flag)
            return flag;
    }
    return "";
}

// The checks run in order, so a name containing both "customer" and "staff" gives "--customer".
// Only the exact staff executable name selects "--launch-staff"; any other name containing "staff"
// installs instead.
std::string roleFromExecutableName(const std::string& executablePath) {
    size_t slash = executablePath.find_last_of("/\\");
    std::string name =
        toLower(slash == std::string::npos ? executablePath : executablePath.substr(slash + 1));
    if (name.empty())
        return "";
    auto contains = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (name == "kaveloremote-staff.exe")
        return "--launch-staff";
    if (contains("customer"))
        return "--customer";
    if (contains("staff") || contains("operator"))
        return "--staff";
    if (contains("autoconnect") || contains("auto-connect") || contains("pos-agent")) {
        return "--autoconnect";
    }
    return "";
}

}  // namespace kv
