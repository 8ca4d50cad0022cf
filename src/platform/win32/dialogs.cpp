#include "platform/win32/dialogs.h"

#include "platform/win32/resources/resource.h"
#include "ui/main_window/ids.h"
#include "ui/sam_window/sam_extractor.h"
#include "ui/st_browser/invalid_name.h"
#include "ui/st_browser/st_browser.h"
#include "ui/zx_window/zx_window.h"

namespace df::win32 {

namespace {

// A dialog with no commands of its own: OK and Cancel (Escape, the close
// box) close it with that id.
class PlainDialog : public DialogLogic {
public:
    explicit PlainDialog(Win32Window& w) : w_(w) {}
    INT_PTR command(int id, int) override {
        if (id == IDOK || id == IDCANCEL) {
            w_.endDialog(id);
            return TRUE;
        }
        return FALSE;
    }

private:
    Win32Window& w_;
};

}  // namespace

DialogFactory dialogFactory(int templateId, App& app) {
    switch (templateId) {
    case DF_DLG_ST_BROWSER: return adapt<StBrowserDialog>(app);
    case DF_DLG_INVALID_NAME: return adapt<InvalidNameDialog>(app);
    case DF_DLG_SAM: return adapt<SamExtractorDialog>(app);
    case DF_DLG_ZX: return adapt<ZxTransferDialog>(app);
    // The other file-transfer dialogs are added here as their logic arrives.
    default: break;
    }
    (void)app;
    return [](Win32Window& w) { return std::make_unique<PlainDialog>(w); };
}

}  // namespace df::win32
