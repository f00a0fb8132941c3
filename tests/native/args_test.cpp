/*
 * Table-driven tests of the argument helpers. They pin down that position 0, the program path,
 * never counts; that hasArg compares flags case-insensitively with Unicode case folding but no
 * trimming; that argValue takes the trimmed argument after the first match; that roleFlag reads
 * only position 1 with exact case; and how roleFromExecutableName maps the last path element to a
 * role.
 */
#include "core/args.h"

#include <gtest/gtest.h>

namespace {

using kv::Args;

// One row: the argument list, the flag sought and whether hasArg should find it.
struct HasArgCase {
    Args args;
    std::string flag;
    bool expected;
};

TEST(HasArg, MatchesAnyPositionIgnoringCaseButNotTheProgramPath) {
    const HasArgCase cases[] = {
        {{"setup.exe", "--check-update"}, "--check-update", true},
        {{"setup.exe", "--silent", "--CHECK-UPDATE"}, "--check-update", true},
        {{"setup.exe", "x", "y", "--Check-Update"}, "--check-update", true},
        {{"--check-update"}, "--check-update", false},  // position 0 is the program path
        {{"setup.exe", " --check-update"}, "--check-update", false},  // not trimmed
        {{"setup.exe", "--check-updates"}, "--check-update", false},
        {{"setup.exe", "--chec\xE2\x84\xAA-update"},
         "--check-update",
         true},  // Kelvin sign folds to k
        {{"setup.exe"}, "--silent", false},
        {{}, "--silent", false},
    };
    for (const auto& c : cases) {
        // Failure output names the flag and the list size, which identifies the row.
        EXPECT_EQ(kv::hasArg(c.args, c.flag), c.expected) << c.flag << " in " << c.args.size();
    }
}

// One row: the arguments and the value argValue should return for --resume-role.
struct ArgValueCase {
    Args args;
    std::string expected;
};

TEST(ArgValue, TakesTheTrimmedFollowingArgumentOfTheFirstMatch) {
    const ArgValueCase cases[] = {
        {{"s", "--resume-role", "customer"}, "customer"},
        {{"s", "--RESUME-ROLE", "  staff \t"}, "staff"},
        {{"s", "--resume-role"}, ""},                      // flag stands last
        {{"s", "--resume-role", "--silent"}, "--silent"},  // the next argument, whatever it is
        {{"s", "--resume-role", "a", "--resume-role", "b"}, "a"},
        {{"--resume-role", "x"}, ""},  // position 0 never matches
        {{"s", "--check-update", "--silent"}, ""},
        {{"s", "--resume-role", ""}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kv::argValue(c.args, "--resume-role"), c.expected);
    }
}

// One row: the arguments and the role flag expected, empty when none applies.
struct RoleFlagCase {
    Args args;
    std::string expected;
};

TEST(RoleFlag, OnlyTheFirstArgumentCountsAndCaseMatters) {
    const RoleFlagCase cases[] = {
        {{"s", "--customer"}, "--customer"},
        {{"s", "--staff", "--customer"}, "--staff"},
        {{"s", "--autoconnect"}, "--autoconnect"},
        {{"s", "--pos"}, "--pos"},
        {{"s", "--launch-staff"}, "--launch-staff"},
        {{"s", "--CUSTOMER"}, ""},
        {{"s", "--silent", "--customer"}, ""},  // second position is ignored
        {{"s", "--customer "}, ""},
        {{"--customer"}, ""},
        {{"s"}, ""},
    };
    for (const auto& c : cases) {
        // Prints the second argument to identify the row; the size check keeps one-element lists
        // like {"s"} from indexing past the end.
        EXPECT_EQ(kv::roleFlag(c.args), c.expected) << (c.args.size() > 1 ? c.args[1] : "");
    }
}

struct NameCase {
    std::string path;
    std::string expected;
};

// Matching is on the lower-cased last element, so a folder named customer has no effect. The exact
// staff copy name gives --launch-staff while a name merely containing staff gives --staff; a name
// with both customer and staff gives --customer because that row comes first; an empty path or one
// ending in a separator gives no role.
TEST(RoleFromExecutableName, FirstMatchingRowOfTheLowerCasedFileName) {
    const NameCase cases[] = {
        {R"(C:\Users\a\AppData\Local\KaveloRemote\Staff\KAVELOREMOTE-Staff.exe)", "--launch-staff"},
        {R"(C:\x\kaveloremote-staff.exe)", "--launch-staff"},
        {R"(C:\x\KaveloRemote-Staff (1).exe)", "--staff"},  // not exactly the staff copy
        {R"(C:\Downloads\KAVELOREMOTE_Setup_CUSTOMER.exe)", "--customer"},
        {R"(C:\Downloads\Customer-Staff.exe)", "--customer"},  // first row wins
        {R"(C:\Downloads\setup-Operator.exe)", "--staff"},
        {R"(C:\Downloads\AutoConnect.exe)", "--autoconnect"},
        {R"(C:\Downloads\setup-auto-connect.exe)", "--autoconnect"},
        {R"(C:\Downloads\POS-Agent-setup.exe)", "--autoconnect"},
        {R"(C:\Downloads\pos.exe)", ""},
        {R"(C:\customer\KAVELOREMOTE_Setup.exe)", ""},  // only the last element counts
        {R"(C:\x\KAVELOREMOTE_Setup.exe)", ""},
        {"/home/u/Setup-customer.exe", "--customer"},
        {"C:\\x\\\xEA\xB3\xA0\xEA\xB0\x9D-CUSTOMER.exe", "--customer"},  // Korean prefix
        {"C:\\x\\\xE2\x84\xAA"
         "aveloremote-staff.exe",
         "--launch-staff"},  // Kelvin sign lowers to k
        {"", ""},            // unknown path
        {R"(C:\dir\)", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kv::roleFromExecutableName(c.path), c.expected) << c.path;
    }
}

}  // namespace
