/*
 * Tests kv::quoteArgument and kv::buildCommandLine. Beside fixed expected outputs, a round trip
 * joins quoted arguments with spaces and parses them back with a local parser that follows the
 * Windows splitting rules, so quoting the runtime would split differently fails.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace {

// The parsing rules of the C runtime and CommandLineToArgvW for arguments after the program:
// 2n backslashes before a quote give n backslashes and a quote toggle; 2n+1 give n and a literal
// quote; other backslashes are literal; blanks outside quotes separate arguments.
std::vector<std::string> parseArguments(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string arg;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            // Counts a backslash run first, because its meaning depends on whether a quote
            // follows.
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; two and a
                // quote give one backslash and toggle quoting.
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';  // "" inside quotes (newer runtime)
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(backslashes, '\\');
                // The run may stop at a blank outside quotes, which ends the argument and is
                // skipped by the outer loop.
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                    arg += line[i++];
                }
            }
        }
        // Pushed even when empty, so "" parses back to an empty argument.
        out.push_back(arg);
    }
    return out;
}

TEST(QuoteArgument, StandardRules) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"/Create", "/Create"},
        {R"(C:\path\file.exe)", R"(C:\path\file.exe)"},  // backslashes alone stay literal
        {"KAVELOREMOTE 자동 업데이트", "\"KAVELOREMOTE 자동 업데이트\""},
        {"a\tb", "\"a\tb\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir with space\)", R"("C:\dir with space\\")"},  // trailing backslashes doubled
        {R"(a\"b)", R"("a\\\"b")"},
        {R"("C:\Program Files\x.exe" --check-update)",
         R"("\"C:\Program Files\x.exe\" --check-update")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::quoteArgument(c.first), c.second) << c.first;
}

TEST(QuoteArgument, EveryArgumentSurvivesTheRoundTrip) {
    const std::vector<std::string> args = {
        "",   " ",    "plain", "two words", R"(C:\a b\)",  R"(\\server\share\)",   R"(x\\"y)",
        "\"", "\\\"", "end\\", "tab\there", "한글 경로\\", R"("quoted path" rest)"};
    std::string line;
    for (const auto& a : args)
        line += (line.empty() ? "" : " ") + kv::quoteArgument(a);
    EXPECT_EQ(parseArguments(line), args);
}

TEST(BuildCommandLine, ProgramIsQuotedWhenItHasBlanks) {
    // The schtasks path has no blanks, so only the argument with a space is quoted.
    EXPECT_EQ(
        kv::buildCommandLine(R"(C:\Windows\system32\schtasks.exe)", {"/Create", "/TN", "a b"}),
        R"(C:\Windows\system32\schtasks.exe /Create /TN "a b")");
    // An empty argument still appears, as "", so the argument count is kept.
    EXPECT_EQ(kv::buildCommandLine(R"(C:\Program Files\x.exe)", {""}),
              R"("C:\Program Files\x.exe" "")");
}

}  // namespace
