// Writing table files from Python: open_database, its tables, their rows.
#include "python/src/module.h"

int addWriterTypes(PyObject *)
{
    return 0;
}
