/*
 * Copies PC files into the current directory of the FAT12 volume and makes folders there. Each
 * added file gets its slot filled in memory and its data written, then its directory chunk; a file
 * that fails to reach the disk has its slot restored and its clusters freed. A folder's clusters
 * are written before its entry. Both commands end in finish, which writes the FAT copies once and
 * lists the directory again. Name packing and date conversion are shared helpers that the tests
 * and other files can call.
 */
#include "stbrowser/add_files.h"

#include <algorithm>
#include <array>

#include "stbrowser/st_browser.h"
#include "util/file.h"
#include "util/text.h"

namespace df {

namespace {

constexpr std::uint8_t kBlank = 0x20;
// A first name byte of 0xE5 marks a deleted slot; the disk stores it as 0x05.
constexpr std::uint8_t kDeleted = 0xE5;
// A stored first byte of 0xE5 would read as a deleted slot, so a name starting with that byte is
// kept under this value instead.
constexpr std::uint8_t kDeletedStoredAs = 0x05;
constexpr std::uint8_t kAttrDirectory = 0x10;
// The most bytes of a folder's first clusters: 16 sectors.
constexpr unsigned kFolderSectors = 16;
constexpr std::size_t kMaxFolderName = 63;

using Slot = std::array<std::uint8_t, kDirEntryBytes>;

// Little-endian, as FAT fields are: 0x1234 at 26 puts 0x34 in byte 26 and 0x12 in byte 27.
void put16(std::span<std::uint8_t> b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The name as a slot holds it.
PackedName storedName(PackedName name) {
    if (name[0] == kDeleted) name[0] = kDeletedStoredAs;
    return name;
}

// All 11 bytes, padding blanks included, as shown in the Name control.
std::string nameText(const PackedName& name) { return {name.begin(), name.end()}; }

void putTime(std::span<std::uint8_t> slot, const DosDateTime& t) {
    put16(slot, 22, t.time);
    put16(slot, 24, t.date);
}

// Nothing may be written to an MSA image.
bool refuseMsa(App& app) {
    if (currentDiskTakesWrites(app)) return false;
    app.host.messageBox("Write to MSA images not supported", "Use ST format", BoxIcon::Error);
    return true;
}

// A copy of the 32-byte slot, kept so that a failed write can put the old bytes back.
Slot slotAt(const Fat12Volume& vol, std::size_t off) {
    Slot s{};
    std::copy_n(vol.dir().begin() + static_cast<std::ptrdiff_t>(off), kDirEntryBytes, s.begin());
    return s;
}

void putSlot(Fat12Volume& vol, std::size_t off, const Slot& s) {
    std::copy(s.begin(), s.end(), vol.dir().begin() + static_cast<std::ptrdiff_t>(off));
}

// Every cluster of the chain from `start` free again (at most the volume's
// count, so that a loop ends).
void freeChain(Fat12Volume& vol, unsigned start) {
    // The count bound stops a FAT whose chain loops back on itself from running forever.
    for (unsigned c = start, n = 0; vol.validCluster(c) && n < vol.layout().clusterCount; ++n) {
        const unsigned next = vol.fatEntry(c);
        vol.setFatEntry(c, 0);
        c = next;
    }
}

// Writes both FAT copies, the usage line and the listing of the current
// directory: the end of both commands.
void finish(StBrowserDialog& dlg, Fat12Volume& vol) {
    // The FATs are written before the listing, but the error is shown only after it, so the list
    // shows what memory holds either way.
    const bool written = vol.writeFats();
    dlg.showUsage();
    if (vol.current().depth == 0)
        dlg.rootListing();
    else
        dlg.directoryListing();
    if (!written) dlg.failStep();
}

class Batch {
public:
    Batch(StBrowserDialog& dlg, Fat12Volume& vol) : dlg_(dlg), app_(dlg.app()), vol_(vol) {}
    // Adds one PC file; false when the batch ends.
    bool add(const std::string& path, const std::string& name, const std::string& title, bool useFileTimes);

private:
    void warn(const std::string& text, const std::string& title) {
        app_.host.messageBox(text, title, BoxIcon::Warning);
    }

    StBrowserDialog& dlg_;
    App& app_;
    Fat12Volume& vol_;
};

bool Batch::add(const std::string& path, const std::string& name, const std::string& title, bool useFileTimes) {
    Window& win = dlg_.window();
    // The Name control shows the packed name; the duplicate check and the slot use the stored
    // form.
    const PackedName packed = pcNameToPacked(name);
    win.setText(stid::Name, nameText(packed));
    const PackedName stored = storedName(packed);

    std::optional<SystemTime> created;
    // Taken before the file is opened; when the host has no creation time, the current time is
    // used instead.
    if (useFileTimes) created = app_.host.fileCreationTime(path);

    File in(path, File::Read);
    if (!in) {
        warn("File open error ", title);
        return false;
    }
    const std::int64_t length = in.size();
    // The size goes into three bytes of the slot, and 1800000 fits in 24 bits.
    if (length < 0 || length > kMaxAddedFile) {
        warn("Too long file!", title);
        return false;
    }
    const auto size = static_cast<std::uint32_t>(length);
    const std::size_t clusterBytes = std::size_t{vol_.layout().sectorsPerCluster} * kSectorBytes;
    // Rounded up, with one cluster even for an empty file; for example, with 1024-byte clusters,
    // 2049 bytes need 3.
    const std::size_t needed = std::max<std::size_t>(1, (size + clusterBytes - 1) / clusterBytes);
    if (vol_.countFreeClusters() < needed) {
        warn("No place for file", title);
        return false;
    }
    // A name already in this directory ends the whole batch, not only this file.
    if (vol_.findEntryByName(stored)) {
        warn("Name exists!", "Name already in Dir.");
        return false;
    }
    const std::optional<std::size_t> off = vol_.findFreeEntry();
    if (!off) {
        warn("DIR full!", "Error");
        return false;
    }

    // The slot as it was, to put back when the file does not reach the disk.
    const Slot before = slotAt(vol_, *off);
    Slot slot = before;
    std::copy(stored.begin(), stored.end(), slot.begin());
    // Attribute 0: a plain file.
    slot[11] = 0;
    slot[28] = static_cast<std::uint8_t>(size);
    slot[29] = static_cast<std::uint8_t>(size >> 8);
    slot[30] = static_cast<std::uint8_t>(size >> 16);
    putTime(slot, systemTimeToDosDateTime(created.value_or(app_.host.utcNow())));
    // The start cluster is the first free one, or 0 when the volume reports none.
    put16(slot, 26, vol_.firstFreeCluster().value_or(0));
    putSlot(vol_, *off, slot);

    // A short read counts as a failure, just as a failed data write does.
    const bool read = in.read(vol_.fileBuffer(size).data(), size) == size;
    in.close();
    const std::optional<unsigned> first = read ? vol_.writeChainData(size) : std::nullopt;
    if (first && vol_.writeDirChunk(*off)) return true;
    // Neither the slot nor the clusters stay taken, so the FATs written at
    // the batch end hold no chain without an entry.
    if (first) freeChain(vol_, *first);
    putSlot(vol_, *off, before);
    dlg_.failStep();
    // A file that failed on the disk does not end the batch; only the checks before the slot is
    // taken do.
    return true;
}

}  // namespace

std::optional<PackedName> packName83(const std::string& text) {
    const std::size_t dot = std::min(text.find('.'), text.size());
    // Without a dot, dot equals the length, so any name longer than 8 with no dot is refused.
    if (text.size() > 8 && dot > 8) return std::nullopt;
    PackedName p;
    p.fill(kBlank);
    std::copy_n(text.begin(), dot, p.begin());
    if (dot < text.size()) {
        // Up to three characters after the first dot; anything after them, later dots included, is
        // dropped.
        const std::string ext = text.substr(dot + 1, 3);
        std::copy(ext.begin(), ext.end(), p.begin() + 8);
    }
    return p;
}

PackedName pcNameToPacked(const std::string& pcName) {
    std::string s = pcName;
    for (char& c : s) {
        // Only bytes 0x41 to 0x7F are changed: "a" becomes "A", and "{" becomes "[". Bytes of 0x80
        // and above are negative as signed char, so they stay as they are.
        if (static_cast<signed char>(c) > 0x40) c = static_cast<char>(c & ~0x20);
        else if (c == ' ') c = '_';
    }
    // The search starts at index 1, so a leading dot belongs to the base: "archive.tar.gz" gives
    // "ARCHIVE.TAR", and ".profile" gives ".PROFILE" cut to 8.
    const std::size_t dot = s.size() > 1 ? s.find('.', 1) : std::string::npos;
    if (dot == std::string::npos)
        s = s.substr(0, 8);
    else
        s = s.substr(0, std::min<std::size_t>(dot, 8)) + s.substr(dot, 4);
    // The base is at most 8 characters, so packing cannot fail.
    return *packName83(s);
}

DosDateTime systemTimeToDosDateTime(const SystemTime& t) {
    if (t.year < 1980) return {0x21, 0};
    if (t.year > 2107) return {static_cast<std::uint16_t>(127 << 9 | 12 << 5 | 31),
                               static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29)};
    // Example: 2024-03-15 14:30:45 gives date 44<<9 | 3<<5 | 15 = 22639 and time 14<<11 | 30<<5 |
    // 22 = 29654; odd seconds lose one.
    return {static_cast<std::uint16_t>((t.year - 1980) << 9 | t.month << 5 | t.day),
            static_cast<std::uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2)};
}

FileDialogRequest addFilesDialog() {
    FileDialogRequest d;
    d.filters = {{"ST Files (*.PRG;*.TOS;*.TTP;*.RSC;*.APP) *.bin", "*.prg;*.tos;*.ttp;*.rsc;*.app;*.bin"},
                 {"All Files (*.*)", "*.*"}};
    d.flags = ofn::Explorer | ofn::FileMustExist | ofn::AllowMultiSelect | ofn::HideReadOnly;
    return d;
}

void addFiles(StBrowserDialog& dlg) {
    App& app = dlg.app();
    if (refuseMsa(app)) return;
    Fat12Volume* vol = dlg.volume();
    if (!vol) return;
    const auto chosen = app.host.openFiles(addFilesDialog());
    // Cancel, or a reply with no names, leaves the volume untouched.
    if (!chosen || chosen->second.empty()) return;
    Window& win = dlg.window();
    win.repaint();
    win.setCursor(Cursor::Wait);
    // With the current-time box checked, every file is stamped with the time it is added.
    const bool useFileTimes = !win.checked(stid::CurrentTime);
    const auto& [folder, names] = *chosen;
    // The boxes are titled with the dialog's first string: the folder, or
    // the path of a single file.
    const std::string title = names.size() == 1 ? joinPath(folder, names[0]) : folder;
    Batch batch(dlg, *vol);
    // The first failed check stops the loop, but finish still runs, so the files added before it
    // keep their FAT chains.
    for (const std::string& name : names)
        if (!batch.add(joinPath(folder, name), name, title, useFileTimes)) break;
    finish(dlg, *vol);
}

void newFolder(StBrowserDialog& dlg) {
    App& app = dlg.app();
    if (refuseMsa(app)) return;
    Fat12Volume* vol = dlg.volume();
    if (!vol) return;
    Window& win = dlg.window();
    const auto error = [&](const std::string& text, const std::string& title) {
        app.host.messageBox(text, title, BoxIcon::Error);
    };
    // Names longer than 63 characters are cut before any check.
    const std::string text = win.text(stid::FolderName).substr(0, kMaxFolderName);
    if (text.empty()) return error("Invalid filename!", "Enter something");
    // Only the base part counts: a name whose first 8 characters are blanks would pack to an
    // all-blank name.
    if (text.substr(0, 8).find_first_not_of(' ') == std::string::npos)
        return error("Invalid filename!", "All the spaces...");
    const std::optional<PackedName> packed = packName83(text);
    if (!packed) return error("Invalid filename!", "Must have dot before ext.");
    win.setText(stid::Name, nameText(*packed));
    const PackedName stored = storedName(*packed);
    // The folder needs at least one cluster for its "." and ".." entries.
    if (vol->countFreeClusters() == 0) return error("Partition full!", "No place");
    if (vol->findEntryByName(stored)) return error("Name exists!", "Name already in Dir.");
    const std::optional<std::size_t> off = vol->findFreeEntry();
    if (!off) return error("DIR full!", "Error");

    const VolumeLayout& l = vol->layout();
    const DosDateTime now = systemTimeToDosDateTime(app.host.utcNow());
    std::vector<unsigned> chain;
    // The folder gets up to 16 sectors of clusters: 8 clusters at 2 sectors each, and 1 cluster
    // when a cluster is 16 sectors or more.
    const unsigned most = std::max(1u, kFolderSectors / l.sectorsPerCluster);
    // The chain may be shorter than most when fewer clusters are free.
    for (auto c = vol->firstFreeCluster(); c && chain.size() < most; c = vol->nextFreeCluster(*c))
        chain.push_back(*c);
    for (std::size_t i = 0; i < chain.size(); ++i)
        vol->setFatEntry(chain[i], i + 1 < chain.size() ? chain[i + 1] : kEndOfChain);

    const Slot before = slotAt(*vol, *off);
    Slot slot = before;
    std::copy(stored.begin(), stored.end(), slot.begin());
    slot[11] = kAttrDirectory;
    putTime(slot, now);
    put16(slot, 26, chain.front());
    // A folder's entry has no size.
    std::fill(slot.begin() + 28, slot.end(), 0);
    putSlot(*vol, *off, slot);

    // The folder's clusters first, then its entry: an entry never names
    // clusters that do not hold the folder.
    const std::size_t clusterBytes = std::size_t{l.sectorsPerCluster} * kSectorBytes;
    std::vector<std::uint8_t> cluster(clusterBytes, 0);
    auto dot = std::span(cluster).subspan(0, kDirEntryBytes);
    auto dotdot = std::span(cluster).subspan(kDirEntryBytes, kDirEntryBytes);
    std::fill(cluster.begin(), cluster.begin() + 2 * kDirEntryBytes, 0);
    std::fill_n(dot.begin(), 11, kBlank);
    std::fill_n(dotdot.begin(), 11, kBlank);
    // "." and "..", padded with blanks to 11 bytes, with the directory attribute.
    dot[0] = dotdot[0] = dotdot[1] = '.';
    dot[11] = dotdot[11] = kAttrDirectory;
    putTime(dot, now);
    put16(dot, 26, chain.front());
    // ".." names the directory the folder is made in; at the root that start cluster is 0.
    put16(dotdot, 26, vol->current().startCluster);
    DiskAccess& disk = vol->disk();
    bool written = true;
    for (std::size_t i = 0; i < chain.size() && written; ++i) {
        written = disk.write(static_cast<int>(vol->clusterSector(chain[i])), static_cast<int>(l.sectorsPerCluster),
                             cluster.data());
        // After the first cluster the buffer is all zeros, so the later clusters hold only unused
        // slots whose first byte is 0.
        if (i == 0) std::fill(cluster.begin(), cluster.end(), 0);
    }
    // A start cluster of 0 marks the root, which is written as a whole; a subdirectory writes only
    // the chunk holding the slot.
    if (written) written = vol->current().startCluster ? vol->writeDirChunk(*off) : vol->writeRootDir();
    if (!written) {
        // On failure the clusters are freed and the slot restored in memory only; finish is
        // skipped, so no FAT copy is written.
        freeChain(*vol, chain.front());
        putSlot(*vol, *off, before);
        dlg.failStep();
        return;
    }
    finish(dlg, *vol);
}

}  // namespace df
