// The name a parameterized case test shows: the case file's stem, "__",
// the case's name, every other character than a letter or digit an
// underscore. Names are unique within a file; the stem keeps them apart
// across files. Loaded is any record whose c points at a case with a file
// and a name.
#ifndef TESTS_RUNNER_CASE_NAME_H
#define TESTS_RUNNER_CASE_NAME_H

#include <ctype.h>
#include <string>

#include <gtest/gtest.h>

template <typename Loaded>
std::string caseName(const testing::TestParamInfo<Loaded> &info)
{
    std::string stem = info.param.c->file.substr(0, info.param.c->file.rfind('.'));
    std::string name = stem + "__" + info.param.c->name;
    for (char &c : name)
        if (!isalnum((unsigned char)c))
            c = '_';
    return name;
}

#endif
