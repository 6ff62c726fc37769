// A rowid table has its rowid under three names, rowid, _rowid_ and oid,
// unless a column of its own takes the name: both tools reach the rowid by
// the first name left, so they agree on it.
#ifndef TOOLS_COMMON_ROWID_NAME_H
#define TOOLS_COMMON_ROWID_NAME_H

#include <string>
#include <vector>

// The first of rowid, _rowid_ and oid that none of columns takes (ASCII
// case aside, as SQLite matches names); 0 when every one is a column's.
const char *rowidName(const std::vector<std::string> &columns);

#endif
