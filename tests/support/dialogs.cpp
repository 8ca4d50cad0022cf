/*
 * Checks a FileDialogRequest field by field. The filter count is asserted because ASSERT_EQ
 * returns from this function on failure, so both filters are indexed only when there are exactly
 * two; each later mismatch is a separate, non-fatal failure.
 */
#include "support/dialogs.h"

#include <gtest/gtest.h>

namespace df::test {

void expectFileDialog(const FileDialogRequest& dialog, const std::string& label, const std::string& patterns,
                      const std::string& defaultExtension, unsigned flags) {
    ASSERT_EQ(dialog.filters.size(), 2u);
    EXPECT_EQ(dialog.filters[0].label, label);
    EXPECT_EQ(dialog.filters[0].patterns, patterns);
    EXPECT_EQ(dialog.filters[1].label, "All Files (*.*)");
    EXPECT_EQ(dialog.filters[1].patterns, "*.*");
    EXPECT_EQ(dialog.defaultExtension, defaultExtension);
    EXPECT_EQ(dialog.initialName, "");
    EXPECT_EQ(dialog.flags, flags);
}

}  // namespace df::test
