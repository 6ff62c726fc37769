// The extension module's parts: each concern adds its types and functions
// to the module in a function of its own, called once by the module's
// init. Each returns 0, or -1 with a Python exception set.
#ifndef PYTHON_SRC_MODULE_H
#define PYTHON_SRC_MODULE_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

// The package's exception classes (ascii_server/errors.py), looked up once
// by the module's init; borrowed from that module, which stays loaded.
struct PackageErrors {
    PyObject *error;              // Error: the base of them all
    PyObject *writeError;         // WriteError: a table file could not be written whole
    PyObject *rowLengthError;     // RowLengthError: a row had another number of values
    PyObject *overwriteCancelled; // OverwriteCancelled: the overwrite prompt said Cancel
    PyObject *readError;          // ReadError: a table file could not be read (line, offset, path)
};

extern PackageErrors packageErrors;

// The class name of a pure-Python module of the package, borrowed: the
// caller keeps the module loaded. Null with an exception set.
PyObject *classOfModule(PyObject *module, const char *name);

int addWriterTypes(PyObject *module);
int addReaderTypes(PyObject *module);
int addCatalogue(PyObject *module);

#endif
