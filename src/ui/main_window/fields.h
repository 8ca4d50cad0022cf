// The main window's fields and lines as the commands use them.
#pragma once

#include <string>

#include "ui/main_window/app.h"
#include "ui/main_window/ids.h"

namespace df {

// A field's number (empty or non-numeric reads as 0).
int readField(Window& w, int id);
void writeField(Window& w, int id, int value);

// The three fields of one geometry group.
struct GeometryFields {
    int spt, cyls, sides;
};
constexpr GeometryFields kFloppyFields{id::FloppySpt, id::FloppyCyl, id::FloppySides};
constexpr GeometryFields kImageFields{id::ImageSpt, id::ImageCyl, id::ImageSides};

Geometry readGeometry(Window& w, const GeometryFields& f);
void writeGeometry(Window& w, const GeometryFields& f, const Geometry& g);

// Info line n (1 to 4).
void setInfo(Window& w, int line, const std::string& text);
void clearInfo(Window& w);

}  // namespace df
