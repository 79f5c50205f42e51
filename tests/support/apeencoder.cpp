/*
 * Builds a single-frame Monkey's Audio file from 16-bit mono samples. encodeFrame turns each
 * sample into a residual with MonoPredictor and hands it to ResidualCoder, which picks adaptive
 * parameters and writes the symbols through RangeEncoder. The frame is then prefixed with a CRC of
 * the little-endian PCM and stored as byte-swapped 32-bit words. ApeEncoder::encode puts a
 * descriptor, a header and a one-entry seek table in front of that frame. Each frame gets a new
 * predictor, coder and encoder, so their state starts from the same constants every time.
 */
#include "support/apeencoder.h"

#include <QtEndian>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// The decoder side of every step below is the reference: the range coder is
// the one of Michael Schindler that the format uses, and the predictor and
// the adaptive Rice parameters mirror the decoder state exactly, so each
// encoded residual decodes back to the very sample it came from.

namespace {

const quint16 fileVersion = 3990;
const quint16 compressionFast = 1000;
const quint16 flagCreateWavHeader = 32;
// Caps the input: encode returns an empty array for more samples than this (73728 × 4 = 294912),
// because it writes only one frame.
const quint32 blocksPerFrame = 73728 * 4;

// Before every division, normalize shifts bytes out while range is at most bottomValue (2^23),
// which keeps range above 2^23. shiftBits selects the top byte of the 31-bit low for output.
const uint32_t topValue = 1u << 31;
const uint32_t bottomValue = topValue >> 8;
const int shiftBits = 23;

// Cumulative frequencies out of 65536 for overflow values 0 to 20: value o takes the slot
// [counts[o], counts[o+1]), so its width is its frequency. Above the last entry, slots of width 1
// serve the larger overflows.
const std::array<uint32_t, 22> counts = {0,     19578, 36160, 48417, 56323, 60899, 63265, 64435,
                                         64971, 65232, 65351, 65416, 65447, 65466, 65476, 65482,
                                         65485, 65488, 65490, 65491, 65492, 65493};

class RangeEncoder
{
public:
    // Narrows the interval to [start, start+frequency) of total. Normalizing first keeps
    // range/total from being zero; for example, range 2^31 with total 10 gives a step of
    // 214748364.
    void encode(uint32_t frequency, uint32_t start, uint32_t total)
    {
        normalize();
        const uint32_t step = range / total;
        low += step * start;
        range = step * frequency;
    }

    // The same narrowing for a total of 2^shift, with a shift in place of the division.
    void encodeShift(uint32_t frequency, uint32_t start, int shift)
    {
        normalize();
        const uint32_t step = range >> shift;
        low += step * start;
        range = step * frequency;
    }

    // Emits the interval's lower end in full; the zero bytes a decoder reads
    // beyond it keep its value inside the last interval.
    QByteArray finish()
    {
        normalize();
        // Each shiftLow moves one byte of low toward the output. After five calls every bit of low
        // has passed into buffer, which, with any pending 0xFF bytes, is written next.
        for (int i = 0; i < 5; ++i)
            shiftLow();
        output.append(static_cast<char>(buffer));
        for (; pending; --pending)
            output.append(static_cast<char>(0xFF));
        output.append(8, '\0');
        return output;
    }

private:
    void normalize()
    {
        while (range <= bottomValue) {
            shiftLow();
            range <<= 8;
        }
    }

    // Handles the carry. If low is below 0xFF << 23, no later carry can reach the held byte, so it
    // and the pending bytes are final. If the carry bit is set, the held byte gains one and each
    // pending 0xFF becomes 0x00. Otherwise the byte is 0xFF and could still carry, so it is only
    // counted.
    void shiftLow()
    {
        if (low < (0xFFu << shiftBits)) {
            output.append(static_cast<char>(buffer));
            for (; pending; --pending)
                output.append(static_cast<char>(0xFF));
            buffer = static_cast<uint8_t>(low >> shiftBits);
        } else if (low & topValue) {
            output.append(static_cast<char>(buffer + 1));
            for (; pending; --pending)
                output.append('\0');
            buffer = static_cast<uint8_t>(low >> shiftBits);
        } else {
            ++pending;
        }
        // Keeps low at 31 bits, so bit 31 is free to record the next carry.
        low = (low << 8) & (topValue - 1);
    }

    QByteArray output;
    uint32_t low = 0;
    uint32_t range = topValue;
    uint8_t buffer = 0;
    uint32_t pending = 0;
};

class ResidualCoder
{
public:
    explicit ResidualCoder(RangeEncoder &encoder)
        : encoder(encoder)
    {
    }

    // Zigzag mapping: 3 becomes 5, -3 becomes 6 and 0 stays 0. The pivot, ksum/32 but at least 1,
    // splits x into a quotient and a remainder. With the starting ksum of 16384 the pivot is 512,
    // so x = 1000 gives overflow 1 and base 488.
    void encode(int32_t value)
    {
        const uint32_t x = value > 0 ? static_cast<uint32_t>(value) * 2 - 1
                                     : static_cast<uint32_t>(-static_cast<int64_t>(value)) * 2;
        uint32_t pivot = ksum >> 5;
        if (pivot == 0)
            pivot = 1;
        const uint32_t overflow = x / pivot;
        const uint32_t base = x % pivot;

        // Overflows under 21 use the table. Overflows from 21 to 62 get a slot of width 1.
        // Anything larger sends the escape slot and then the overflow as two 16-bit halves.
        if (overflow < 21) {
            encoder.encodeShift(counts[overflow + 1] - counts[overflow], counts[overflow], 16);
        } else if (overflow < 63) {
            encoder.encodeShift(1, overflow + 65472, 16);
        } else {
            encoder.encodeShift(1, 65535, 16);
            encoder.encodeShift(1, overflow >> 16, 16);
            encoder.encodeShift(1, overflow & 0xFFFF, 16);
        }
        // The remainder is coded uniformly below the pivot. A pivot of 65536 or more is shifted
        // down until it fits in 16 bits; the upper part of base is coded against that, and the
        // dropped low bits are coded separately, so no total exceeds 65536.
        if (pivot < 0x10000) {
            encoder.encode(1, base, pivot);
        } else {
            int bits = 0;
            uint32_t high = pivot;
            while (high & ~0xFFFFu) {
                high >>= 1;
                ++bits;
            }
            encoder.encode(1, base >> bits, high + 1);
            encoder.encode(1, base & ((1u << bits) - 1), 1u << bits);
        }

        // limit uses k from before the update. ksum loses about 1/32 of itself and gains (x+1)/2
        // on each sample. k falls when ksum drops below 2^(k+4) and rises, up to 24, at 2^(k+5).
        const uint32_t limit = k ? (1u << (k + 4)) : 0;
        ksum += (x + 1) / 2 - ((ksum + 16) >> 5);
        if (ksum < limit)
            --k;
        else if (ksum >= (1u << (k + 5)) && k < 24)
            ++k;
    }

private:
    RangeEncoder &encoder;
    // ksum starts at 2^14, exactly on k's lower bound. A first residual of 0 gives 16384 − 512 =
    // 15872, which lowers k to 9.
    uint32_t k = 10;
    uint32_t ksum = (1u << 10) * 16;
};

// Returns -1 for positive, +1 for negative and 0 for zero.
int32_t inverseSign(int32_t x)
{
    return (x < 0) - (x > 0);
}

// Two stages. The first subtracts 31/32 of the previous sample. The second predicts that filtered
// value from the last filtered value and its three latest differences, using four coefficients
// that adapt after every sample.
class MonoPredictor
{
public:
    // The residual whose decoding yields the given sample.
    int32_t residualFor(int32_t sample)
    {
        // buf slides forward one slot per sample, so the value written at buf[delayA] is read as
        // buf[delayA-1] on the next call. That is how the older differences and signs reach the
        // lower taps.
        int32_t *buf = history.data() + position;
        buf[delayA] = currentA;
        buf[delayA - 1] = buf[delayA] - buf[delayA - 1];
        // The products are taken in unsigned arithmetic so that overflow wraps instead of being
        // undefined. The prediction is scaled by 1024, which is why it is shifted right by 10
        // below.
        const int32_t prediction = static_cast<int32_t>(
            static_cast<uint32_t>(buf[delayA]) * static_cast<uint32_t>(coefficients[0]) +
            static_cast<uint32_t>(buf[delayA - 1]) * static_cast<uint32_t>(coefficients[1]) +
            static_cast<uint32_t>(buf[delayA - 2]) * static_cast<uint32_t>(coefficients[2]) +
            static_cast<uint32_t>(buf[delayA - 3]) * static_cast<uint32_t>(coefficients[3]));

        // For a previous sample of 1000 and a sample of 1010: 31000 >> 5 = 968, so nextA is 42.
        const int32_t nextA = sample - ((filterA * 31) >> 5);
        const int32_t residual = nextA - (prediction >> 10);

        // Each coefficient then moves by sign(input) × sign(residual). The stored sign slots slide
        // with buf like the inputs do.
        buf[adaptA] = inverseSign(buf[delayA]);
        buf[adaptA - 1] = inverseSign(buf[delayA - 1]);
        const int32_t sign = inverseSign(residual);
        for (int i = 0; i < 4; ++i)
            coefficients[i] += buf[adaptA - i] * sign;

        // At the end of the window, the last predictorSize values are copied to the front, so the
        // taps and sign slots still find their history when position returns to 0.
        if (++position == historySize) {
            std::memmove(
                history.data(), history.data() + historySize, predictorSize * sizeof(int32_t));
            position = 0;
        }
        filterA = sample;
        currentA = nextA;
        return residual;
    }

private:
    static const int historySize = 512;
    static const int predictorSize = 50;
    static const int delayA = 18 + 8 * 4;
    static const int adaptA = 18;

    std::array<int32_t, historySize + predictorSize> history{};
    int position = 0;
    int32_t coefficients[4] = {360, 317, -109, 98};
    int32_t filterA = 0;
    int32_t currentA = 0;
};

// A table-driven CRC-32 that starts from all ones and inverts the result. The table is built once,
// on the first call.
quint32 crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> result{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int j = 0; j < 8; ++j)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            result[i] = c;
        }
        return result;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ static_cast<quint8>(byte)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void appendLe16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray encodeFrame(const QVector<qint16> &samples)
{
    // These bytes only feed the CRC, which covers the samples as a decoder outputs them.
    QByteArray pcm;
    pcm.reserve(samples.size() * 2);
    for (const qint16 sample : samples)
        appendLe16(pcm, static_cast<quint16>(sample));

    RangeEncoder encoder;
    ResidualCoder residuals(encoder);
    MonoPredictor predictor;
    for (const qint16 sample : samples)
        residuals.encode(predictor.residualFor(sample));

    // The frame starts with the CRC of its decoded bytes; its top bit clear
    // means no frame flags follow.
    QByteArray stream;
    char crc[4];
    // Shifting right by one clears the top bit, so the stored value is the CRC without its lowest
    // bit.
    qToBigEndian(crc32(pcm) >> 1, crc);
    stream.append(crc, 4);
    stream.append(encoder.finish());
    // Pads to whole words, because the swap below works on four bytes at a time.
    while (stream.size() % 4)
        stream.append('\0');
    // Frames are stored as little-endian 32-bit words of that byte stream.
    char *bytes = stream.data();
    for (int i = 0; i < stream.size(); i += 4) {
        std::swap(bytes[i], bytes[i + 3]);
        std::swap(bytes[i + 1], bytes[i + 2]);
    }
    return stream;
}

} // namespace

QByteArray ApeEncoder::encode(const QVector<qint16> &samples, int sampleRate)
{
    // An empty input, or one larger than a single frame, yields an empty array.
    if (samples.isEmpty() || samples.size() > static_cast<int>(blocksPerFrame))
        return QByteArray();
    const QByteArray frame = encodeFrame(samples);

    // A 52-byte descriptor, a 24-byte header and a seek table with one 4-byte entry.
    const quint32 descriptorBytes = 52;
    const quint32 headerBytes = 24;
    const quint32 seekTableBytes = 4;

    // Descriptor fields: magic 4, version 2, padding 2, four sizes 16, frame data size 4, two zero
    // fields 8, MD5 16. That totals 52, matching descriptorBytes.
    QByteArray file("MAC ");
    appendLe16(file, fileVersion);
    appendLe16(file, 0);
    appendLe32(file, descriptorBytes);
    appendLe32(file, headerBytes);
    appendLe32(file, seekTableBytes);
    appendLe32(file, 0); // no stored WAV header: decoders make one up
    appendLe32(file, static_cast<quint32>(frame.size()));
    appendLe32(file, 0);
    appendLe32(file, 0);
    file.append(16, '\0'); // no MD5

    // Header fields: compression, flags, blocks per frame, blocks in the final frame, frame count,
    // bits, channels and sample rate. That is 24 bytes. The single frame is also the final one, so
    // it holds all the samples.
    appendLe16(file, compressionFast);
    appendLe16(file, flagCreateWavHeader);
    appendLe32(file, blocksPerFrame);
    appendLe32(file, static_cast<quint32>(samples.size()));
    appendLe32(file, 1);
    appendLe16(file, 16);
    appendLe16(file, 1);
    appendLe32(file, static_cast<quint32>(sampleRate));

    // The only seek entry points at the frame: 52 + 24 + 4 = 80 bytes into the file.
    appendLe32(file, descriptorBytes + headerBytes + seekTableBytes);
    file.append(frame);
    return file;
}
