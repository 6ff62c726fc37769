/* An outside host, built against an installed copy of the library (its
 * header and library only, found by CMake's package, pkg-config, or on
 * Windows the archive's import library): calls every export once at least,
 * writes one small table into the folder it is given and checks the file
 * byte for byte. Status 0 when all is as it should be. */
#include <ascii_server.h>

#include <stdio.h>
#include <string.h>

/* -42,"a,b","tab\there \"q\""  CR LF  7,x CR LF y,  CR LF */
static const unsigned char expected[] = {
    0x2D, 0x34, 0x32, 0x2C, 0x22, 0x61, 0x2C, 0x62, 0x22, 0x2C, 0x22, 0x74, 0x61, 0x62, 0x5C, 0x74, 0x68,
    0x65, 0x72, 0x65, 0x20, 0x5C, 0x22, 0x71, 0x5C, 0x22, 0x22, 0x0D, 0x0A, 0x37, 0x2C, 0x78, 0x0D, 0x0A,
    0x79, 0x2C, 0x0D, 0x0A};

static int fail(const char *what)
{
    fprintf(stderr, "install host: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    char name[1024];
    unsigned char got[sizeof expected + 1];
    size_t count;
    FILE *file;
    DatabaseHandle db;
    int ok = 1;

    if (argc != 2)
        return fail("usage: host FOLDER (an empty folder)");
    snprintf(name, sizeof name, "%s/table.csv", argv[1]);
    if (ascii_serverVersion() != SERVER_VERSION)
        return fail("the library's version is not the header's");
    ascii_set_rc_handle(0); /* no box is expected; without a module the library has texts of its own */
    ascii_serverInit(0);
    db = ascii_serverOpenDatabase(0, 0, 0, 0);
    if (!db)
        return fail("no database");
    ok &= ascii_serverAppendExportInit(db, 0) == SERVER_OK; /* no table file yet: writes nothing */
    ok &= ascii_serverCreateTable(db, name, 0, 3) == SERVER_OK;
    ok &= ascii_serverSetNumColumn(db, -42) == SERVER_OK;
    ok &= ascii_serverSetStrColumn(db, "a,b", 1) == SERVER_OK;
    ok &= ascii_serverSetStrReplaceColumn(db, "tab\there \"q\"", 1, "\t", "t") == SERVER_OK;
    ok &= ascii_serverSendRow(db) == SERVER_OK;
    ok &= ascii_serverSetNumCurrCol(db, 0) == SERVER_OK; /* the row's count, 0 already */
    ok &= ascii_serverSetNumColumn(db, 7) == SERVER_OK;
    ok &= ascii_serverSetLongColumn(db, "x\ny") == SERVER_OK;
    ok &= ascii_serverSetStrReplaceColumn(db, "", 0, NULL, NULL) == SERVER_OK;
    ok &= ascii_serverSendRow(db) == SERVER_OK;
    ok &= ascii_serverCloseTable(db) == SERVER_OK;
    ok &= ascii_serverCloseDatabase(db) == SERVER_OK;
    ascii_serverCleanup();
    if (!ok)
        return fail("a call failed");

    file = fopen(name, "rb");
    if (!file)
        return fail("no table file");
    count = fread(got, 1, sizeof got, file);
    fclose(file);
    if (count != sizeof expected || memcmp(got, expected, sizeof expected) != 0)
        return fail("the table file's bytes are not the expected ones");
    printf("install host: library %d, table file as expected\n", (int)ascii_serverVersion());
    return 0;
}
