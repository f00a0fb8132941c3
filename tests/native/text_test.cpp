#include "core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  abc \r\n", "abc"},
        {"\t a b \t", "a b"},
        {"\xE3\x80\x80"
         "코드\xC2\xA0",
         "코드"},  // ideographic and no-break spaces
        {"", ""},
        {" \r\n\t ", ""},
        {"a\r\nb", "a\r\nb"},
        {"\xFF x \xFF", "\xFF x \xFF"},  // invalid bytes are not white space
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::trimSpace(c.first), c.second);
}

TEST(EqualFold, IgnoresCaseAcrossScripts) {
    EXPECT_TRUE(kv::equalFold("--Check-Update", "--check-update"));
    EXPECT_TRUE(kv::equalFold("\xC3\x84", "\xC3\xA4"));         // Ä ä
    EXPECT_TRUE(kv::equalFold("\xD0\x9F", "\xD0\xBF"));         // П п
    EXPECT_TRUE(kv::equalFold("--\xC5\xBFilent", "--silent"));  // long s folds to s
    EXPECT_FALSE(kv::equalFold("--silent", "--silen"));
    EXPECT_FALSE(kv::equalFold("\xC4\xB0", "i"));  // dotted capital I has no simple fold
    EXPECT_FALSE(kv::equalFold("\xFF", "\xFE"));
    EXPECT_TRUE(kv::equalFold("", ""));
}

TEST(TrimCompilerOutput, KeepsTheLast1200BytesOfTheTrimmedOutput) {
    EXPECT_EQ(kv::trimCompilerOutput("  error CS1002\r\n"), "error CS1002");

    std::string longOutput = "\r\n" + std::string(1000, 'a') + std::string(1200, 'b') + "\r\n";
    EXPECT_EQ(kv::trimCompilerOutput(longOutput), std::string(1200, 'b'));

    std::string exact(1200, 'x');
    EXPECT_EQ(kv::trimCompilerOutput(exact), exact);
}

TEST(TrimCompilerOutput, NeverStartsInsideACharacter) {
    // "가" is three bytes; with one trailing ASCII byte the 1200-byte cut falls one byte into a
    // character, which is skipped whole.
    std::string korean;
    for (int i = 0; i < 401; ++i)
        korean += "\xEA\xB0\x80";
    korean += "z";
    std::string tail = kv::trimCompilerOutput(korean);
    EXPECT_EQ(tail.size(), 1198u);
    EXPECT_EQ(static_cast<unsigned char>(tail[0]), 0xEA);
    EXPECT_EQ(tail.back(), 'z');
}

}  // namespace
