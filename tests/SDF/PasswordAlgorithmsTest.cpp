#include "SDF/PasswordAlgorithms.h"

#include "Common/Exception.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace vqz::SDF;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// One set of /Encrypt entries with its passwords and file key, as written by
// scripts/make-password-fixtures.py (qpdf-made documents and entries built by
// an independent implementation).
struct EncryptCase {
    std::string name;
    int R = 0, n = 0;
    int32_t P = 0;
    bool metadata = true;
    Bytes ID, O, U, OE, UE, user, owner, key;

    bool CheckUser(const Bytes& password, Bytes& key_out) const
    {
        key_out.assign(32, 0);
        return CheckUserPassword(password, ID, O, U, OE, UE, P, R, n, metadata, key_out);
    }
    bool CheckOwner(const Bytes& password, Bytes& key_out) const
    {
        key_out.assign(32, 0);
        return CheckOwnerPassword(password, ID, O, U, OE, UE, P, R, n, metadata, key_out);
    }
    size_t KeySize() const { return R >= 5 ? kAES256FileKeySize : static_cast<size_t>(n); }
};

std::vector<EncryptCase> LoadCases()
{
    std::ifstream in(vqz::test::DataPath("SDF/password-cases.txt"));
    EXPECT_TRUE(in.good());
    std::vector<EncryptCase> cases;
    EncryptCase c;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string key, value;
        fields >> key >> value;
        if (key == "case") {
            c = EncryptCase();
            c.name = value;
        } else if (key == "end") {
            cases.push_back(c);
        } else if (key == "R") {
            c.R = std::stoi(value);
        } else if (key == "n") {
            c.n = std::stoi(value);
        } else if (key == "P") {
            c.P = static_cast<int32_t>(std::stol(value));
        } else if (key == "metadata") {
            c.metadata = value == "1";
        } else {
            const std::map<std::string, Bytes*> fields_by_name = {
                {"ID", &c.ID}, {"O", &c.O},       {"U", &c.U},         {"OE", &c.OE},   {"UE", &c.UE},
                {"user", &c.user}, {"owner", &c.owner}, {"key", &c.key},
            };
            if (auto it = fields_by_name.find(key); it != fields_by_name.end()) *it->second = FromHex(value);
        }
    }
    return cases;
}

const std::vector<EncryptCase>& Cases()
{
    static const std::vector<EncryptCase> cases = LoadCases();
    return cases;
}

const EncryptCase& Case(const std::string& name)
{
    for (const auto& c : Cases())
        if (c.name == name) return c;
    throw std::runtime_error("no fixture case " + name);
}

Bytes Head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

}  // namespace

// The matrix over every fixture (R 2 to 6, RC4 and AES, qpdf-made and
// independently built): user, owner and wrong passwords through both checks.
TEST(PasswordAlgorithms, FixtureMatrix)
{
    ASSERT_GE(Cases().size(), 10u);
    const Bytes wrong = FromText("wrong password");
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        const bool same = c.user == c.owner;
        Bytes key;

        ASSERT_TRUE(c.CheckUser(c.user, key));
        EXPECT_EQ(Head(key, c.KeySize()), c.key);
        EXPECT_TRUE(std::all_of(key.begin() + static_cast<long>(c.KeySize()), key.end(), [](uint8_t b) { return b == 0; }))
            << "bytes beyond the key were written";

        ASSERT_TRUE(c.CheckOwner(c.owner, key));
        EXPECT_EQ(Head(key, c.KeySize()), c.key);

        // The owner try comes first in revisions 5 and 6, so the user check
        // accepts the owner password there (key from /OE); in 2 to 4 it does not.
        EXPECT_EQ(c.CheckUser(c.owner, key), c.R >= 5 || same);
        if (c.R >= 5) {
            EXPECT_EQ(Head(key, 32), c.key);
        }
        EXPECT_EQ(c.CheckOwner(c.user, key), same);

        // Wrong passwords: false, key buffer left as it was.
        key.assign(32, 0xCC);
        EXPECT_FALSE(CheckUserPassword(wrong, c.ID, c.O, c.U, c.OE, c.UE, c.P, c.R, c.n, c.metadata, key));
        EXPECT_FALSE(CheckOwnerPassword(wrong, c.ID, c.O, c.U, c.OE, c.UE, c.P, c.R, c.n, c.metadata, key));
        EXPECT_EQ(key, Bytes(32, 0xCC));
    }
}

// Revisions 2 to 4: /O and /U come out of the same routines that check them;
// /U bytes beyond the 16 defined ones are zero.
TEST(PasswordAlgorithms, EntriesOfRevisions2To4AreReproduced)
{
    for (const auto& c : Cases()) {
        if (c.R > 4) continue;
        SCOPED_TRACE(c.name);
        std::array<uint8_t, 32> padded, o, u;
        PadPassword(c.user, padded);
        TransformWithOwnerKey(c.owner, c.R, c.n, padded, o);
        EXPECT_EQ(Bytes(o.begin(), o.end()), Head(c.O, 32));

        // The same routine turns /O back into the padded user password.
        std::array<uint8_t, 32> back;
        TransformWithOwnerKey(c.owner, c.R, c.n, o, back);
        EXPECT_EQ(back, padded);

        Bytes key(static_cast<size_t>(c.n));
        ComputeUserEntry(c.user, c.ID, c.O, c.P, c.R, c.n, c.metadata, key, u);
        EXPECT_EQ(key, c.key);
        const size_t defined = c.R == 2 ? 32 : 16;
        EXPECT_EQ(Bytes(u.begin(), u.begin() + defined), Head(c.U, defined));
        if (c.R > 2) {
            EXPECT_EQ(Bytes(u.begin() + 16, u.end()), Bytes(16, 0));
        }

        Bytes key2(static_cast<size_t>(c.n));
        ComputeFileKey(c.user, c.ID, c.O, c.P, c.R, c.n, c.metadata, key2);
        EXPECT_EQ(key2, c.key);
    }
}

TEST(PasswordAlgorithms, EdgeCasesOfTheFixtures)
{
    Bytes key;
    // Revision 2, empty user password, 40-bit key: 5 key bytes.
    const EncryptCase& r2 = Case("qpdf-r2-empty-user");
    ASSERT_TRUE(r2.CheckUser({}, key));
    EXPECT_EQ(r2.n, 5);
    EXPECT_EQ(Head(key, 5), r2.key);

    // The metadata flag enters the key of revision 4.
    const EncryptCase& clear = Case("qpdf-r4-aes-cleartext-metadata");
    Bytes with_metadata(16);
    ComputeFileKey(clear.user, clear.ID, clear.O, clear.P, clear.R, clear.n, true, with_metadata);
    EXPECT_NE(with_metadata, clear.key);

    // Passwords of revisions 5 and 6 are cut to 127 bytes: the 200-byte
    // password and its first 127 bytes open; 126 bytes do not.
    for (const char* name : {"script-r5-long-password", "script-r6-long-password"}) {
        SCOPED_TRACE(name);
        const EncryptCase& c = Case(name);
        ASSERT_EQ(c.user.size(), 200u);
        EXPECT_TRUE(c.CheckUser(Head(c.user, 127), key));
        EXPECT_EQ(key, c.key);
        EXPECT_FALSE(c.CheckUser(Head(c.user, 126), key));
        Bytes longer = c.user;
        longer.push_back('x');
        EXPECT_TRUE(c.CheckUser(longer, key));
    }

    // A password is not normalised: the same letters in another form fail.
    const EncryptCase& uni = Case("qpdf-r6-unicode");
    EXPECT_FALSE(uni.CheckUser(FromText("ПАРОЛЬ"), key));
}

TEST(PasswordAlgorithms, KeyLengthsAbove16BytesPadWithZeros)
{
    const EncryptCase& c = Case("qpdf-r3-rc4-128");
    Bytes key(24, 0xCC);
    ComputeFileKey(c.user, c.ID, c.O, c.P, c.R, 24, c.metadata, key);
    EXPECT_EQ(Head(key, 16), c.key);
    EXPECT_EQ(Bytes(key.begin() + 16, key.end()), Bytes(8, 0));
}

TEST(PasswordAlgorithms, RevisionsOutsideTheRangeAreRefused)
{
    const EncryptCase& c = Case("qpdf-r3-rc4-128");
    Bytes key(32, 0xCC);
    for (int R : {0, 1, 7, -3}) {
        EXPECT_FALSE(CheckUserPassword(c.user, c.ID, c.O, c.U, c.OE, c.UE, c.P, R, c.n, c.metadata, key)) << R;
        EXPECT_FALSE(CheckOwnerPassword(c.owner, c.ID, c.O, c.U, c.OE, c.UE, c.P, R, c.n, c.metadata, key)) << R;
    }
    EXPECT_EQ(key, Bytes(32, 0xCC));

    // Other revisions: /U is all zero, the owner transform is the bare MD5.
    std::array<uint8_t, 32> u, o;
    u.fill(0xCC);
    ComputeUserEntry(c.user, c.ID, c.O, c.P, 5, c.n, c.metadata, key, u);
    EXPECT_EQ(u, (std::array<uint8_t, 32>{}));
    o.fill(0xCC);
    TransformWithOwnerKey(c.owner, 5, c.n, c.O, o);
    EXPECT_EQ(Bytes(o.begin() + 16, o.end()), Bytes(16, 0));
}

TEST(PasswordAlgorithms, CallerErrorsThrow)
{
    const EncryptCase& r3 = Case("qpdf-r3-rc4-128");
    const EncryptCase& r6 = Case("qpdf-r6-aes-256");
    Bytes small(8), key(32);
    // Key buffer smaller than the key, key length 0, short /O, short R6 entries.
    EXPECT_THROW(ComputeFileKey(r3.user, r3.ID, r3.O, r3.P, 3, 16, true, small), vqz::Common::Exception);
    EXPECT_THROW(ComputeFileKey(r3.user, r3.ID, r3.O, r3.P, 3, 0, true, key), vqz::Common::Exception);
    EXPECT_THROW(ComputeFileKey(r3.user, r3.ID, Head(r3.O, 31), r3.P, 3, 16, true, key), vqz::Common::Exception);
    EXPECT_THROW(CheckUserPassword(r6.user, r6.ID, r6.O, Head(r6.U, 32), r6.OE, r6.UE, r6.P, 6, 32, true, key),
                 vqz::Common::Exception);
    EXPECT_THROW(CheckUserPassword(r6.user, r6.ID, r6.O, r6.U, r6.OE, r6.UE, r6.P, 6, 32, true, small),
                 vqz::Common::Exception);
    std::array<uint8_t, 32> k{};
    EXPECT_THROW(HardenedHash(Bytes(128, 'a'), k, {}), vqz::Common::Exception);
}
