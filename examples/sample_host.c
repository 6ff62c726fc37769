/* sample_host: a small host that exports two sample tables into a folder
 * (out/ unless one is named), the way a modelling application drives the
 * library: resource module, init, open, per table create / rows / close,
 * close, cleanup. Existing files are replaced without asking. */
#include "ascii_server.h"

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

/* Stands in for a user at the library's message boxes: the text goes to stderr and the answer
   follows from the buttons alone, which the mask picks out of style. */
static int32_t answerBox(void *userData, const char *text, const char *caption, uint32_t style)
{
    (void)userData;
    fprintf(stderr, "%s: %s\n", caption ? caption : "sample_host", text);
    /* The overwrite prompt is the one box with Yes, No and Cancel. */
    return (style & ASCII_BOX_BUTTONS) == ASCII_BOX_YES_NO_CANCEL ? ASCII_ANSWER_YES : ASCII_ANSWER_OK;
}

struct Customer {
    int32_t id;
    const char *name;
    const char *city;
    const char *note;
};

/* The texts cover what a CSV writer must handle: quotes, a comma, a line break inside a value, and
   a NULL note. */
static const struct Customer customers[] = {
    {1, "Ada Lindqvist", "Uppsala", "pays on time"},
    {2, "Bruno \"Bru\" Costa", "Porto", "prefers e-mail, not phone"},
    {3, "Chen Wei", "Shanghai", "two lines:\nsecond line"},
    {4, "Dara O'Neill", "Cork", NULL},
};

struct Order {
    int32_t number;
    int32_t customer;
    int32_t amountCents;
    const char *status;
};

/* The amounts include a negative, a zero and the largest 32-bit number. */
static const struct Order orders[] = {
    {1001, 1, 129900, "shipped"},
    {1002, 2, -2500, "refund"},
    {1003, 3, 0, "open"},
    {1004, 1, 2147483647, "open"},
};

/* Runs one table from create to close, with writeRow supplying row number row. valuesPerRow must
   equal the number of columns writeRow sets before it sends. Returns 0 on success and 1 on
   failure, so that main can combine the results. */
static int exportTable(DatabaseHandle db, const char *folder, const char *table, int32_t valuesPerRow,
                       int (*writeRow)(DatabaseHandle, size_t), size_t rows)
{
    char name[1024];
    size_t row;
    snprintf(name, sizeof name, "%s/%s", folder, table);
    if (ascii_serverCreateTable(db, name, 0, valuesPerRow) != SERVER_OK)
        return 1;
    for (row = 0; row < rows; row++)
        if (writeRow(db, row) != SERVER_OK)
            return 1;
    if (ascii_serverCloseTable(db) != SERVER_OK)
        return 1;
    printf("wrote %s (%u rows)\n", name, (unsigned)rows);
    return 0;
}

/* The columns are set in table order, four to match the count main passes, and then sent as one
   row. The result is that of the send. */
static int writeCustomer(DatabaseHandle db, size_t i)
{
    ascii_serverSetNumColumn(db, customers[i].id);
    ascii_serverSetStrColumn(db, customers[i].name, 1);
    ascii_serverSetStrColumn(db, customers[i].city, 1);
    ascii_serverSetStrColumn(db, customers[i].note, 1);
    return ascii_serverSendRow(db);
}

static int writeOrder(DatabaseHandle db, size_t i)
{
    ascii_serverSetNumColumn(db, orders[i].number);
    ascii_serverSetNumColumn(db, orders[i].customer);
    ascii_serverSetNumColumn(db, orders[i].amountCents);
    ascii_serverSetLongColumn(db, orders[i].status);
    return ascii_serverSendRow(db);
}

int main(int argc, char **argv)
{
    const char *folder = argc > 1 ? argv[1] : "out";
    AsciiHostString message = {HOST_MESSAGE_ID, "The file %s already exists. Replace it?"};
    ModuleHandle module = ascii_hostCreateStringModule(&message, 1);
    DatabaseHandle db;
    int failed = 0;

    /* The result is ignored because the folder may already exist. If it could not be made,
       creating the first table fails and reports it. */
    mkdir(folder, 0777);
    /* The handler and the string module are in place before the library is initialised, so both
       are there for any box it shows. */
    ascii_hostSetMessageHandler(answerBox, NULL);
    ascii_set_rc_handle(module);
    ascii_serverInit(0);
    db = ascii_serverOpenDatabase(0, 0, 0, 0);
    if (!db) {
        fprintf(stderr, "sample_host: no database could be opened\n");
        return 1;
    }
    /* |= rather than || lets the second table be exported even when the first has failed. */
    failed |= exportTable(db, folder, "customers.csv", 4, writeCustomer, sizeof customers / sizeof customers[0]);
    failed |= exportTable(db, folder, "orders.csv", 4, writeOrder, sizeof orders / sizeof orders[0]);
    /* Undoes the setup in reverse: the library is shut down and lets go of the module handle
       before the module itself is destroyed. */
    ascii_serverCloseDatabase(db);
    ascii_serverCleanup();
    ascii_set_rc_handle(0);
    ascii_hostDestroyStringModule(module);
    if (failed)
        fprintf(stderr, "sample_host: the export failed\n");
    return failed;
}
