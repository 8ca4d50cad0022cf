#include "ui/main_window/derived_files.h"

#include <optional>

#include "util/file.h"
#include "util/text.h"

namespace df {

bool mayReplace(Host& host, const std::string& path, const std::string& what, const std::string& title) {
    // A folder of that name is not replaced by anything: the write fails
    // as it would anyway, without a question.
    const std::optional<std::string> existing = existingName(path);
    if (!existing || !regularFileSize(*existing)) return true;
    return host.messageBox(*existing + " already exists.\nReplace it with the " + what + "?", title,
                           BoxIcon::Warning, BoxButtons::YesNoDefaultNo) == BoxAnswer::Yes;
}

bool samePath(const std::string& a, const std::string& b) {
    return equalIgnoringAsciiCase(a, b);
}

std::string logIsImageText(const std::string& imagePath) {
    return "The bad-sector log of " + imagePath +
           " would be the image file itself.\nGive the image another name, or untick Log file.";
}

std::string reportIsSttText(const std::string& sttPath) {
    return "The report of " + sttPath +
           " would replace the STT file itself.\nGive the STT file another extension, such as .STT.";
}

}  // namespace df
