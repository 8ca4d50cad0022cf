/*
 * Reads and writes the main window's number fields and Info lines through the window's text. A
 * geometry group is read as spt, cylinders, sides, while fields that are empty or not numbers read
 * as 0.
 */
#include "ui/main_window/fields.h"

#include "util/text.h"

namespace df {

int readField(Window& w, int id) { return parseNumber(w.text(id)); }

void writeField(Window& w, int id, int value) { w.setText(id, std::to_string(value)); }

Geometry readGeometry(Window& w, const GeometryFields& f) {
    return {readField(w, f.spt), readField(w, f.cyls), readField(w, f.sides)};
}

void writeGeometry(Window& w, const GeometryFields& f, const Geometry& g) {
    writeField(w, f.spt, g.spt);
    writeField(w, f.sides, g.sides);
    writeField(w, f.cyls, g.cyls);
}

void setInfo(Window& w, int line, const std::string& text) { w.setText(id::Info1 + line - 1, text); }

void clearInfo(Window& w) {
    for (int line = 1; line <= 4; ++line) setInfo(w, line, "");
}

}  // namespace df
