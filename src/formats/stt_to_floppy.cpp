// STT to floppy: formats every track of the floppy with the ID fields kept in
// an STT file and writes the sectors back, at 250 kbit/s.
#include <algorithm>
#include <cstring>

#include "app/fields.h"
#include "floppy/drive.h"
#include "formats/stt.h"
#include "formats/stt_commands.h"
#include "util/text.h"

namespace df {

namespace {

// Tracks at or above this cylinder are left alone when they hold no sector.
constexpr int kFirstSkippedCylinder = 80;

// STT tracks are formatted with gap 3 of a double-density track.
FormatParams formatFor(int side, std::uint8_t size) { return formatRecord(side, size, 0x20); }

}  // namespace

int sttWriteTracks(App& app, FloppyDevice& dev, std::span<const std::uint8_t> file) {
    Window& w = app.win;
    const SttReader reader(file.first(std::min(file.size(), kSttWriteHeadBytes)), file);
    const int cyls = reader.cylinders(), sides = reader.sides();
    w.progressRange(0, cyls * sides);
    w.progressPos(0);
    w.progressSetStep(1);
    TransferBuffer buf(1024);

    int written = 0;
    for (int c = 0; c < cyls; ++c) {
        for (int s = 0; s < sides; ++s) {
            fdSeek(dev, c, s);
            const std::span<const std::uint8_t> record = reader.record(c, s);
            const std::optional<std::vector<SttEntry>> entries = sttTrackEntries(record);
            const std::size_t count = entries ? entries->size() : 0;
            setInfo(w, 2, "Tr: " + std::to_string(c));
            setInfo(w, 3, std::to_string(count) + " sec/tr");

            if (!entries) {
                // A damaged table entry or record says nothing about the
                // track: leave what the floppy holds there and say so.
                // It is passed over but still a step of the run: the bar
                // moves on and a right click is heard.
                setInfo(w, 1, "Tr " + pad2(c) + " Side " + std::to_string(s) + " damaged in STT file.");
                if (pollAbort(app, true)) return written;
                w.progressStep();
                continue;
            }
            if (count == 0) {
                if (c >= kFirstSkippedCylinder) continue;
                // A single size-6 sector leaves no readable 512-byte sector.
                FormatParams fp = formatFor(s, 6);
                fp.headers.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s), 0, 6});
                fdFormat(dev, fp);
            } else {
                const std::uint8_t size = count >= 8 ? 2 : 3;
                const std::size_t bytes = 128u << size;
                FormatParams fp = formatFor(s, size);
                for (const SttEntry& e : *entries)
                    fp.headers.push_back({e.id.cyl, e.id.head, e.id.sector, size});
                fdFormat(dev, fp);

                bool ok = true;
                for (const SttEntry& e : *entries) {
                    // The record may hold fewer bytes than the sector size
                    // (512-byte data under 1024-byte sectors): the rest is
                    // zeros, never bytes from outside the record.
                    std::memset(buf.data(), 0, bytes);
                    const auto data = SttReader::sectorData(record, e.dataOffset, bytes);
                    std::copy(data.begin(), data.end(), buf.data());
                    ReadWriteParams& rw = app.floppy.rw;
                    rw.flags = kFlagsMfm;
                    rw.target(s, e.id.cyl, e.id.head, e.id.sector, e.id.sector + 1, size);
                    rw.gap = 10;
                    rw.datalen = 0xFF;
                    ok = fdWrite(dev, rw, buf.data(), bytes);
                }
                // Only the last write of a track tells.
                if (!ok) {
                    const std::uint32_t err = app.floppy.error();
                    if (err == fderr::WriteProtect) {
                        setInfo(w, 1, "Write protected.");
                        return written;
                    }
                    if (err == fderr::NoDisk) {
                        setInfo(w, 1, "Floppy inside?");
                        return written;
                    }
                    setInfo(w, 1, err == fderr::SectorNotFound ? " RNF error." : " Write error.");
                }
            }
            if (pollAbort(app, true)) return written;
            ++written;
            w.progressStep();
        }
    }
    return written;
}

void sttToFloppy(App& app) {
    AppState& st = app.st;
    Window& w = app.win;
    w.setBitmap(id::SttToFloppy, bmp::SttToFloppyPressed);
    const auto finish = [&] {
        st.busy = false;
        w.setCursor(Cursor::Arrow);
        w.setBitmap(id::SttToFloppy, bmp::SttToFloppy);
    };

    FileDialogSpec dialog;
    dialog.filters = {{"Steem STT img. files (*.STT;)", "*.STT"}, {"All Files (*.*)", "*.*"}};
    dialog.flags = ofn::Explorer | ofn::FileMustExist | ofn::HideReadOnly;
    const std::optional<std::string> path = app.host.openFile(dialog);
    if (!path) return finish();
    const std::optional<std::vector<std::uint8_t>> file = readSttFile(*path);
    if (!file) return finish();

    st.busy = true;
    setInfo(w, 4, "Writing to floppy... Right click to abort ");
    setInfo(w, 1, " ");

    int written = 0;
    {
        std::unique_ptr<FloppyDevice> dev = app.drives.open(kDriveA);
        app.floppy.seekCache = kSeekCacheNone;  // the head moves
        app.floppy.rate = kRate250;
        if (dev) {
            fdSetRate(*dev, app.floppy.rate);
            written = sttWriteTracks(app, *dev, *file);
        } else {
            setInfo(w, 1, "Floppy inside?");
        }
    }
    setInfo(w, 4, std::to_string(written) + " tracks written to floppy");
    setInfo(w, 2, " ");
    setInfo(w, 3, " ");
    finish();
}

}  // namespace df
