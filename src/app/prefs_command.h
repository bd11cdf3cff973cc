#pragma once
// `slipstream prefs ...`: reads and edits the save from the command line.
//
//   list [--json]              every key, sorted: `key<TAB>type<TAB>value` lines (a tab, newline,
//                              carriage return or backslash in a key or string shows as \t \n \r
//                              \\), or one JSON object key -> {"type": ..., "value": ...}
//   get KEY                    the value as stored, on one line
//   set KEY int|float|string VALUE
//   delete KEY
//   clear                      removes every key
//
// Exit codes: 0 done; 1 the key is absent (get, delete), or the save could not be opened or
// written; 2 a usage error (unknown subcommand, wrong number of words, unknown type, a VALUE that
// is not exactly a number of that type). Errors are one line on stderr starting "slipstream: ".
#include <string>
#include <vector>

namespace app {

// `args` are the words after `prefs`; `dataDir` is the directory holding the save.
int RunPrefsCommand(const std::vector<std::string>& args, const std::string& dataDir);

}  // namespace app
