// Reading table files from Python: read, read_raw and the reader object.
#include "python/src/module.h"

int addReaderTypes(PyObject *)
{
    return 0;
}
