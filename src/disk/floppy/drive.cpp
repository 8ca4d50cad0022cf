/*
 * Wraps each driver control call by turning its parameter record into bytes and passing them to
 * the open device's ioctl, whose success flag is returned unchanged. fdScan also parses the reply.
 * formatRecord and targetSingleSector fill records for callers, and TransferBuffer supplies the
 * page-aligned memory that transfers move through.
 */
#include "disk/floppy/drive.h"

#include <cstring>
#include <new>

namespace df {

bool fdSetRate(FloppyDevice& dev, std::uint8_t rate) {
    return dev.ioctl(ioctl::SetDataRate, &rate, 1, nullptr, 0);
}

bool fdSeek(FloppyDevice& dev, int cyl, int head) {
    // Cylinder and head are cut to one byte each, the width of the record's fields.
    const auto b = SeekParams{static_cast<std::uint8_t>(cyl), static_cast<std::uint8_t>(head)}.bytes();
    return dev.ioctl(ioctl::Seek, b.data(), b.size(), nullptr, 0);
}

bool fdRead(FloppyDevice& dev, const ReadWriteParams& rw, std::uint8_t* buf, std::size_t len) {
    const auto b = rw.bytes();
    return dev.ioctl(ioctl::ReadData, b.data(), b.size(), buf, len);
}

bool fdWrite(FloppyDevice& dev, const ReadWriteParams& rw, const std::uint8_t* buf, std::size_t len) {
    // The driver takes the data to write through the output buffer.
    const auto b = rw.bytes();
    return dev.ioctl(ioctl::WriteData, b.data(), b.size(), const_cast<std::uint8_t*>(buf), len);
}

bool fdFormat(FloppyDevice& dev, const FormatParams& fp) {
    const std::vector<std::uint8_t> b = fp.bytes();
    return dev.ioctl(ioctl::FormatTrack, b.data(), b.size(), nullptr, 0);
}

FormatParams formatRecord(int side, std::uint8_t size, std::uint8_t gap) {
    FormatParams fp;
    fp.flags = kFlagsMfm;
    fp.phead = static_cast<std::uint8_t>(side);
    fp.size = size;
    fp.gap = gap;
    fp.fill = 0xA5;
    return fp;
}

bool fdScan(FloppyDevice& dev, int head, ScanResult& out) {
    const auto in = ScanParams{kFlagsMfm, static_cast<std::uint8_t>(head)}.bytes();
    // Zeroed, so any bytes the driver leaves unwritten parse as zero.
    std::uint8_t res[ScanResult::kSize] = {};
    if (!dev.ioctl(ioctl::ScanTrack, in.data(), in.size(), res, sizeof res)) return false;
    // out changes only on success.
    out = ScanResult::parse(res);
    return true;
}

void targetSingleSector(ReadWriteParams& rw, int physHead, const IdHeader& id, int sizeCode) {
    rw.flags = kFlagsMfm;
    // eot is the sector after the target, so exactly one sector moves.
    rw.target(physHead, id.cyl, id.head, id.sector, id.sector + 1, sizeCode);
    rw.gap = 10;
    rw.datalen = 0xFF;
}

TransferBuffer::TransferBuffer(std::size_t bytes)
    : p_(static_cast<std::uint8_t*>(::operator new(bytes ? bytes : 1, std::align_val_t(4096)))),
      n_(bytes) {
    std::memset(p_, 0, n_);
}

// Freed with the same alignment it was allocated with.
TransferBuffer::~TransferBuffer() { ::operator delete(p_, std::align_val_t(4096)); }

}  // namespace df
