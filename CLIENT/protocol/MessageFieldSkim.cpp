#include "MessageFieldSkim.h"

#include "CommandMessage.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define VOR_SKIM_X86 1
#endif

#ifdef VOR_SKIM_X86

namespace {

constexpr int kBlock = 64;
// Each block starts two bytes before the last one ended, so that every byte it checks has the two bytes
// before it in the same block; only the quote state, a key's first letters and a value's length go across.
constexpr int kOverlap = 2;
constexpr int kStride = kBlock - kOverlap;
// A value open across this many block starts may be longer than the limit: such lines are left to the
// field-by-field reading. One open across fewer holds at most kStride * starts + kBlock - 2 bytes.
constexpr int kMaxStartsInValue = (CMD_MSG_MAX_VALUE_LEN - (kBlock - 2)) / kStride;
static_assert(kStride * kMaxStartsInValue + kBlock - 2 <= CMD_MSG_MAX_VALUE_LEN);

// One bit per byte of a 64-byte block, lowest bit first.
struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t zero = 0;
    std::uint64_t lineFeed = 0;
    std::uint64_t blank = 0;
    std::uint64_t dash = 0;
    std::uint64_t key = 0; // letters and digits
};

enum class BlockRead { More, LineEnd, Odd };

// GCC would otherwise do the bit arithmetic in mask registers, moving each value back and forth.
__attribute__((always_inline)) inline std::uint64_t InGeneralRegister(std::uint64_t bits)
{
    asm("" : "+r"(bits));
    return bits;
}

// Bit i: the quotes up to and including byte i are odd in number.
__attribute__((target("pclmul"), always_inline)) inline std::uint64_t PrefixXor(std::uint64_t bits)
{
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    return static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), all, 0)));
}

// The reading of a line block by block. Quotes toggle between inside and outside a value, so a doubled quote
// inside a value is a close directly followed by an opening. Outside the values every byte is checked against
// the two before it; that needs one blank between the parts, as the writer puts them: a second blank is where
// a value or the next key should be, so lines with more are left to the field-by-field reading.
class FieldBlocks {
public:
    explicit FieldBlocks(int fields) : m_fields(fields) {}

    int Fields() const { return m_fields; }
    int LineFeedBit() const { return m_lineFeedBit; }

    // valid: the bytes of the block that are there; owned: those not checked with the block before.
    __attribute__((target("pclmul,popcnt,bmi"), always_inline)) inline BlockRead
    Take(const BlockMasks& m, std::uint64_t valid, std::uint64_t owned)
    {
        // Written in the order the values die, which keeps them in registers.
        const std::uint64_t inside = PrefixXor(m.quote) ^ m_inQuote; // an opening quote and the value behind it
        const std::uint64_t outside = ~(inside | m.quote);
        // Any of these bits marks a byte the field-by-field reading may refuse, or a line it is left to.
        std::uint64_t odd = m.zero; // refused inside a value and outside alike
        odd |= NineKeyBytes(m.key) & outside; // a key over eight bytes
        odd |= outside & ~(m.blank | m.dash | m.key | m.lineFeed); // a byte no field has outside its value
        const std::uint64_t lineFeeds = m.lineFeed & outside & valid;
        const std::uint64_t end = lineFeeds & (0 - lineFeeds);
        const std::uint64_t upTo = (lineFeeds ^ (lineFeeds - 1)) & valid & owned;

        const std::uint64_t closes = m.quote & ~inside;
        const std::uint64_t afterClose = closes << 1;
        const std::uint64_t blanks = m.blank & outside;
        odd |= afterClose & ~(m.quote | blanks | end); // a value closed before another byte
        const std::uint64_t opens = m.quote & inside & ~afterClose;
        // A byte outside a value never follows one inside, so the letters and digits need not be held to
        // the outside where they come right before or after one outside.
        odd |= opens ^ (blanks & m.key << 1) << 1; // a key not followed by its value
        const std::uint64_t dashes = m.dash & outside;
        odd |= dashes << 1 & ~m.key; // a dash without a key
        const std::uint64_t afterValueBlank = (blanks & afterClose) << 1;
        odd |= (dashes ^ afterValueBlank) & ~(end | 1); // a value not followed by a key
        odd |= end & ~(afterValueBlank | afterClose); // a line feed behind a key
        if (odd & upTo)
            return BlockRead::Odd;

        m_fields += __builtin_popcountll(opens & upTo);
        if (end) {
            m_lineFeedBit = __builtin_ctzll(end);
            return m_fields > CMD_MSG_MAX_FIELDS ? BlockRead::Odd : BlockRead::LineEnd;
        }
        if (valid != ~std::uint64_t{0})
            return BlockRead::Odd;

        // The next block starts at this one's byte kStride, with the state behind the byte before. A value
        // goes on there too when that byte closes a quote that the next one doubles.
        m_inQuote = 0 - (inside >> (kStride - 1) & 1);
        const std::uint64_t inValue = inside | (closes & m.quote >> 1);
        if (inValue >> (kStride - 1) & 1) {
            const std::uint64_t ownOpens = opens & owned & ((std::uint64_t{1} << kStride) - 1);
            m_startsInValue = ownOpens != 0 ? 1 : m_startsInValue + 1;
            if (m_startsInValue > kMaxStartsInValue)
                return BlockRead::Odd;
        } else {
            m_startsInValue = 0;
        }
        m_lastKeys = m.key;
        return BlockRead::More;
    }

private:
    // Bit i: the byte and the eight before it are letters or digits; outside a value, a key past the limit.
    static_assert(CMD_MSG_MAX_KEY_LEN == 8);
    __attribute__((always_inline)) std::uint64_t NineKeyBytes(std::uint64_t keys) const
    {
        const std::uint64_t before = m_lastKeys << kOverlap; // bit 63: the byte before the block
        const std::uint64_t two = keys & (keys << 1 | before >> 63);
        const std::uint64_t twoBefore = before & before << 1;
        const std::uint64_t four = two & (two << 2 | twoBefore >> 62);
        const std::uint64_t fourBefore = twoBefore & twoBefore << 2;
        const std::uint64_t eight = four & (four << 4 | fourBefore >> 60);
        return eight & (keys << 8 | before >> 56);
    }

    int m_fields;
    int m_lineFeedBit = 0;
    int m_startsInValue = 0;
    std::uint64_t m_inQuote = 0;
    std::uint64_t m_lastKeys = 0;
};

constexpr std::uint64_t kAllBits = ~std::uint64_t{0};
// A block after the first checks all but the bytes it shares with the one before.
constexpr std::uint64_t kLaterBits = kAllBits << kOverlap;

std::uint64_t ValidBits(int left)
{
    return left >= kBlock ? kAllBits : (std::uint64_t{1} << left) - 1;
}

// The skim's answer from where the blocks stopped.
bool Finish(const FieldBlocks& blocks, int from, int lineFeed, FieldSkim& out)
{
    // Every value's span lies between the first field and the line feed; a line that long is left alone.
    if (lineFeed - from >= CMD_MSG_MAX_FIELD_SPAN)
        return false;
    out.lineFeed = lineFeed;
    out.fields = blocks.Fields();
    return true;
}

__attribute__((target("avx512bw"), always_inline)) inline std::uint64_t InRange512(__m512i v, char low, char span)
{
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(low)), _mm512_set1_epi8(span));
}

__attribute__((target("avx512bw"), always_inline)) inline BlockMasks Classify512(__m512i v)
{
    BlockMasks m;
    m.quote = InGeneralRegister(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\'')));
    m.zero = InGeneralRegister(_mm512_testn_epi8_mask(v, v));
    m.lineFeed = InGeneralRegister(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')));
    m.blank = InGeneralRegister(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' ')));
    m.dash = InGeneralRegister(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('-')));
    const __m512i folded = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
    m.key = InGeneralRegister(InRange512(folded, 'a', 'z' - 'a') | InRange512(v, '0', '9' - '0'));
    return m;
}

// Fewer than 64 bytes left: the load leaves out the bytes past the end.
__attribute__((target("avx512bw"), always_inline)) inline BlockMasks Tail512(const unsigned char* p, int left)
{
    return Classify512(_mm512_maskz_loadu_epi8(ValidBits(left), p));
}

__attribute__((target("avx512bw,pclmul,popcnt,bmi"))) bool Skim512(const unsigned char* b, int from, int n, int fields,
                                                                   FieldSkim& out)
{
    FieldBlocks blocks(fields);
    const unsigned char* p = b + from;
    const unsigned char* const end = b + n;
    BlockRead read = n - from >= kBlock ? blocks.Take(Classify512(_mm512_loadu_si512(p)), kAllBits, kAllBits)
                                        : blocks.Take(Tail512(p, n - from), ValidBits(n - from), kAllBits);
    for (; read == BlockRead::More && end - p >= kBlock + kStride; p += kStride)
        read = blocks.Take(Classify512(_mm512_loadu_si512(p + kStride)), kAllBits, kLaterBits);
    if (read == BlockRead::More) {
        p += kStride;
        const int left = static_cast<int>(end - p);
        read = blocks.Take(Tail512(p, left), ValidBits(left), kLaterBits);
    }
    return read == BlockRead::LineEnd && Finish(blocks, from, static_cast<int>(p - b) + blocks.LineFeedBit(), out);
}

__attribute__((target("avx2"), always_inline)) inline std::uint64_t Bits256(__m256i low, __m256i high)
{
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low))
        | static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

__attribute__((target("avx2"), always_inline)) inline __m256i Equal256(__m256i v, char c)
{
    return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c));
}

__attribute__((target("avx2"), always_inline)) inline __m256i InRange256(__m256i v, char low, char span)
{
    const __m256i shifted = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(shifted, _mm256_set1_epi8(span)), shifted);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Key256(__m256i v)
{
    const __m256i folded = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
    return _mm256_or_si256(InRange256(folded, 'a', 'z' - 'a'), InRange256(v, '0', '9' - '0'));
}

// Two 32-byte halves make one block.
__attribute__((target("avx2"), always_inline)) inline BlockMasks Classify256(const unsigned char* p)
{
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    BlockMasks m;
    m.quote = Bits256(Equal256(lo, '\''), Equal256(hi, '\''));
    m.zero = Bits256(Equal256(lo, '\0'), Equal256(hi, '\0'));
    m.lineFeed = Bits256(Equal256(lo, '\n'), Equal256(hi, '\n'));
    m.blank = Bits256(Equal256(lo, ' '), Equal256(hi, ' '));
    m.dash = Bits256(Equal256(lo, '-'), Equal256(hi, '-'));
    m.key = Bits256(Key256(lo), Key256(hi));
    return m;
}

// Fewer than 64 bytes left: they are read from a copy, never past the end.
__attribute__((target("avx2"), always_inline)) inline BlockMasks Tail256(const unsigned char* p, int left)
{
    unsigned char tail[kBlock] = {};
    std::memcpy(tail, p, static_cast<std::size_t>(left));
    return Classify256(tail);
}

__attribute__((target("avx2,pclmul,popcnt,bmi"))) bool Skim256(const unsigned char* b, int from, int n, int fields,
                                                               FieldSkim& out)
{
    FieldBlocks blocks(fields);
    const unsigned char* p = b + from;
    const unsigned char* const end = b + n;
    BlockRead read = n - from >= kBlock ? blocks.Take(Classify256(p), kAllBits, kAllBits)
                                        : blocks.Take(Tail256(p, n - from), ValidBits(n - from), kAllBits);
    for (; read == BlockRead::More && end - p >= kBlock + kStride; p += kStride)
        read = blocks.Take(Classify256(p + kStride), kAllBits, kLaterBits);
    if (read == BlockRead::More) {
        p += kStride;
        const int left = static_cast<int>(end - p);
        read = blocks.Take(Tail256(p, left), ValidBits(left), kLaterBits);
    }
    return read == BlockRead::LineEnd && Finish(blocks, from, static_cast<int>(p - b) + blocks.LineFeedBit(), out);
}

FieldSkimLevel DetectWidestLevel()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("popcnt") || !__builtin_cpu_supports("bmi"))
        return FieldSkimLevel::Scalar;
    if (__builtin_cpu_supports("avx512bw"))
        return FieldSkimLevel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return FieldSkimLevel::Avx2;
    return FieldSkimLevel::Scalar;
}

} // namespace

FieldSkimLevel FieldSkimWidestLevel()
{
    static const FieldSkimLevel widest = DetectWidestLevel();
    return widest;
}

bool SkimMessageFields(FieldSkimLevel level, const unsigned char* bytes, int from, int count, int fields,
                       FieldSkim& out)
{
    // A level the processor lacks is held to the widest it has.
    if (level > FieldSkimWidestLevel())
        level = FieldSkimWidestLevel();
    if (level == FieldSkimLevel::Scalar || from >= count)
        return false;
    if (bytes[from] == '\n') {
        out.lineFeed = from;
        out.fields = fields;
        return true;
    }
    if (bytes[from] != '-')
        return false;
    if (level == FieldSkimLevel::Avx512)
        return Skim512(bytes, from, count, fields, out);
    return Skim256(bytes, from, count, fields, out);
}

#else

FieldSkimLevel FieldSkimWidestLevel()
{
    return FieldSkimLevel::Scalar;
}

bool SkimMessageFields(FieldSkimLevel, const unsigned char*, int, int, int, FieldSkim&)
{
    return false;
}

#endif
