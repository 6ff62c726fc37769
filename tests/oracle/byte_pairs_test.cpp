// Every byte pair through the library's text columns, against the oracle:
// for each lead and trail byte, a text holding the two at the edges of a
// 16-, 32- and 64-byte block, at a shift that moves with the pair, in a
// quoted plain column and in two escaped ones (one with a list that names
// trail bytes, one with none). Wherever a code path classifies a block of
// bytes at once, a trail it takes for a stop, or a pair it splits, shows
// here as a difference from the oracle's bytes.
#include "ascii_server.h"
#include "tests/oracle/format_oracle.h"
#include "tests/oracle/library_table.h"
#include "tests/runner/case_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// '.' neither starts nor completes a pair, nor needs a step: each pair of
// the text is judged by its two bytes alone.
const char FILLER = '.';

// The pair at shift, shift + 15, shift + 31 and shift + 63: across the
// text's own block edges, and with the shift across those of memory. A
// trail of 0 ends the text right after a lone lead byte.
std::string textWithPair(unsigned lead, unsigned trail)
{
    size_t shift = (lead * 7 + trail) % 64;
    std::string text(shift, FILLER);
    if (trail == 0)
        return text + (char)lead;
    const size_t gaps[] = {13, 14, 30, 0};
    for (size_t gap : gaps) {
        text += (char)lead;
        text += (char)trail;
        text += std::string(gap, FILLER);
    }
    return text;
}

OracleCall column(OracleCallKind kind, const std::string &text, int32_t quoted, const char *from, const char *to)
{
    OracleCall c;
    c.kind = kind;
    c.text.bytes = text;
    c.number = quoted;
    if (from) {
        c.from.bytes = from;
        c.to.bytes = to;
    }
    return c;
}

// Listed: bytes that complete pairs (and one that never does, 0xFF),
// replaced or dropped, and the TAB.
const char LISTED_FROM[] = "@a~\x80\xa1\xfe\xff\t";
const char LISTED_TO[] = "A\x01T\x01" "bcdt";

TEST(BytePairs, EveryLeadAndTrailInEveryTextColumnAreTheOraclesBytes)
{
    std::vector<OracleCall> calls;
    OracleCall c;
    c.kind = ORACLE_OPEN;
    calls.push_back(c);
    c = OracleCall();
    c.kind = ORACLE_CREATE_TABLE;
    c.file = "t.csv";
    calls.push_back(c);
    for (unsigned lead = 0x01; lead <= 0xFF; lead++)
        for (unsigned trail = 0x00; trail <= 0xFF; trail++) {
            std::string text = textWithPair(lead, trail);
            c = OracleCall();
            c.kind = ORACLE_NUM_COLUMN; // names the row in a failure's bytes
            c.number = (int32_t)(lead << 8 | trail);
            calls.push_back(c);
            calls.push_back(column(ORACLE_STR_COLUMN, text, 1, nullptr, nullptr));
            calls.push_back(column(ORACLE_REPLACE_COLUMN, text, 1, LISTED_FROM, LISTED_TO));
            calls.push_back(column(ORACLE_REPLACE_COLUMN, text, 0, "", ""));
            c = OracleCall();
            c.kind = ORACLE_SEND_ROW;
            calls.push_back(c);
        }
    OracleSetup setup;
    setup.message = "exists: %s";
    OracleOutcome expected = runOracle(setup, calls);

    char folder[] = "/tmp/ascii-pairs-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string bytes, error;
    ASSERT_TRUE(libraryTable(calls, folder, &bytes, &error)) << error;
    rmdir(folder);
    // The bytes before a difference hold the row's number, lead * 256 + trail.
    EXPECT_EQ(differenceFrom(expected.files["t.csv"], bytes), "");
}

} // namespace
