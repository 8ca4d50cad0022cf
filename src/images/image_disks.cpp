// Image files as sector access: a raw image file written in place, and an
// MSA image file read through its track records.
#include "images/image_disks.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "images/msa.h"

namespace df {

std::string imageInUseText(const std::string& imagePath) { return imagePath + " is in use by another process"; }

RawImageDisk::RawImageDisk(std::string path) : path_(std::move(path)) {}

namespace {

bool startsLikeMsa(File& f) {
    std::uint8_t head[kMsaHeaderSize] = {};
    const std::size_t n = f.read(head, sizeof head);
    return msaStartsLike(std::span<const std::uint8_t>(head, n));
}

}  // namespace

bool imageFileTakesWrites(ImageKind kind, const std::string& path) {
    if (kind != KindNone && imageFormat(kind).sectorMap) return imageFormat(kind).write != nullptr;
    if (kind != KindRaw) return false;
    File f(path, File::Read);
    return !f || !startsLikeMsa(f);
}

bool RawImageDisk::begin(bool forWrite) {
    if (!file_.open(path_, forWrite ? File::ReadWrite : File::Read)) return false;
    // Whole sector runs at known places: a stream buffer would only add reads.
    file_.unbuffered();
    if (!forWrite || !startsLikeMsa(file_)) return true;
    file_.close();
    return false;
}

bool RawImageDisk::readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    // A file shorter than the run leaves the rest of the buffer as it was.
    if (file_.seek(pos)) file_.read(buffer, n);
    return true;
}

bool RawImageDisk::writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) {
    return file_.seek(pos) && file_.write(buffer, n) == n;
}

bool RawImageDisk::end() {
    // Buffered bytes that the file system refuses show up only here.
    const bool stored = !file_.isOpen() || file_.flush();
    file_.close();
    return stored;
}

// ---- held in memory ----------------------------------------------------------

namespace {

std::size_t sectorsOver(std::size_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }

}  // namespace

HeldImageDisk::HeldImageDisk(std::string path, std::uint64_t size, std::span<const std::uint8_t> prefix, Reads reads)
    : path_(std::move(path)), fileSize_(static_cast<std::size_t>(size)), size_(fileSize_), reads_(reads) {
    file_.open(path_, File::Read);
    // Whole sector runs at known places: a stream buffer would only add reads.
    file_.unbuffered();
    held_.assign(sectorsOver(size_), Missing);
    // Uninitialised: pages of sectors never held are never touched.
    // A disk that takes writes may touch many pages: huge ones then.
    bytes_ = bigBuffer(held_.size() * kSectorBytes, reads_ == Reads::Kept);
    // The whole sectors of the prefix are held already.
    const std::size_t whole = std::min(prefix.size(), size_) / kSectorBytes;
    std::copy_n(prefix.begin(), whole * kSectorBytes, bytes_.get());
    std::fill_n(held_.begin(), whole, Loaded);
}

bool HeldImageDisk::fetch(std::size_t first, std::size_t last) {
    const std::size_t from = first * kSectorBytes, to = last * kSectorBytes;
    const std::size_t fileTo = std::clamp(fileSize_, from, to);
    if (fileTo > from &&
        !(file_.seek(static_cast<std::int64_t>(from)) && file_.read(bytes_.get() + from, fileTo - from) == fileTo - from))
        return false;
    // Past the file's end (the tail of its last sector, or room a write made): zeros.
    std::fill(bytes_.get() + fileTo, bytes_.get() + to, std::uint8_t{0});
    std::fill(held_.begin() + static_cast<std::ptrdiff_t>(first), held_.begin() + static_cast<std::ptrdiff_t>(last), Loaded);
    return true;
}

bool HeldImageDisk::hold(std::size_t first, std::size_t last) {
    for (std::size_t s = first; s < last;) {
        std::size_t e = s;
        while (e < last && held_[e] == Missing) ++e;
        if (e > s && !fetch(s, e)) return false;
        s = std::max(e, s + 1);
    }
    return true;
}

void HeldImageDisk::grow(std::size_t size) {
    size_ = std::max(size_, size);
    if (sectorsOver(size_) <= held_.size()) return;
    auto bigger = bigBuffer(sectorsOver(size_) * kSectorBytes, reads_ == Reads::Kept);
    for (std::size_t s = 0; s < held_.size(); ++s)
        if (held_[s] != Missing) std::copy_n(bytes_.get() + s * kSectorBytes, kSectorBytes, bigger.get() + s * kSectorBytes);
    bytes_ = std::move(bigger);
    held_.resize(sectorsOver(size_), Missing);
}

bool HeldImageDisk::pass(std::size_t at, std::uint8_t* buffer, std::size_t n) {
    const std::size_t fromFile = std::clamp(fileSize_, at, at + n) - at;
    if (fromFile > 0 && !(file_.seek(static_cast<std::int64_t>(at)) && file_.read(buffer, fromFile) == fromFile))
        return false;
    std::fill(buffer + fromFile, buffer + n, std::uint8_t{0});
    return true;
}

bool HeldImageDisk::readAt(std::int64_t pos, std::uint8_t* buffer, std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(pos);
    if (at >= size_) return true;
    const std::size_t count = std::min(n, size_ - at);
    const std::size_t first = at / kSectorBytes, last = sectorsOver(at + count);
    const auto heldFirst = held_.begin() + static_cast<std::ptrdiff_t>(first);
    if (reads_ == Reads::Passed && std::all_of(heldFirst, held_.begin() + static_cast<std::ptrdiff_t>(last),
                                               [](Held h) { return h == Missing; }))
        return pass(at, buffer, count);
    if (!hold(first, last)) return false;
    std::memcpy(buffer, bytes_.get() + at, count);
    return true;
}

bool HeldImageDisk::writeAt(std::int64_t pos, const std::uint8_t* buffer, std::size_t n) {
    const std::size_t at = static_cast<std::size_t>(pos), first = at / kSectorBytes, last = sectorsOver(at + n);
    grow(at + n);
    // A sector written only in part keeps the rest of its bytes.
    if (at % kSectorBytes && !hold(first, first + 1)) return false;
    if ((at + n) % kSectorBytes && !hold(last - 1, last)) return false;
    std::memcpy(bytes_.get() + at, buffer, n);
    std::fill(held_.begin() + static_cast<std::ptrdiff_t>(first), held_.begin() + static_cast<std::ptrdiff_t>(last), Written);
    return true;
}

bool HeldImageDisk::writeHeld(File& f) const {
    const std::size_t sectors = held_.size();
    for (std::size_t s = 0; s < sectors;) {
        std::size_t e = s;
        while (e < sectors && held_[e] == Written) ++e;
        // The bytes end where the image ends, whatever the last sector's length.
        const std::size_t from = s * kSectorBytes, to = std::min(e * kSectorBytes, size_);
        if (e > s && !(f.seek(static_cast<std::int64_t>(from)) && f.write(bytes_.get() + from, to - from) == to - from))
            return false;
        s = std::max(e, s + 1);
    }
    return true;
}

bool HeldImageDisk::save() {
    if (std::find(held_.begin(), held_.end(), Written) == held_.end()) return true;
    // A new image beside the file: the old bytes, the written sectors over
    // them, synced and renamed over the file. Until the rename the file is
    // as it was, whatever stops the command; a failure leaves nothing
    // beside it. The file read so far is closed first (Windows replaces no
    // open file) and the new one opened after.
    file_.close();
    const bool stored = writeFileAtomic(path_, [this](File& f) { return copyFileInto(path_, f) && writeHeld(f); });
    file_.open(path_, File::Read);
    file_.unbuffered();
    if (!stored) return false;
    fileSize_ = size_;
    std::replace(held_.begin(), held_.end(), Written, Loaded);
    return true;
}

// ---- MSA --------------------------------------------------------------------

MsaImageDisk::MsaImageDisk(std::string path, int spt) : path_(std::move(path)), spt_(spt) {}

MsaImageDisk::MsaImageDisk(std::vector<std::uint8_t> bytes, int spt) : spt_(spt), bytes_(std::move(bytes)) {
    if (bytes_.size() > kMsaMaxFile) bytes_.resize(kMsaMaxFile);
    records_ = msaRecords(bytes_);
}

bool MsaImageDisk::index() {
    // Bytes given at construction are the image; there is no file to follow.
    if (path_.empty()) return true;
    File f(path_, File::Read);
    if (!f) return false;
    // The file's bytes and their records are read again only when the file
    // has changed since.
    const std::int64_t size = f.size();
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path_, ec);
    const std::int64_t stamp = ec ? -1 : static_cast<std::int64_t>(time.time_since_epoch().count());
    if (size != indexedSize_ || stamp != indexedTime_ || stamp == -1) {
        bytes_.resize(std::min<std::size_t>(kMsaMaxFile, size > 0 ? static_cast<std::size_t>(size) : 0));
        f.seek(0);
        bytes_.resize(f.read(bytes_.data(), bytes_.size()));
        records_ = msaRecords(bytes_);
        indexedSize_ = size;
        indexedTime_ = stamp;
        trackIndex_ = -1;
    }
    return true;
}

bool MsaImageDisk::copySectors(int spt, int first, int count, std::uint8_t* buffer) {
    std::size_t offset = 0;
    while (count > 0) {
        const int t = first / spt;
        const int i = first % spt;
        const int chunk = std::min(spt - i, count);
        if (static_cast<std::size_t>(t) >= records_.size()) return false;
        // The last track unpacked is kept: sector after sector of one track
        // unpacks it once.
        if (t != trackIndex_ || spt != trackSpt_) {
            track_.resize(sectorBytes(spt));
            msaUnpackRecord(records_[static_cast<std::size_t>(t)], spt, track_);
            trackIndex_ = t;
            trackSpt_ = spt;
        }
        std::memcpy(buffer + offset, track_.data() + sectorBytes(i), sectorBytes(chunk));
        offset += sectorBytes(chunk);
        first += chunk;
        count -= chunk;
    }
    return true;
}

bool MsaImageDisk::read(int first, int count, std::uint8_t* buffer) {
    if (!sectorRunOk(first, count) || !msaSptFits(spt_) || !index()) return false;
    return copySectors(spt_, first, count, buffer);
}

bool MsaImageDisk::readMgt(int first, int count, std::uint8_t* buffer) {
    if (!mgtRunOk(first, count) || !index() || bytes_.size() < kMsaHeaderSize) return false;
    const auto word = [&](std::size_t i) { return unsigned{bytes_[2 * i]} << 8 | bytes_[2 * i + 1]; };
    if (word(1) != kMgtSpt || word(2) > 1 || word(3) != 0) return false;
    const int sides = static_cast<int>(word(2)) + 1;
    std::size_t offset = 0;
    while (count > 0) {
        const int side = first / kMgtSideSectors, r = first % kMgtSideSectors;
        const int chunk = std::min(kMgtSpt - r % kMgtSpt, count);
        const int fatSector = ((r / kMgtSpt) * sides + side) * kMgtSpt + r % kMgtSpt;
        if (side >= sides || !copySectors(kMgtSpt, fatSector, chunk, buffer + offset)) return false;
        offset += sectorBytes(chunk);
        first += chunk;
        count -= chunk;
    }
    return true;
}

}  // namespace df
