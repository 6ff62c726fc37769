// The reader of the behaviour cases: a case that reads wrongly would test
// nothing, so its texts and its refusals are checked here.
#include "ascii_server.h"
#include "tests/runner/case_file.h"

#include <gtest/gtest.h>

namespace {

// Feeds small case texts to parseCaseFile and looks at the structures that come back. Three tests
// go through parseOk, which reports a refusal but still returns the file, and they check in turn
// the bytes of text tokens, the fields of steps and the nesting of steps inside boxes. The last
// test calls the parser itself, since there a refusal and its message are the wanted result.
CaseFile parseOk(const std::string &text)
{
    CaseFile file;
    std::string error;
    EXPECT_TRUE(parseCaseFile(text, "t.cases", &file, &error)) << error;
    return file;
}

TEST(CaseFile, TextsReadAsTheirBytes)
{
    // The bytes are a std::string so that a NUL can count: the escape row gives its length, 10,
    // for a, space, b, quote, backslash, CR, LF, tab, NUL and 0xFF.
    struct {
        const char *token;
        bool isNull;
        std::string bytes;
    } cases[] = {
        {"\"ab\"", false, "ab"},
        {"\"\"", false, ""},
        {"null", true, ""},
        {"\"a b\\\"\\\\\\r\\n\\t\\x00\\xFf\"", false, std::string("a b\"\\\r\n\t\0\xff", 10)},
        {"hex(61 0D 0a)", false, "a\r\n"},
        {"hex()", false, ""},
        {"\"ab\"*3", false, "ababab"},
        {"\"<\"+\"x\"*2+hex(3E)", false, "<xx>"},
        {"\"a+b*2\"", false, "a+b*2"},
        {"hex(61)+\n    hex(62)+\n\"c\"", false, "abc"},
    };
    for (const auto &c : cases) {
        CaseFile file = parseOk(std::string("case t\n long db ") + c.token + " = OK\nend\n");
        ASSERT_EQ(file.cases.size(), 1u) << c.token;
        const CaseText &text = file.cases[0].steps[0].texts[0];
        // Null and empty both come with no bytes, so only isNull tells them apart.
        EXPECT_EQ(text.isNull, c.isNull) << c.token;
        EXPECT_EQ(text.bytes, c.bytes) << c.token;
    }
}

TEST(CaseFile, StepsCarryTheirArgumentsBoxesAndResults)
{
    CaseFile file = parseOk("module m 2999 \"x %s\"\n"
                            "module m 1 \"other\"\n"
                            "case one linux-only\n"
                            "  rc m\n"
                            "  open db 0x10000 = handle\n"
                            "  create db \"t.csv\" -3 = FAILED\n"
                            "  box \"x t.csv\" \"Tovan\" 0x23 -> cancel\n"
                            "  num 0 7 = 2\n"
                            "  fault write 10\n"
                            "  expect t.csv missing\n"
                            "end\n");
    // Two module lines with the same name add up to one module with two strings.
    ASSERT_EQ(file.modules.size(), 1u);
    EXPECT_EQ(file.modules[0].strings.size(), 2u);
    const Case &c = file.cases[0];
    EXPECT_TRUE(c.linuxOnly);
    // The box line is no step of its own: rc, open, create, num, fault and expect make the six.
    ASSERT_EQ(c.steps.size(), 6u);
    EXPECT_EQ(c.steps[0].moduleName, "m");
    EXPECT_TRUE(c.steps[1].expectsHandle);
    EXPECT_EQ(c.steps[1].numbers[0], 0x10000);
    EXPECT_EQ(c.steps[2].numbers[0], -3);
    // The word FAILED reads as the number 2, the same value that the num step below it gives in
    // digits.
    EXPECT_EQ(c.steps[2].expectedResult, 2);
    ASSERT_EQ(c.steps[2].boxes.size(), 1u);
    EXPECT_EQ(c.steps[2].boxes[0].style, ASCII_BOX_OVERWRITE);
    EXPECT_EQ(c.steps[2].boxes[0].answer, ASCII_ANSWER_CANCEL);
    // A handle written as the number 0 is kept as a raw value, with an empty name.
    EXPECT_EQ(c.steps[3].handleName, "");
    EXPECT_EQ(c.steps[3].rawHandle, 0u);
    EXPECT_EQ(c.steps[4].kind, STEP_FAULT);
    EXPECT_EQ(c.steps[5].kind, STEP_MISSING);
}

TEST(CaseFile, StepsMarkedInsideGoIntoTheBoxAbove)
{
    CaseFile file = parseOk("case nested\n"
                            "  create a \"t.csv\" 0 = OK\n"
                            "  box \"p\" \"Tovan\" 0x23 -> yes\n"
                            "  > num a 1 = FAILED\n"
                            "  > create b \"u.csv\" 0 = OK\n"
                            "  > box \"q\" \"Tovan\" 0x23 -> no\n"
                            "  >> closedb b = FAILED\n"
                            "  > expect t.csv missing\n"
                            "  box \"r\" \"Tovan\" 0 -> ok\n"
                            "  > row a = FAILED\n"
                            "  closedb a = OK\n"
                            "end\n");
    const std::vector<CaseStep> &steps = file.cases[0].steps;
    // Only create a and the last closedb stand at the outer level; everything between them hangs
    // below the create.
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_EQ(steps[0].boxes.size(), 2u); // a box after '>' steps is the same call's next
    const std::vector<CaseStep> &inPrompt = steps[0].boxes[0].inside;
    ASSERT_EQ(inPrompt.size(), 3u);
    EXPECT_EQ(inPrompt[0].call, CALL_NUM);
    EXPECT_EQ(inPrompt[2].kind, STEP_MISSING);
    // Box q follows the nested create b and so belongs to that call, and the >> line goes one
    // level deeper, into q.
    ASSERT_EQ(inPrompt[1].boxes.size(), 1u);
    ASSERT_EQ(inPrompt[1].boxes[0].inside.size(), 1u);
    EXPECT_EQ(inPrompt[1].boxes[0].inside[0].call, CALL_CLOSEDB);
    EXPECT_EQ(inPrompt[1].boxes[0].inside[0].handleName, "b");
    // Having no > mark, box r goes back to the outer create, and the row step after it lands in r,
    // not in the first box.
    ASSERT_EQ(steps[0].boxes[1].inside.size(), 1u);
    EXPECT_EQ(steps[0].boxes[1].inside[0].call, CALL_ROW);
    EXPECT_EQ(steps[1].call, CALL_CLOSEDB);
}

TEST(CaseFile, RefusesWhatIsNotWellFormed)
{
    // The test sees that a text is refused but not for which reason, so a text added here should
    // be well formed apart from the mistake it stands for.
    const char *bad[] = {
        "case a\n",                                   // no end
        "num db 1 = OK\n",                            // outside a case
        "case a\n num db = OK\nend\n",                // too few arguments
        "case a\n num db 1\nend\n",                   // no result
        "case a\n str db \"open 1 = OK\nend\n",       // unclosed quote
        "case a\n long db hex(6) = OK\nend\n",        // half a byte
        "case a\n long db \"\\q\" = OK\nend\n",       // unknown escape
        "case a\n fault open\nend\n",                 // a fault outside a linux-only case
        "case a\n box \"t\" null 0 -> maybe\nend\n",  // a box before any call, and a bad answer
        "case a\n rc nowhere\nend\n",                 // an unknown module
        "case a\n frobnicate db = OK\nend\n",         // an unknown call
        "case a\n > num db 1 = OK\nend\n",           // inside no box
        "case a\n row db = OK\n expect t missing\n > num db 1 = OK\nend\n", // the step above is no call
        "case a\n row db = OK\n box \"t\" null 0 -> ok\n >> num db 1 = OK\nend\n", // two levels down at once
        "case a\n row db = OK\n box \"t\" null 0 -> unshown\n > num db 1 = OK\nend\n", // a box never shown
        "case a\n row db = OK\n box \"t\" null 0 -> ok\n > end\n",   // '>' before end
        "case a\n row db = OK\n box \"t\" null 0 -> ok\n >\nend\n",  // '>' and nothing
        "case a\n row db = OK\n box \"t\" null 0 -> ok\n > rc nowhere\nend\n", // an unknown module inside
    };
    for (const char *text : bad) {
        CaseFile file;
        std::string error;
        EXPECT_FALSE(parseCaseFile(text, "t.cases", &file, &error)) << text;
        // The message must carry the file name that was given to the parser.
        EXPECT_NE(error.find("t.cases"), std::string::npos) << text;
    }
}

} // namespace
