/* A host written in C: the public header compiles as C, and the shared
 * library exports what a host calls. Exports one small table and checks
 * its bytes. */
#include "ascii_server.h"

#include <stdio.h>
#include <string.h>

/* Takes one table through the server, from the string module and the open to the cleanup, then
   reads the file back. A failed check is counted and the run goes on; the count sets the exit
   status. */
static int failures;

static void check(int good, const char *what)
{
    if (!good) {
        printf("FAILED: %s\n", what);
        failures++;
    }
}

int main(void)
{
    /* The row 1,"a" and CR LF: the number bare, the text in quotes. */
    static const unsigned char expected[] = {0x31, 0x2C, 0x22, 0x61, 0x22, 0x0D, 0x0A};
    const char *name = "c_host_table.csv";
    AsciiHostString message = {HOST_MESSAGE_ID, "%s exists"};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    DatabaseHandle db;
    unsigned char bytes[64];
    size_t got;
    FILE *file;

    /* A file left by an earlier run could otherwise pass for this one's. */
    remove(name);
    check(module != 0, "string module");
    ascii_set_rc_handle(module);
    check(ascii_serverVersion() == SERVER_VERSION, "version");
    check(ascii_serverInit(0) == SERVER_OK, "init");
    db = ascii_serverOpenDatabase(0, 0, 0, 0);
    check(db != 0, "open");
    check(ascii_serverCreateTable(db, name, 0, 2) == SERVER_OK, "create");
    check(ascii_serverSetNumColumn(db, 1) == SERVER_OK, "number");
    check(ascii_serverSetStrColumn(db, "a", 1) == SERVER_OK, "text");
    check(ascii_serverSendRow(db) == SERVER_OK, "row");
    check(ascii_serverCloseTable(db) == SERVER_OK, "close table");
    check(ascii_serverCloseDatabase(db) == SERVER_OK, "close database");
    check(ascii_serverCleanup() == SERVER_OK, "cleanup");
    /* The server keeps this handle, so it is cleared before its module is destroyed. */
    ascii_set_rc_handle(0);
    ascii_hostDestroyStringModule(module);

    /* Binary mode, so that CR LF is not translated on Windows. */
    file = fopen(name, "rb");
    check(file != NULL, "the table file exists");
    if (file) {
        /* The buffer holds more than the 7 expected bytes, so a longer file shows in got. */
        got = fread(bytes, 1, sizeof bytes, file);
        fclose(file);
        check(got == sizeof expected && memcmp(bytes, expected, got) == 0, "the table file's bytes");
    }
    remove(name);
    if (failures == 0)
        printf("C host: all well\n");
    return failures ? 1 : 0;
}
