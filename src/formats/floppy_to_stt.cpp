// Floppy to STT: scans every track of the floppy for its ID fields, reads
// exactly the sectors found and keeps them with their IDs in an STT file, so
// that unusual numbering, interleave and sector counts survive.
#include <cstring>

#include "app/fields.h"
#include "floppy/drive.h"
#include "imaging/sector_lines.h"
#include "formats/stt.h"
#include "formats/stt_commands.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {


// The table layout of the file: which collected record each table index
// (side x cylinders + cylinder) takes. Records are collected side by side,
// so the record of cylinder c on side s is number s x `cyls` + c.
struct SttLayout {
    int cyls = 0, sides = 0;
    std::vector<std::size_t> order;
};

SttLayout layoutFor(int headerCyls, int headerSides, int cyls) {
    SttLayout l{headerCyls, headerSides, {}};
    for (int s = 0; s < headerSides; ++s)
        for (int c = 0; c < headerCyls; ++c)
            l.order.push_back(static_cast<std::size_t>(s) * static_cast<std::size_t>(cyls) +
                              static_cast<std::size_t>(c));
    return l;
}

// The layout of a run that stopped before track (`cyl`, `side`) was stored.
// Only whole cylinders of every side listed can be told by the file, so an
// abort keeps what was read in the shape that holds the most tracks: on side
// 0, the cylinders read as a single-sided image; on side 1, either the
// cylinders read on both sides or the whole of side 0 as a single-sided
// image, whichever holds more (both sides when they hold the same).
SttLayout abortedLayout(int cyl, int side, int cyls) {
    if (side == 0) return layoutFor(cyl, 1, cyls);
    if (2 * cyl >= cyls) return layoutFor(cyl, 2, cyls);
    return layoutFor(cyls, 1, cyls);
}

}  // namespace

void floppyToStt(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    w.setBitmap(id::FloppyToStt, bmp::FloppyToSttPressed);
    st.busy = true;

    const auto finish = [&] {
        st.busy = false;
        w.setCursor(Cursor::Arrow);
        w.setBitmap(id::FloppyToStt, bmp::FloppyToStt);
    };

    const int cyls = readField(w, id::FloppyCyl);
    const int sides = readField(w, id::FloppySides);
    st.geometry.cyls = cyls;
    st.geometry.sides = sides;
    // The file holds cylinders and sides in one byte each, and a drive has
    // two heads: anything else is no geometry to image.
    if (cyls < 1 || cyls > 255 || sides < 0 || sides > 2) return finish();

    FileDialogSpec dialog;
    dialog.filters = {{"STT img. files (*.STT)", "*.STT"}, {"All Files (*.*)", "*.*"}};
    dialog.defaultExtension = "STT";
    dialog.flags = ofn::Explorer | ofn::FileMustExist | ofn::HideReadOnly | ofn::OverwritePrompt;
    const std::optional<std::string> path = app.host.saveFile(dialog);
    if (!path) return finish();

    w.repaint();
    setInfo(w, 1, " ");
    w.progressRange(0, cyls * sides);
    w.progressPos(0);
    w.progressSetStep(1);
    setInfo(w, 4, "Reading from floppy... Right click to abort ");

    SttImageWriter image;
    SttLayout layout = layoutFor(cyls, sides, cyls);
    {
        std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA);
        app.floppy.seekCache = kSeekCacheNone;  // the head moves
        const auto noFloppy = [&] {
            setInfo(w, 1, "Floppy inside?");
            setInfo(w, 4, " ");
            finish();
        };
        if (!dev) return noFloppy();
        fdSetRate(*dev, app.floppy.rate);
        TransferBuffer buf(kSectorBytes);

        bool aborted = false;
        for (int s = 0; s < sides && !aborted; ++s) {
            for (int c = 0; c < cyls; ++c) {
                fdSeek(*dev, c, s);
                ScanResult scan;
                if (!fdScan(*dev, s, scan)) return noFloppy();  // nothing is written
                const std::string line = scanLine(c, s, scan.headers);
                if (pollAbort(app, true)) {
                    layout = abortedLayout(c, s, cyls);
                    aborted = true;
                    break;
                }
                w.setText(id::ScanInfo, line);

                std::vector<std::vector<std::uint8_t>> data;
                for (const IdHeader& id : scan.headers) {
                    ReadWriteParams& rw = app.floppy.rw;
                    rw.flags = kFlagsMfm;
                    // Always 512 bytes, whatever the ID's size code.
                    rw.target(s, id.cyl, id.head, id.sector, id.sector + 1, 2);
                    rw.gap = 10;
                    rw.datalen = 0xFF;
                    // Cleared first, so that a failed read keeps what the
                    // driver delivered for this sector and never the data
                    // of the one before.
                    std::memset(buf.data(), 0, kSectorBytes);
                    if (!fdRead(*dev, rw, buf.data(), kSectorBytes))
                        setInfo(w, 1, readErrorLine(c, s, id.sector, app.floppy.error()));
                    data.emplace_back(buf.data(), buf.data() + kSectorBytes);
                }
                image.addTrack(scan.headers, data);
                w.progressStep();
            }
        }
    }

    // Written only now and in one go: a failure leaves no half-written file.
    const std::vector<std::uint8_t> bytes = image.build(layout.cyls, layout.sides, layout.order);
    const bool saved = !bytes.empty() && writeFileAtomic(*path, bytes);
    setInfo(w, 4, std::to_string(saved ? layout.cyls * layout.sides : 0) + " tracks saved to STT file");
    finish();
}

}  // namespace df
