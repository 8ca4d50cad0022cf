/*
 * Dialog 455 edits AppState::nameBuffer: init copies it into the edit field, and OK writes back
 * the edited text cut to 63 characters. askForName runs the dialog modally and is true only when
 * it ends with kNameAccepted.
 */
#include "ui/st_browser/invalid_name.h"

namespace df {

void InvalidNameDialog::init() { win_.setText(invid::Name, app_.st.nameBuffer); }

int InvalidNameDialog::command(int id, int /*code*/) {
    switch (id) {
    case invid::Ok: {
        std::string name = win_.text(invid::Name);
        if (name.size() > kMaxEditedName) name.resize(kMaxEditedName);
        app_.st.nameBuffer = name;
        win_.endDialog(kNameAccepted);
        return 1;
    }
    case invid::Cancel: win_.endDialog(kNameRefused); return 1;
    default: return 0;
    }
}

bool askForName(App& app) { return app.host.modalDialog(kDialogInvalidName) == kNameAccepted; }

}  // namespace df
