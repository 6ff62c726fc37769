// The extension module _ascii_server: its init, and the exception classes
// the other parts raise. The public names are re-exported by the package
// (ascii_server/__init__.py), whose pure-Python parts say what reads
// better in Python.
#include "python/src/module.h"

PackageErrors packageErrors;

static PyModuleDef moduleDef = {
    PyModuleDef_HEAD_INIT,
    "_ascii_server",
    "The table export library and the table file reader, at C speed. Use the package ascii_server.",
    -1,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

PyObject *classOfModule(PyObject *module, const char *name)
{
    PyObject *found = PyObject_GetAttrString(module, name);
    if (!found)
        return nullptr;
    Py_DECREF(found); // the module holds it for as long as it is loaded
    return found;
}

PyMODINIT_FUNC PyInit__ascii_server(void)
{
    // The classes are Python's own (ascii_server/errors.py): their
    // attributes and messages read better there.
    PyObject *errors = PyImport_ImportModule("ascii_server.errors");
    if (!errors)
        return nullptr;
    packageErrors.error = classOfModule(errors, "Error");
    packageErrors.writeError = classOfModule(errors, "WriteError");
    packageErrors.rowLengthError = classOfModule(errors, "RowLengthError");
    packageErrors.overwriteCancelled = classOfModule(errors, "OverwriteCancelled");
    packageErrors.readError = classOfModule(errors, "ReadError");
    bool found = packageErrors.error && packageErrors.writeError && packageErrors.rowLengthError &&
                 packageErrors.overwriteCancelled && packageErrors.readError;
    if (!found) {
        Py_DECREF(errors);
        return nullptr;
    }
    // The module keeps the errors module alive, and with it the classes.
    PyObject *module = PyModule_Create(&moduleDef);
    if (!module || PyModule_AddObject(module, "_errors", errors) < 0) {
        Py_XDECREF(module);
        Py_DECREF(errors);
        return nullptr;
    }
    if (addWriterTypes(module) < 0 || addReaderTypes(module) < 0 || addCatalogue(module) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
    return module;
}
