#include "core/command_line.h"

namespace kv {

std::string quoteArgument(const std::string& arg) {
    if (arg.empty())
        return "\"\"";
    if (arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;

    // Backslashes are literal unless they precede a quote: then each is doubled, and the
    // closing quote we add counts as such a quote.
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string buildCommandLine(const std::string& program, const std::vector<std::string>& args) {
    // The program name is parsed without escapes; a path holds no quote, so quoting suffices.
    std::string line = program.empty() || program.find_first_of(" \t") != std::string::npos
                           ? "\"" + program + "\""
                           : program;
    for (const std::string& arg : args) {
        line += ' ';
        line += quoteArgument(arg);
    }
    return line;
}

}  // namespace kv
