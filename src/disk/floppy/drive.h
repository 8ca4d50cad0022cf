// Driver calls on an open device, one function per control code.
#pragma once

#include <cstdint>
#include <vector>

#include "disk/floppy/fdraw.h"
#include "disk/floppy/floppy_port.h"

namespace df {

// Each returns the driver's success flag; the reason of a failure is the
// port's lastError() (Floppy::error() gives its low 8 bits).
bool fdSetRate(FloppyDevice& dev, std::uint8_t rate);
bool fdSeek(FloppyDevice& dev, int cyl, int head);
// Reads (eot - sector) sectors of 128 << size bytes into `buf` (`len` bytes).
bool fdRead(FloppyDevice& dev, const ReadWriteParams& rw, std::uint8_t* buf, std::size_t len);
bool fdWrite(FloppyDevice& dev, const ReadWriteParams& rw, const std::uint8_t* buf, std::size_t len);
bool fdFormat(FloppyDevice& dev, const FormatParams& fp);
// A FORMAT_TRACK record for the track under `side`: MFM, sectors of size
// code `size`, gap 3 `gap`, fill byte 0xA5; the caller adds the IDs.
FormatParams formatRecord(int side, std::uint8_t size, std::uint8_t gap);
bool fdScan(FloppyDevice& dev, int head, ScanResult& out);

// Points `rw` at the one sector whose ID field is `id` (its size code aside)
// on the track under physical head `physHead`, moved as `sizeCode` bytes, and
// sets MFM, gap 10 and data length 0xFF: the record of every sector the STT
// commands read and write.
void targetSingleSector(ReadWriteParams& rw, int physHead, const IdHeader& id, int sizeCode);

// A page-aligned transfer buffer, allocated per call.
class TransferBuffer {
public:
    explicit TransferBuffer(std::size_t bytes);
    ~TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;
    std::uint8_t* data() { return p_; }
    std::size_t size() const { return n_; }

private:
    std::uint8_t* p_;
    std::size_t n_;
};

}  // namespace df
