// The bash completion script of diskferry-cli, built from the verb table:
// the verbs, the words after a group's name ("zx ls"), each verb's options;
// file names where an operand goes.
#pragma once

#include <iosfwd>

namespace df::cli {

void writeBashCompletion(std::ostream& out);

}  // namespace df::cli
