/*
 * Turns binary decisions into bytes by narrowing an interval whose width is in m_a and whose low
 * end is in m_c. Each decision uses and updates the caller's context; when the width drops below
 * 0x8000, Renormalize doubles it back and ByteOut moves finished bits into m_out. Finish comes
 * last and resets the coder, but not the callers' contexts.
 */
#include "Filters/JBIG2Enc/MQEncoder.h"

namespace vqz {
namespace JBIG2Enc {

namespace {

// qe is the less probable symbol's width; nmps and nlps are the next index after either symbol,
// and switch_mps 1 swaps the context's mps.
struct QeEntry {
    uint16_t qe;
    uint8_t nmps;
    uint8_t nlps;
    uint8_t switch_mps;
};

// The probability estimation table of the MQ coder.
constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

} // namespace

MQEncoder::MQEncoder() { Reset(); }

void MQEncoder::Reset() {
    m_a = 0x8000;
    m_c = 0;
    m_ct = 12;
    m_out.assign(1, 0);
}

void MQEncoder::Encode(Context& cx, int bit) {
    const QeEntry& e = kQe[cx.index];
    const uint32_t qe = e.qe;
    m_a -= qe;
    if (bit == cx.mps) {
        // At a width of 0x8000 or more nothing is shifted and the index stays.
        if (m_a & 0x8000) {
            m_c += qe;
            return;
        }
        // The larger part goes to the more probable symbol. A fresh coder and context given 0:
        // 0x8000 - 0x5601 = 0x29FF is below 0x5601, so the width becomes 0x5601, m_c stays, the
        // index becomes 1 and one shift gives 0xAC02.
        if (m_a < qe)
            m_a = qe;
        else
            m_c += qe;
        cx.index = e.nmps;
    } else {
        if (m_a < qe)
            m_c += qe;
        else
            m_a = qe;
        if (e.switch_mps)
            cx.mps = static_cast<uint8_t>(1 - cx.mps);
        cx.index = e.nlps;
    }
    Renormalize();
}

void MQEncoder::Renormalize() {
    do {
        m_a <<= 1;
        m_c <<= 1;
        if (--m_ct == 0)
            ByteOut();
    } while ((m_a & 0x8000) == 0);
}

void MQEncoder::ByteOut() {
    if (B() == 0xFF) {
        // After 0xFF only seven new bits go out, so a carry lands in this byte's top bit and
        // cannot run into the 0xFF.
        m_out.push_back(static_cast<uint8_t>(m_c >> 20));
        m_c &= 0xFFFFF;
        m_ct = 7;
        return;
    }
    if (m_c >= 0x8000000) {
        // A carry into the last byte.
        ++B();
        m_c &= 0x7FFFFFF;
        if (B() == 0xFF) {
            m_out.push_back(static_cast<uint8_t>(m_c >> 20));
            m_c &= 0xFFFFF;
            m_ct = 7;
            return;
        }
    }
    m_out.push_back(static_cast<uint8_t>(m_c >> 19));
    m_c &= 0x7FFFF;
    m_ct = 8;
}

std::vector<uint8_t> MQEncoder::Finish() {
    // Sets as many low bits of the register as the interval allows, so that
    // the fewest bytes decide the code.
    const uint32_t temp = m_c + m_a;
    m_c |= 0xFFFF;
    if (m_c >= temp)
        m_c -= 0x8000;
    m_c <<= m_ct;
    ByteOut();
    m_c <<= m_ct;
    ByteOut();
    if (B() != 0xFF)
        m_out.push_back(0xFF);
    m_out.push_back(0xAC);
    std::vector<uint8_t> code(m_out.begin() + 1, m_out.end());
    Reset();
    return code;
}

} // namespace JBIG2Enc
} // namespace vqz
