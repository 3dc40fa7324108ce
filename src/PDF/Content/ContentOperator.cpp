#include "PDF/Content/ContentOperator.h"

#include <array>
#include <cstring>

namespace vqz {
namespace PDF {

namespace {

struct OpInfo {
    const char* text;
    ContentOp op;
    int8_t operands;
};

// Every operator with the operands it takes, indexed by ContentOp.
constexpr OpInfo kOps[] = {
    {"", ContentOp::e_none, 0},
    {"q", ContentOp::e_q, 0},        {"Q", ContentOp::e_Q, 0},
    {"cm", ContentOp::e_cm, 6},      {"w", ContentOp::e_w, 1},
    {"J", ContentOp::e_J, 1},        {"j", ContentOp::e_j, 1},
    {"M", ContentOp::e_M, 1},        {"d", ContentOp::e_d, 2},
    {"ri", ContentOp::e_ri, 1},      {"i", ContentOp::e_i, 1},
    {"gs", ContentOp::e_gs, 1},
    {"m", ContentOp::e_m, 2},        {"l", ContentOp::e_l, 2},
    {"c", ContentOp::e_c, 6},        {"v", ContentOp::e_v, 4},
    {"y", ContentOp::e_y, 4},        {"re", ContentOp::e_re, 4},
    {"h", ContentOp::e_h, 0},
    {"S", ContentOp::e_S, 0},        {"s", ContentOp::e_s, 0},
    {"f", ContentOp::e_f, 0},        {"F", ContentOp::e_F, 0},
    {"f*", ContentOp::e_f_star, 0},  {"B", ContentOp::e_B, 0},
    {"B*", ContentOp::e_B_star, 0},  {"b", ContentOp::e_b, 0},
    {"b*", ContentOp::e_b_star, 0},  {"n", ContentOp::e_n, 0},
    {"W", ContentOp::e_W, 0},        {"W*", ContentOp::e_W_star, 0},
    {"BT", ContentOp::e_BT, 0},      {"ET", ContentOp::e_ET, 0},
    {"Tc", ContentOp::e_Tc, 1},      {"Tw", ContentOp::e_Tw, 1},
    {"Tz", ContentOp::e_Tz, 1},      {"TL", ContentOp::e_TL, 1},
    {"Tf", ContentOp::e_Tf, 2},      {"Tr", ContentOp::e_Tr, 1},
    {"Ts", ContentOp::e_Ts, 1},
    {"Td", ContentOp::e_Td, 2},      {"TD", ContentOp::e_TD, 2},
    {"Tm", ContentOp::e_Tm, 6},      {"T*", ContentOp::e_T_star, 0},
    {"Tj", ContentOp::e_Tj, 1},      {"TJ", ContentOp::e_TJ, 1},
    {"'", ContentOp::e_quote, 1},    {"\"", ContentOp::e_dquote, 3},
    {"d0", ContentOp::e_d0, 2},      {"d1", ContentOp::e_d1, 6},
    {"CS", ContentOp::e_CS, 1},      {"cs", ContentOp::e_cs, 1},
    {"SC", ContentOp::e_SC, 1},      {"sc", ContentOp::e_sc, 1},
    {"SCN", ContentOp::e_SCN, 1},    {"scn", ContentOp::e_scn, 1},
    {"G", ContentOp::e_G, 1},        {"g", ContentOp::e_g, 1},
    {"RG", ContentOp::e_RG, 3},      {"rg", ContentOp::e_rg, 3},
    {"K", ContentOp::e_K, 4},        {"k", ContentOp::e_k, 4},
    {"sh", ContentOp::e_sh, 1},      {"Do", ContentOp::e_Do, 1},
    {"BI", ContentOp::e_BI, 0},      {"ID", ContentOp::e_ID, 0},
    {"EI", ContentOp::e_EI, 0},
    {"BMC", ContentOp::e_BMC, 1},    {"BDC", ContentOp::e_BDC, 2},
    {"EMC", ContentOp::e_EMC, 0},    {"MP", ContentOp::e_MP, 1},
    {"DP", ContentOp::e_DP, 2},      {"BX", ContentOp::e_BX, 0},
    {"EX", ContentOp::e_EX, 0},
    {"PS", ContentOp::e_PS, 0},
};

constexpr size_t kOpCount = sizeof(kOps) / sizeof(kOps[0]);

constexpr bool TableInOrder() {
    for (size_t i = 0; i < kOpCount; ++i)
        if (static_cast<size_t>(kOps[i].op) != i)
            return false;
    return true;
}
static_assert(TableInOrder(), "kOps must list the operators in ContentOp order");

// Per first byte: the operators of its family (indices into kOps), and
// whether a wrong second byte makes the keyword unknown (true) rather than
// malformed.
struct Family {
    std::array<uint8_t, 16> ops{};
    uint8_t count = 0;
    bool second_unknown = false;
};

struct FamilyTable {
    std::array<Family, 256> families{};
};

constexpr FamilyTable MakeFamilies() {
    FamilyTable t{};
    for (size_t i = 1; i < kOpCount; ++i) {
        Family& f = t.families[static_cast<uint8_t>(kOps[i].text[0])];
        f.ops[f.count++] = static_cast<uint8_t>(i);
    }
    for (char c : {'B', 'D', 'E', 'M', 'S', 'T', 'W', 'b', 'c', 'd', 'f', 'g', 'n', 'r', 's'})
        t.families[static_cast<uint8_t>(c)].second_unknown = true;
    return t;
}

constexpr FamilyTable kFamilies = MakeFamilies();

// Every operator is one to three bytes long: packed into an integer (first
// byte lowest), its text finds it in a small open-addressed table.
constexpr uint32_t Pack(const char* text) {
    uint32_t key = 0;
    for (int i = 0; i < 3 && text[i] != 0; ++i)
        key |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return key;
}

constexpr size_t kSlotBits = 8;
constexpr size_t kSlots = size_t(1) << kSlotBits;

constexpr size_t Slot(uint32_t key) {
    return static_cast<size_t>((key * 0x9E3779B1u) >> (32 - kSlotBits));
}

struct ExactTable {
    std::array<uint32_t, kSlots> keys{};  // 0: an empty slot
    std::array<uint8_t, kSlots> ops{};
};

constexpr ExactTable MakeExactTable() {
    ExactTable t{};
    for (size_t i = 1; i < kOpCount; ++i) {
        const uint32_t key = Pack(kOps[i].text);
        size_t slot = Slot(key);
        while (t.keys[slot] != 0)
            slot = (slot + 1) % kSlots;
        t.keys[slot] = key;
        t.ops[slot] = static_cast<uint8_t>(i);
    }
    return t;
}

constexpr ExactTable kExact = MakeExactTable();

// The operator spelled exactly by `keyword`, or e_none.
inline ContentOp FindExact(const char* keyword) {
    uint32_t key = static_cast<uint8_t>(keyword[0]);
    if (key == 0)
        return ContentOp::e_none;
    if (keyword[1] != 0) {
        key |= static_cast<uint32_t>(static_cast<uint8_t>(keyword[1])) << 8;
        if (keyword[2] != 0) {
            if (keyword[3] != 0)
                return ContentOp::e_none;
            key |= static_cast<uint32_t>(static_cast<uint8_t>(keyword[2])) << 16;
        }
    }
    for (size_t slot = Slot(key); kExact.keys[slot] != 0; slot = (slot + 1) % kSlots)
        if (kExact.keys[slot] == key)
            return static_cast<ContentOp>(kExact.ops[slot]);
    return ContentOp::e_none;
}

} // namespace

ContentKeyword ClassifyKeyword(const char* keyword) {
    // Operators spelled right are by far the most common keywords.
    const ContentOp exact = FindExact(keyword);
    if (exact != ContentOp::e_none)
        return {exact, KeywordClass::e_operator};
    const Family& family = kFamilies.families[static_cast<uint8_t>(keyword[0])];
    if (family.count == 0) {
        if (std::strcmp(keyword, "endstream") == 0)
            return {ContentOp::e_none, KeywordClass::e_endstream};
        return {ContentOp::e_none, KeywordClass::e_unknown};
    }
    bool second_continues = false;
    for (uint8_t k = 0; k < family.count; ++k) {
        const char* text = kOps[family.ops[k]].text;
        // Compare after the first byte; the terminating zeros take part, so
        // a match is exact.
        size_t i = 1;
        while (text[i] != 0 && text[i] == keyword[i])
            ++i;
        if (text[i] == 0 && keyword[i] == 0)
            return {kOps[family.ops[k]].op, KeywordClass::e_operator};
        if (keyword[1] != 0 && text[1] == keyword[1])
            second_continues = true;
    }
    // A keyword that is a one-byte operator followed by more bytes ("Q1",
    // "fx") has a wrong second byte; one that follows an operator's bytes and
    // then goes on ("Tjx", "BTT") or stops short ("BM") is malformed.
    if (!second_continues && family.second_unknown)
        return {ContentOp::e_none, KeywordClass::e_unknown};
    return {ContentOp::e_none, KeywordClass::e_malformed};
}

int RequiredOperands(ContentOp op) { return kOps[static_cast<size_t>(op)].operands; }

const char* OperatorName(ContentOp op) { return kOps[static_cast<size_t>(op)].text; }

} // namespace PDF
} // namespace vqz
