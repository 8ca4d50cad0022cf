// Checks of a file dialog as a command asked the host for it.
#pragma once

#include <string>

#include "ui/ports.h"

namespace df::test {

// The dialog offers exactly two filters, (`label`, `patterns`) and then
// "All Files (*.*)" / "*.*", with default extension `defaultExtension`, an
// empty initial name and the OFN flags `flags`. Each differing field is a
// test failure of its own.
void expectFileDialog(const FileDialogRequest& dialog, const std::string& label, const std::string& patterns,
                      const std::string& defaultExtension, unsigned flags);

}  // namespace df::test
